#!/usr/bin/env bash
# An input under a name of the program's own, by every way in: each input
# option of each command (the main command's -i, --ilist, --pair-list-inp,
# --nts-list-inp; analyze's -i, with --ss too; rebuild's --par-file;
# mutate's -i and --list; triz's, task's and project's -i; search's
# --query, --target and --target-list; composite's template) reading a
# valid input copied to each own name of its command (the table,
# src/files/own_names.hpp, under the command's prefix, each ensemble's
# .cif twin, the fixed names and the locks), given as the name, as -,
# stdin and /dev/stdin with standard input on the file, as /dev/fd/5 with
# descriptor 5 on it, and as a link to it.
#
# Afterwards the file must be there as it was (the same inode and bytes,
# the link still that link): an input is never written over or removed; a
# run may refuse it instead. A status above 1, an internal error or a
# sanitizer report fails a case too. Each option and way runs once more on
# the input under a neutral name (input.EXT): where that run ends 0 the
# way works, and its cases judge something; a check whose neutral runs all
# fail judged nothing and fails.
#
#   tests/own_name_inputs.sh EXE SOURCE_DIR
#
# Environment: JOBS (parallel runs, default nproc), RUN_TIMEOUT (seconds
# of processor time per run, default 60), OWN_IN_SHARE (runs one case in
# that many, default 1: all), OWN_IN_ROTATION (which: the cases (option and
# way i, name k) with (i + k) % share == rotation % share, so that a share
# holds every option, way and name; default the first-parent commits of
# SOURCE_DIR's HEAD; printed, to run the share again), OWN_IN_ALWAYS (an
# extended regular expression: the cases that run whatever the share, the
# faults found so far by default; empty: none), OWN_IN_CASES (only the
# cases matching it, whatever the share; a case is OPTION@WAY:NAME),
# OWN_IN_LIST=1 (the cases selected, nothing run), KEEP=1 (keep the
# scratch folder).
set -uo pipefail
here=$(dirname "$(readlink -f "$0")")
. "$here/run_files.sh"
check_setup own_name_inputs.sh OWN_IN "$@" || exit 2
always=${OWN_IN_ALWAYS-'^(analyze-ss@-:vask-ssStepPars\.txt|main@-:vask-composite\.pdb|main@-:vask-pairs\.pdb|mutate@-:valid-mutations\.dat)$'}
load_own_names "$src/src/files/own_names.hpp" && kit_inputs 1ehz.pdb 1a73-assembly-1.cif || exit 2
# the other inputs, made once: a list of structures, a pair list
# (analyze's) and a nucleotide list of 1ehz, a list of mutations and a
# list of search's targets
(mkdir "$scratch/runs/prep" && cd "$scratch/runs/prep" &&
  printf '1ehz.pdb\n' >"$scratch/in/files.lst" &&
  run_limited "$limit" "$exe" analyze -i="$scratch/in/1ehz.pdb" -o=a.par >/dev/null 2>&1 &&
  cp vask-pairs.txt "$scratch/in/pairs.lst" &&
  run_limited "$limit" "$exe" -i="$scratch/in/1ehz.pdb" -o=r.txt --nts-list-out="$scratch/in/nts.lst" >/dev/null 2>&1 &&
  printf 'chain=B name=DT num=19 to=DC\n' >"$scratch/in/mutations.lst" &&
  printf '1ehz.pdb\n' >"$scratch/in/targets.lst") ||
  { echo "$me: could not make the lists" >&2; exit 2; }
rm -rf "$scratch/runs/prep"

