#!/usr/bin/env bash
# A file the user names under a name of the program's own: each option
# that names an output file (the main command's -o, text and JSON,
# --pair-list-out, --nts-list-out, --run-log, --prg-log; a one-shot task's
# -o; each sub-command's -o, search's --trx-file) in each run shape of the
# main command (plain on a tRNA, on a G-quadruplex and on a group I intron;
# --cleanup=no, --auxfile=no, a list with -o=one:NAME, --nmr on an
# ensemble; a one-shot task alone and with --nmr), given each own name of
# its command: the table (src/files/own_names.hpp) under the command's
# prefix, each ensemble's .cif twin, the fixed names and the locks.
#
# The user's file must hold exactly what the same run writes under a
# neutral name of the same extension (one neutral run per option, shape
# and extension; the name itself, the run's folder, dates and run times
# masked, and the listings of auxiliary files left out of the comparison),
# with the neutral run's status; or the run is refused (status 1, an "[e]"
# line) with its folder as it was. No report, log or JSON of the run may
# list the name as an auxiliary file. A status above 1, an internal error
# or a sanitizer report fails a case whatever it wrote; so does a neutral
# run that ends above 1 or ends 1 in a shape where the program writes the
# user's file.
#
#   tests/own_name_outputs.sh EXE SOURCE_DIR
#
# Environment: JOBS (parallel runs, default nproc), RUN_TIMEOUT (seconds
# of processor time per run, default 60), OWN_OUT_SHARE (runs one case in
# that many, default 1: all), OWN_OUT_ROTATION (which: the cases (option
# and shape i, the k-th of OWN_OUT_SHARE blocks of its names sorted by the
# extension of their neutral name) with (i + k) % share == rotation %
# share, so that a share holds every option and shape, and each name comes
# round; a share's names of an option take few neutral runs; default the first-parent
# commits of SOURCE_DIR's HEAD; printed, to run the share again),
# OWN_OUT_ALWAYS (an extended regular expression: the cases that run
# whatever the share, the faults found so far by default; empty: none),
# OWN_OUT_CASES (only the cases matching it, whatever the share; a case is
# OPTION@SHAPE:NAME), OWN_OUT_LIST=1 (the cases selected, nothing run),
# KEEP=1 (keep the scratch folder).
set -uo pipefail
here=$(dirname "$(readlink -f "$0")")
. "$here/run_files.sh"
check_setup own_name_outputs.sh OWN_OUT "$@" || exit 2
always=${OWN_OUT_ALWAYS-'^(pair-list-out@plain:vask-pairs\.pdb|o-text@cleanup=no-1gid:vask-kissingLoops\.pdb|o-text@cleanup=no:vask-pairs\.txt|o-json@nmr:splay-data\.txt|triz@plain:triz-pairs\.pdb)$'}
load_own_names "$src/src/files/own_names.hpp" && kit_inputs 1ehz.pdb 2koc.pdb 1gid.pdb 1i34-assembly1.cif 1a73-assembly-1.cif || exit 2
printf '1ehz.pdb\n1bna.pdb\n' >"$scratch/in/list.txt"