# ---- the input options: "ID|PREFIX|SOURCE|ARGS", @ the input, SOURCE the
# file the input is a copy of ---------------------------------------------
options=(
  "main|vask|1ehz.pdb|-i=@ -o=rep.txt"
  "ilist|vask|files.lst|--ilist=@ -o=one:rep.txt"
  "pair-list-inp|vask|pairs.lst|-i=1ehz.pdb --pair-list-inp=@ -o=rep.txt"
  "nts-list-inp|vask|nts.lst|-i=1ehz.pdb --nts-list-inp=@ -o=rep.txt"
  "analyze|vask|1bna.pdb|analyze -i=@ --rebuild -o=a.par"
  "analyze-ss|vask|1ehz.pdb|analyze -i=@ --ss --rebuild -o=a.par"
  "rebuild|vask|steps.par|rebuild --par-file=@ --backbone=B -o=r.pdb"
  "mutate|vask|1bna.pdb|mutate -i=@ --entry=chain=B\\ name=DT\\ num=19\\ to=DC -o=m.pdb"
  "mutate-list|vask|mutations.lst|mutate -i=1bna.pdb --list=@ -o=m.pdb"
  "triz|triz|1a73-assembly-1.cif|triz -i=@ --auxfile -o=t.txt"
  "task|vask|1ehz.pdb|task -i=@ --seal-backbone -o=sb.pdb"
  "project|vask|1ehz.pdb|project -i=@ --id-name=c2 -o=p.txt"
  "search-query|search|query.pdb|search --query=@ --target=1ehz.pdb --trx-file=trx.txt"
  "search-target|search|1ehz.pdb|search --query=query.pdb --target=@ --trx-file=trx.txt"
  "search-list|search|targets.lst|search --query=query.pdb --target-list=@ --trx-file=trx.txt"
  "composite|vask|1a73-assembly-1.cif|composite --bind=5:@ --seq=\\(ACGT\\)6 -o=model.pdb"
)
ways=(name - stdin /dev/stdin /dev/fd/5 link)

declare -A names_of=()
for p in vask triz search; do names_of[$p]=$(own_names_of "$p" | LC_ALL=C sort -u); done

# ---- the plan: "CASE\x1eSOURCE\x1eWAY\x1eNAME\x1eARGS" ----------------------
plan=$scratch/plan.txt
i=0
for row in "${options[@]}"; do
  IFS='|' read -r oid prefix source args <<<"$row"
  for way in "${ways[@]}"; do
    # the neutral run of the option and way
    printf '%s\x1e%s\x1e%s\x1e%s\x1e%s\n' "$oid@$way:neutral" "$source" "$way" "input.${source##*.}" "$args"
    k=0
    while IFS= read -r name; do
      c="$oid@$way:$name"
      if [ -n "${OWN_IN_CASES:-}" ]; then
        [[ $c =~ $OWN_IN_CASES ]] || { k=$((k + 1)); continue; }
      elif [ $(((i + k) % share)) -ne $((rotation % share)) ] && ! { [ -n "$always" ] && [[ $c =~ $always ]]; }; then
        k=$((k + 1))
        continue
      fi
      printf '%s\x1e%s\x1e%s\x1e%s\x1e%s\n' "$c" "$source" "$way" "$name" "$args"
      k=$((k + 1))
    done <<<"${names_of[$prefix]}"
    i=$((i + 1))
  done
done >"$scratch/all.txt"
# the neutral runs of the options and ways the cases take
awk -F'\x1e' '{ split($1, c, ":"); if (c[2] == "neutral") n[c[1]] = $0; else { if (!(c[1] in seen)) order[++m] = c[1]; seen[c[1]] = 1; cases[++k] = $0 } }
  END { for (j = 1; j <= m; j++) print n[order[j]]; for (j = 1; j <= k; j++) print cases[j] }' "$scratch/all.txt" >"$plan"
cases=$(grep -vc $':neutral\x1e' "$plan")
neutrals=$(grep -c $':neutral\x1e' "$plan")
echo "$me: ${#options[@]} input options x ${#ways[@]} ways ($i in all) x own names (vask $(grep -c . <<<"${names_of[vask]}"), triz $(grep -c . <<<"${names_of[triz]}"), search $(grep -c . <<<"${names_of[search]}")); $cases cases and $neutrals neutral runs (share $share, rotation $rotation; OWN_IN_ROTATION=$rotation OWN_IN_SHARE=$share runs this share again; always: ${always:-none})"
if [ "${OWN_IN_LIST:-0}" = 1 ]; then
  grep -v $':neutral\x1e' "$plan" | cut -d$'\x1e' -f1
  exit 0
fi
empty_share "$cases" || exit 1

# file_id FILE: the file's type, inode and checksum (a link: where it leads)
file_id() {
  if [ -L "$1" ]; then
    echo "link -> $(readlink "$1")"
  elif [ -f "$1" ]; then
    echo "file $(stat -c %i "$1") $(md5sum <"$1" | cut -c1-32)"
  elif [ -e "$1" ]; then
    echo "$(stat -c %F "$1")"
  else
    echo gone
  fi
}