# ---- the options: "ID|PREFIX|SHAPES|ARGS", @ the user's name, {in} the
# shape's input part ----------------------------------------------------------
main_shapes='plain plain-g4 cleanup=no-1gid cleanup=no auxfile=no list nmr'
options=(
  "o-text|vask|$main_shapes|{in} -o=@"
  "o-json|vask|$main_shapes|{in} --json -o=@"
  "pair-list-out|vask|$main_shapes|{in} --pair-list-out=@"
  "nts-list-out|vask|$main_shapes|{in} -o=rep.txt --nts-list-out=@"
  "run-log|vask|$main_shapes|{in} -o=rep.txt --run-log=@"
  "prg-log|vask|$main_shapes|{in} -o=rep.txt --prg-log=@"
  "view|vask|plain nmr|{in} --view=all -o=@"
  "frame-file|vask|plain nmr|{in} --frame-file=base+pair -o=@"
  "get-hbond|vask|plain nmr|{in} --get-hbond=all -o=@"
  "triz|triz|plain|triz -i=1a73-assembly-1.cif -o=@"
  "triz-aux|triz|plain|triz -i=1a73-assembly-1.cif --auxfile --interface=extra --triad -o=@"
  "triz-json|triz|plain|triz -i=1a73-assembly-1.cif --json -o=@"
  "analyze|vask|plain|analyze -i=1bna.pdb --rebuild -o=@"
  "analyze-ss|vask|plain|analyze -i=1ehz.pdb --ss --rebuild -o=@"
  "rebuild|vask|plain|rebuild --par-file=steps.par --backbone=B -o=@"
  "mutate|vask|plain|mutate -i=1bna.pdb --entry=chain=B\\ name=DT\\ num=19\\ to=DC -o=@"
  "mutate-enum|vask|plain|mutate -i=1ehz.pdb --enum -o=@"
  "project|vask|plain|project -i=1ehz.pdb --id-name=ayy -o=@"
  "task|vask|plain|task -i=1ehz.pdb --seal-backbone -o=@"
  "fiber|vask|plain|fiber --a-dna -o=@"
  "composite|vask|plain|composite --circular-dna=100 -o=@"
  "search|search|plain|search --query=query.pdb --target=1ehz.pdb --trx-file=@"
)
# shape_args SHAPE ARGS: ARGS in SHAPE (the input part, a list's one file)
shape_args() {
  local in
  case $1 in
    plain) in='-i=1ehz.pdb' ;;
    plain-g4) in='-i=1i34-assembly1.cif --g4=tetrad,heli,stem,stack,list,curves,pymol' ;;
    cleanup=no-1gid) in='-i=1gid.pdb --cleanup=no' ;;
    cleanup=no) in='-i=1ehz.pdb --cleanup=no' ;;
    auxfile=no) in='-i=1ehz.pdb --auxfile=no' ;;
    list) in='--ilist=list.txt' ;;
    nmr) in='-i=2koc.pdb --nmr' ;;
  esac
  local a=${2//\{in\}/$in}
  # a list writes its reports in one file
  [ "$1" != list ] || a=${a//-o=@/-o=one:@}
  printf '%s\n' "$a"
}

declare -A names_of=()
# ext_of[NAME]: the extension a neutral name takes for NAME: its own where
# the program may write by it (a structure, a script), else .txt; the
# names by it: a share's few names of an option take few neutral runs
declare -A ext_of=()
for p in vask triz search; do
  while read -r n; do
    case $n in *.pdb | *.cif | *.pml | *.scr) ext_of[$n]=${n##*.} ;; *) ext_of[$n]=txt ;; esac
  done < <(own_names_of "$p")
  names_of[$p]=$(for n in $(own_names_of "$p"); do echo "${ext_of[$n]} $n"; done | LC_ALL=C sort -u | cut -d' ' -f2)
done

# ---- the plan: "CASE\x1eARGS\x1eNAME\x1eNEUTRAL" ----------------------------
plan=$scratch/plan.txt
neutral_plan=$scratch/neutral.txt
i=0
for row in "${options[@]}"; do
  IFS='|' read -r oid prefix shapes oargs <<<"$row"
  for shape in $shapes; do
    args=$(shape_args "$shape" "$oargs")
    k=0 count=$(grep -c . <<<"${names_of[$prefix]}")
    block=$(((count + share - 1) / share))
    while IFS= read -r name; do
      c="$oid@$shape:$name"
      k=$((k + 1))
      if [ -n "${OWN_OUT_CASES:-}" ]; then
        [[ $c =~ $OWN_OUT_CASES ]] || continue
      elif [ $(((i + (k - 1) / block) % share)) -ne $((rotation % share)) ] && ! { [ -n "$always" ] && [[ $c =~ $always ]]; }; then
        continue
      fi
      printf '%s\x1e%s\x1e%s\x1e%s\n' "$c" "$args" "$name" "$oid@$shape.${ext_of[$name]}"
    done <<<"${names_of[$prefix]}"
    i=$((i + 1))
  done
done >"$plan"
cases=$(wc -l <"$plan")
# one neutral run per option, shape and extension the plan needs
cut -d$'\x1e' -f2,4 "$plan" | awk -F'\x1e' '!seen[$2]++ { print $2 "\x1e" $1 }' >"$neutral_plan"
neutrals=$(wc -l <"$neutral_plan")
echo "$me: ${#options[@]} options in their shapes ($i in all) x own names (vask $(grep -c . <<<"${names_of[vask]}"), triz $(grep -c . <<<"${names_of[triz]}"), search $(grep -c . <<<"${names_of[search]}")); $cases cases and $neutrals neutral runs (share $share, rotation $rotation; OWN_OUT_ROTATION=$rotation OWN_OUT_SHARE=$share runs this share again; always: ${always:-none})"
if [ "${OWN_OUT_LIST:-0}" = 1 ]; then
  cut -d$'\x1e' -f1 "$plan"
  exit 0
fi
empty_share "$cases" || exit 1

# neutral_name ID.EXT: the neutral name of an extension
neutral_name() { echo "mine.${1##*.}"; }
# run_in DIR OUT ARGS: the run in a fresh folder DIR holding its inputs;
# OUT.out, OUT.err its streams, OUT.rc its status, OUT.before and
# OUT.after the folder's state
run_in() {
  local d=$1 out=$2 rc a
  shift 2
  eval "a=($*)"
  mkdir "$d" && copy_inputs "$scratch/in" "$d" "${a[@]}" || return 1
  folder_state "$d" >"$out.before"
  (cd "$d" && run_limited "$limit" "$exe" "${a[@]}") >"$out.out" 2>"$out.err"
  rc=$?
  echo "$rc" >"$out.rc"
  folder_state "$d" >"$out.after"
}

# neutral_worker K: every JOBS-th neutral run from the K-th on
neutral_worker() {
  local k=$1 n=0 id args d o
  while IFS=$'\x1e' read -r id args; do
    n=$((n + 1))
    [ $(((n - 1) % jobs)) -eq "$k" ] || continue
    d=$scratch/runs/neutral-$id o=$scratch/runs/neutral-$id
    run_in "$d.d" "$o" "${args//@/$(neutral_name "$id")}" || echo "FAIL neutral $id | no folder"
  done <"$neutral_plan"
}

# worker K: every JOBS-th case from the K-th on, each printing
# "ok|refused|FAIL CASE rc=N | detail | command"
worker() {
  local k=$1 n=0 c args name id d o rc nrc verdict detail bad ref listed
  while IFS=$'\x1e' read -r c args name id; do
    n=$((n + 1))
    [ $(((n - 1) % jobs)) -eq "$k" ] || continue
    d=$scratch/runs/$n.d o=$scratch/runs/$n
    run_in "$d" "$o" "${args//@/$name}" || { echo "FAIL $c rc=- | no folder | -"; continue; }
    rc=$(cat "$o.rc")
    ref=$scratch/runs/neutral-$id
    nrc=$(cat "$ref.rc" 2>/dev/null || echo -)
    verdict=ok detail=""
    bad=$(broken_line "$o.out" "$o.err" $([ -f "$d/$name" ] && echo "$d/$name"))
    listed=$(listed_names "$o.out" "$o.err" $(cd "$d" && find . -maxdepth 1 -type f -newer "$o.before" -size -4M | sed "s#^\./#$d/#") | grep -xF -- "$name")
    if [ -n "$bad" ]; then
      verdict=FAIL detail=$bad
    elif [ "$rc" -gt 1 ]; then
      verdict=FAIL detail="status $rc: $(tail -n 2 "$o.err" | tr '\n' ' ' | cut -c1-200)"
    elif [ -n "$listed" ]; then
      verdict=FAIL detail="its listing of auxiliary files names $name"
    elif [ "$rc" = 1 ] && [ "$nrc" != 1 ]; then
      # a refusal: an "[e]" line, nothing changed
      verdict=refused detail=$(first_refusal "$o.err" "$d")
      if ! grep -q '^\[e\]' "$o.err" "$o.out"; then
        verdict=FAIL detail="status 1 without an \"[e]\" line"
      elif ! cmp -s "$o.before" "$o.after"; then
        verdict=FAIL detail="refused ($detail) after a change: $(diff "$o.before" "$o.after" | sed -n 's/^[<>] //p' | cut -d' ' -f1 | sort -u | head -4 | tr '\n' ' ')"
      fi
    elif [ "$rc" != "$nrc" ]; then
      verdict=FAIL detail="status $rc, the neutral run's $nrc"
    else
      # the user's file as the neutral run's (the names, folders, dates,
      # run times masked, the listings left out)
      bad=$(masked_differs "$d/$name" "$d" "$ref.d/$(neutral_name "$id")" "$ref.d" "$o" "$name" "$(neutral_name "$id")")
      [ -z "$bad" ] || verdict=FAIL detail="$name holds $bad, against the neutral run's file"
    fi
    echo "$verdict $c rc=$rc | ${detail:0:400} | in a folder holding tests/data's inputs: belqo-vask ${args//@/$name}"
    [ "${KEEP:-0}" = 1 ] || rm -rf "$d" "$o".*
  done <"$plan"
}

start=$SECONDS
for ((k = 0; k < jobs; k++)); do neutral_worker "$k" >"$scratch/neutral-results.$k" & done
wait
cat "$scratch"/neutral-results.[0-9]* >"$scratch/neutral-results.txt"
# a neutral run must end 0, or 1 where the shape refuses the option (a
# one-shot task's list on an ensemble): then with an "[e]" line
while IFS=$'\x1e' read -r id args; do
  f=$scratch/runs/neutral-$id
  if [ ! -f "$f.rc" ]; then
    echo "FAIL neutral $id | no result" >>"$scratch/neutral-results.txt"
  elif bad=$(broken_line "$f.out" "$f.err") && [ -n "$bad" ]; then
    echo "FAIL neutral $id | $bad | belqo-vask ${args//@/$(neutral_name "$id")}" >>"$scratch/neutral-results.txt"
  elif [ "$(cat "$f.rc")" != 0 ] && { [ "$(cat "$f.rc")" != 1 ] || ! grep -q '^\[e\]' "$f.err"; }; then
    echo "FAIL neutral $id | status $(cat "$f.rc"): $(tail -n 1 "$f.err" | cut -c1-200) | belqo-vask ${args//@/$(neutral_name "$id")}" >>"$scratch/neutral-results.txt"
  fi
done <"$neutral_plan"
run_workers results
results=$scratch/results.txt
runs=$(grep -cE '^(ok|refused|FAIL) ' "$results")
fails=$(grep -c '^FAIL ' "$results")
nfails=$(grep -c '^FAIL ' "$scratch/neutral-results.txt")
compared=$(grep -c '^ok ' "$results")
echo "$me: $runs cases and $neutrals neutral runs in $((SECONDS - start))s on $jobs jobs: $compared written as under a neutral name, $(grep -c '^refused ' "$results") refused, $fails failed; $nfails neutral runs failed"
if [ $((fails + nfails)) -gt 0 ]; then
  echo "failures (OWN_OUT_CASES='^CASE\$' tests/$me EXE SOURCE_DIR runs one again):"
  grep -h '^FAIL ' "$scratch/neutral-results.txt" "$results" | sort | sed 's/^/  /'
fi
# a check that only saw refusals judged no user's file
end_verdict "$runs" "$cases" "$compared" "no case wrote the user's file" "$fails" "$nfails"