# worker K: every JOBS-th case from the K-th on, each printing
# "ok|refused|FAIL CASE rc=N | detail | command"; the neutral runs
# "neutral-ok|neutral-FAIL ..."
worker() {
  local k=$1 n=0 c source way name args d o rc verdict detail bad arg shown before after link=""
  local -a a
  while IFS=$'\x1e' read -r c source way name args; do
    n=$((n + 1))
    [ $(((n - 1) % jobs)) -eq "$k" ] || continue
    d=$scratch/runs/$n.d o=$scratch/runs/$n
    eval "a=($args)"
    mkdir "$d" && copy_inputs "$scratch/in" "$d" "${a[@]//@/$source}" && cp "$scratch/in/$source" "$d/$name" ||
      { echo "FAIL $c rc=- | no folder | -"; continue; }
    case $way in
      name) arg=$name ;;
      link) link=in-link.${name##*.} arg=$link && ln -s "$name" "$d/$link" ;;
      *) arg=$way ;;
    esac
    before=$(file_id "$d/$name")$([ "$way" != link ] || file_id "$d/$link")
    shown="belqo-vask ${args//@/$arg}"
    (
      cd "$d" || exit 2
      case $way in
        - | stdin | /dev/stdin) run_limited_stdin "$limit" "$exe" "${a[@]//@/$arg}" 0<"$name" ;;
        /dev/fd/5) run_limited "$limit" "$exe" "${a[@]//@/$arg}" 5<"$name" ;;
        *) run_limited "$limit" "$exe" "${a[@]//@/$arg}" ;;
      esac
    ) >"$o.out" 2>"$o.err"
    rc=$?
    case $way in - | stdin | /dev/stdin) shown+=" < $name" ;; /dev/fd/5) shown+=" 5< $name" ;; link) shown="ln -s $name $link; $shown" ;; esac
    after=$(file_id "$d/$name")$([ "$way" != link ] || file_id "$d/$link")
    verdict=ok detail=""
    bad=$(broken_line "$o.out" "$o.err")
    if [ -n "$bad" ]; then
      verdict=FAIL detail=$bad
    elif [ "$rc" -gt 1 ]; then
      verdict=FAIL detail="status $rc: $(tail -n 2 "$o.err" | tr '\n' ' ' | cut -c1-200)"
    elif [ "$before" != "$after" ]; then
      verdict=FAIL detail="status $rc; the input $name was $before, is $after"
    elif [ "$rc" = 1 ]; then
      verdict=refused detail=$(first_refusal "$o.err" "$d")
    fi
    [[ $c != *:neutral ]] || verdict=neutral-$verdict
    echo "$verdict $c rc=$rc | ${detail:0:300} | in a folder holding tests/data's inputs: $shown"
    [ "${KEEP:-0}" = 1 ] || rm -rf "$d" "$o".*
  done <"$plan"
}

# the neutral runs first, then the cases: a case is judged where its
# neutral run ended 0
start=$SECONDS
run_workers results
results=$scratch/results.txt
runs=$(grep -cE '^(ok|refused|FAIL) ' "$results")
fails=$(grep -c '^FAIL ' "$results")
declare -A way_works=()
while read -r _ c _; do way_works[${c%:neutral}]=1; done < <(grep '^neutral-ok .* rc=0 ' "$results")
judged=0
while read -r _ c _; do [ -z "${way_works[${c%%:*}]+x}" ] || judged=$((judged + 1)); done < <(grep -E '^(ok|refused|FAIL) ' "$results")
echo "$me: $runs cases and $neutrals neutral runs in $((SECONDS - start))s on $jobs jobs: $judged cases of the ${#way_works[@]} options and ways a neutral run reads, $(grep -c '^refused ' "$results") refused, $fails failed"
echo "  ways no neutral run took: $(grep '^neutral-' "$results" | grep -v '^neutral-ok .* rc=0 ' | cut -d' ' -f2 | sed 's/:neutral$//' | LC_ALL=C sort | paste -sd' ' -)"
if grep -q '^neutral-FAIL ' "$results"; then
  echo "neutral runs that failed:"
  grep '^neutral-FAIL ' "$results" | sort | sed 's/^/  /'
  fails=$((fails + $(grep -c '^neutral-FAIL ' "$results")))
fi
if [ "$fails" -gt 0 ]; then
  echo "failures (OWN_IN_CASES='^CASE\$' tests/$me EXE SOURCE_DIR runs one again):"
  grep '^FAIL ' "$results" | sort | sed 's/^/  /'
fi
end_verdict "$((runs + $(grep -c '^neutral-' "$results")))" "$((cases + neutrals))" "$judged" "no neutral run read its input" "$fails"
