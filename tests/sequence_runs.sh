#!/usr/bin/env bash
# Sequences: two everyday runs in one folder, the second among the first's
# files. The runs are the command sweep's (tests/sweep_commands.sh
# --list-runs of a tRNA, each with the runs whose -o it reads made first),
# each taken on a tRNA (1ehz), a DNA duplex (1bna) or a protein without
# nucleic acid (1crn), all from
# tests/data. For each second run, a first one of another case on another
# structure; then the second alone in a fresh folder (twice where a file
# differs, to tell a file that differs run to run). The second fails the
# check when, after the first:
#   - it ends otherwise than alone (its status, its first "[e]" line);
#   - it makes other files than alone (names), or other bytes in one that
#     is the same in both runs alone (the folder's path and the times
#     aside);
#   - its report or JSON lists a file it did not write;
#   - it leaves a file of the first's under a name its own clean-up
#     removes before each run (the main command's, and analyze's parameter
#     files, as the manual's table marks them), which a reader would take
#     for its own: the second neither wrote nor removed it.
# A status above 1, "internal error", an uncaught exception or a sanitizer
# report in either run fails it too.
#
#   tests/sequence_runs.sh EXE SOURCE_DIR
#
# Environment: JOBS (parallel pairs, default nproc), RUN_TIMEOUT (seconds of
# processor time per run, default 120), SEQ_SHARE (one second run in
# SEQ_SHARE, default 1: all; every command keeps one), SEQ_FIRSTS (the
# first runs each second takes, default 3), SEQ_ROTATION (which
# share, and which first run and structures each second takes; default the
# first-parent commits of SOURCE_DIR's HEAD; printed), SEQ_CASES (an
# extended regular expression: only the pairs whose names match, whatever
# the share of SEQ_ROTATION; a pair is FIRST@INPUT>SECOND@INPUT), SEQ_LIST=1 (the pairs,
# nothing run), KEEP=1 (keep the scratch folder). The pairs of SEQ_ALWAYS
# (names, one a line; default seq_always below) run in every share.
set -uo pipefail
usage='usage: sequence_runs.sh EXE SOURCE_DIR'
exe=$(readlink -f "${1:?$usage}")
src=$(readlink -f "${2:?$usage}")
here=$(dirname "$(readlink -f "$0")")
jobs=${JOBS:-$(nproc)}
limit=${RUN_TIMEOUT:-120}
share=${SEQ_SHARE:-1}
[ -x "$exe" ] || { echo "sequence_runs.sh: no executable $exe" >&2; exit 2; }
[[ $share =~ ^[1-9][0-9]*$ ]] || { echo "sequence_runs.sh: SEQ_SHARE is not a positive number" >&2; exit 2; }
. "$here/run_files.sh"
rotation=${SEQ_ROTATION:-$(default_rotation "$src")}
[[ $rotation =~ ^[0-9]+$ ]] || { echo "sequence_runs.sh: SEQ_ROTATION is not a number" >&2; exit 2; }
data=$src/tests/data
inputs=(1ehz.pdb 1bna.pdb 1crn.pdb)
for f in "${inputs[@]}" 2koc.pdb; do
  [ -f "$data/$f" ] || { echo "sequence_runs.sh: no $data/$f" >&2; exit 2; }
done
load_own_names "$src/src/files/own_names.hpp" || exit 2
# the names analyze's runs clear, as the manual's table of auxiliary files
# marks them ("before each run", made by `analyze`)
declare -A analyze_clears=()
while read -r n; do analyze_clears[$n]=1; done < <(grep -E '^\| `-[^|]*\|[^|]*\(`analyze[ `][^|]*\| before each run \|' \
  "$src/docs/manual.md" | cut -d'|' -f2 | grep -o '`-[^`]*`' | tr -d '`' | sed 's/^-//')
[ ${#analyze_clears[@]} -gt 0 ] || { echo "sequence_runs.sh: no file of analyze's in the manual's table" >&2; exit 2; }

# The pair that once showed a fault: analyze on a structure without pairs
# left the first's parameter files, which it never wrote.
seq_always=('analyze@1bna.pdb>analyze@1crn.pdb')
[ -z "${SEQ_ALWAYS+x}" ] || mapfile -t seq_always < <(grep . <<<"$SEQ_ALWAYS")

scratch_dir scratch "" vask-seq
[ "${KEEP:-0}" = 1 ] || trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/in" "$scratch/runs" "$scratch/bin"
for f in "${inputs[@]}" 2koc.pdb; do cp "$data/$f" "$scratch/in/" || exit 2; done

# ---- the cases: "LABEL\x1eSETUP\x1eARGS" with the structure as @IN@ -----
cases=$scratch/cases.txt
{
  declare -A out_of=()
  while IFS='|' read -r c label args; do
    [ -n "$label" ] || continue
    for x in $args; do [[ $x != -o=* ]] || out_of[${x#-o=}]=$args; done
    setup=""
    for o in "${!out_of[@]}"; do
      [ "${out_of[$o]}" = "$args" ] || [[ " $args " != *[=\ ]"$o"[\ ,]* ]] || setup+=${out_of[$o]}$'\x1f'
    done
    [[ $args == *1ehz.pdb* ]] || continue
    printf '%s\x1e%s\x1e%s\n' "$label" "${setup%$'\x1f'}" "${args//1ehz.pdb/@IN@}"
  done < <(cd "$scratch" && SWEEP_SHARE=1 "$src/tests/sweep_commands.sh" --list-runs "$scratch/in/1ehz.pdb" 0 |
    sed "s#$scratch/in/##g")
} | awk -F'\x1e' -v OFS='\x1e' '{ k = $1; if (seen[k]++) $1 = k "#" seen[k]; print }' >"$cases"
mapfile -t case_lines <"$cases"
[ ${#case_lines[@]} -gt 5 ] || { echo "sequence_runs.sh: the command sweep lists no run (tests/sweep_commands.sh --list-runs)" >&2; exit 2; }
declare -A case_index=()
for ((i = 0; i < ${#case_lines[@]}; i++)); do case_index[${case_lines[i]%%$'\x1e'*}]=$i; done
command_of() {
  local a=${1#*$'\x1e'}
  a=${a#*$'\x1e'}
  a=${a%% *}
  case $a in analyze | rebuild | mutate | fiber | composite | triz | search | project | task) echo "$a" ;; *) echo main ;; esac
}

# ---- the plan: "FIRST_INDEX FIRST_INPUT SECOND_INDEX SECOND_INPUT" -----
# Each second run of the share takes the first run and the structures the
# rotation picks: another case, another structure, so that what the first
# found the second does not.
n=${#case_lines[@]} ni=${#inputs[@]}
plan=$scratch/plan.txt
declare -A taken_command=()
firsts=${SEQ_FIRSTS:-3}
pick() {
  local j=$1 f
  for ((f = 0; f < firsts; f++)); do pick_one "$j" "$((rotation + f * 5))"; done
}
pick_one() {
  local j=$1 rotation=$2 i in1 in2
  i=$(((j * 7 + rotation * 13 + 1) % n))
  [ "$i" -ne "$j" ] || i=$(((i + 1) % n))
  in2=$(((j + rotation) % ni))
  in1=$(((in2 + 1 + (rotation + j) % (ni - 1)) % ni))
  echo "$i ${inputs[in1]} $j ${inputs[in2]}"
}
{
  for ((j = 0; j < n; j++)); do
    [ -n "${SEQ_CASES:-}" ] || [ $((j % share)) -eq $((rotation % share)) ] || continue
    pick "$j"
    taken_command[$(command_of "${case_lines[j]}")]=1
  done
  # a command the share missed: its case of the rotation
  for ((j = 0; j < n; j++)); do
    c=$(command_of "${case_lines[j]}")
    [ -z "${taken_command[$c]+x}" ] || continue
    mapfile -t of < <(for ((k = 0; k < n; k++)); do [ "$(command_of "${case_lines[k]}")" != "$c" ] || echo "$k"; done)
    pick "${of[rotation % ${#of[@]}]}"
    taken_command[$c]=1
  done
  for p in "${seq_always[@]}"; do
    IFS='>' read -r a b <<<"$p"
    [ -n "${case_index[${a%@*}]+x}" ] && [ -n "${case_index[${b%@*}]+x}" ] ||
      { echo "sequence_runs.sh: no case of $p in the plan" >&2; exit 2; }
    echo "${case_index[${a%@*}]} ${a##*@} ${case_index[${b%@*}]} ${b##*@}"
  done
} | sort -u >"$plan.raw" || exit 2
# the names, and SEQ_CASES
while read -r i in1 j in2; do
  name="${case_lines[i]%%$'\x1e'*}@$in1>${case_lines[j]%%$'\x1e'*}@$in2"
  if [ -n "${SEQ_CASES:-}" ]; then [[ $name =~ $SEQ_CASES ]] || continue; fi
  echo "$name $i $in1 $j $in2"
done <"$plan.raw" >"$plan"
pairs=$(wc -l <"$plan")
echo "sequence_runs.sh: $pairs pairs of ${#case_lines[@]} cases on ${inputs[*]} (share $share, rotation $rotation; SEQ_ROTATION=$rotation SEQ_SHARE=$share runs this share again)"
if [ "${SEQ_LIST:-0}" = 1 ]; then
  cut -d' ' -f1 "$plan"
  exit 0
fi
if [ "$pairs" -eq 0 ]; then
  echo "sequence_runs.sh: the share holds no pair" >&2
  exit 1
fi

for t in pymol convert display open xdg-open; do printf '#!/bin/sh\nexit 0\n' >"$scratch/bin/$t"; chmod +x "$scratch/bin/$t"; done
export PATH="$scratch/bin:$PATH" HOME=$scratch TMPDIR=$scratch

# run_case DIR INDEX INPUT TAG: the case's setup runs, then the case, in
# DIR; TAG.out, TAG.err, TAG.rc and TAG.stamp (made before the case) beside
# DIR; what the case made, TAG.made (names and checksums, normalised)
run_case() {
  local dir=$1 line=${case_lines[$2]} in=$3 tag=$4 label setup args s f
  local -a a setups
  IFS=$'\x1e' read -r label setup args <<<"$line"
  (
    cd "$dir" || exit 1
    IFS=$'\x1f' read -ra setups <<<"${setup//@IN@/$in}"
    for s in "${setups[@]}"; do
      eval "a=($s)"
      run_limited "$limit" "$exe" "${a[@]}" >/dev/null 2>&1
    done
    touch "$tag.stamp"
    eval "a=(${args//@IN@/$in})"
    run_limited "$limit" "$exe" "${a[@]}" >"$tag.out" 2>"$tag.err"
    echo $? >"$tag.rc"
    find . -newer "$tag.stamp" ! -type d | sed 's#^\./##' | sort >"$tag.names"
    while read -r f; do
      [ -f "$f" ] && printf '%s %s\n' "$(normalised "$f" "$dir" | md5sum | cut -c1-12)" "$f"
    done <"$tag.names" >"$tag.made"
  )
}
# the bytes of a file, the folder's path and the times a run prints aside
normalised() {
  sed -E "s#$2#DIR#g; s/[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] [0-9:]{8} [0-9]{4}/TIME/g;
          s/(Time used|time_used)[^0-9]*[0-9:]+/\\1 TIME/g" "$1"
}
shown_case() {
  local line=${case_lines[$1]} label setup args s out=""
  IFS=$'\x1e' read -r label setup args <<<"$line"
  IFS=$'\x1f' read -ra setups <<<"${setup//@IN@/$2}"
  for s in "${setups[@]}"; do out+="belqo-vask $s; "; done
  echo "${out}belqo-vask ${args//@IN@/$2}"
}

# One worker: every JOBS-th pair from the K-th on, each printing
# "ok|FAIL PAIR | detail | commands".
worker() {
  local k=$1 m=0 name i in1 j in2 d faults f rc_seq rc_alone bad cmd
  while read -r name i in1 j in2; do
    m=$((m + 1))
    [ $(((m - 1) % jobs)) -eq "$k" ] || continue
    d=$scratch/runs/$m
    mkdir -p "$d/seq" "$d/alone" "$d/again" && cp "$scratch/in"/* "$d/seq/" && cp "$scratch/in"/* "$d/alone/" &&
      cp "$scratch/in"/* "$d/again/" || return 1
    run_case "$d/seq" "$i" "$in1" "$d/first"
    cp "$d/first.names" "$d/first.kept"
    run_case "$d/seq" "$j" "$in2" "$d/second"
    run_case "$d/alone" "$j" "$in2" "$d/alone"
    faults=()
    for f in first second alone; do
      bad=$(broken_line "$d/$f.out" "$d/$f.err")
      [ -z "$bad" ] || faults+=("$f run: $bad")
      [ "$(cat "$d/$f.rc")" -le 1 ] || faults+=("$f run: status $(cat "$d/$f.rc")")
    done
    cmd=$(command_of "${case_lines[j]}")
    rc_seq=$(cat "$d/second.rc") rc_alone=$(cat "$d/alone.rc")
    [ "$rc_seq" = "$rc_alone" ] || faults+=("ends $rc_seq after the first, $rc_alone alone")
    [ "$(first_refusal "$d/second.err" "$d/seq")" = "$(first_refusal "$d/alone.err" "$d/alone")" ] ||
      faults+=("says '$(first_refusal "$d/second.err" "$d/seq")' after the first, '$(first_refusal "$d/alone.err" "$d/alone")' alone")
    # the names it made
    local extra missing
    extra=$(comm -23 "$d/second.names" "$d/alone.names" | paste -sd' ' -)
    missing=$(comm -13 "$d/second.names" "$d/alone.names" | paste -sd' ' -)
    [ -z "$extra" ] || faults+=("makes $extra after the first, not alone")
    # (project adds its findings to an earlier report, and leaves it be
    # where it found nothing to add)
    if [ "$cmd" = project ]; then missing=$(comm -12 <(tr ' ' '\n' <<<"$missing" | sort) "$d/first.kept" |
      comm -13 - <(tr ' ' '\n' <<<"$missing" | sort) | paste -sd' ' -); fi
    [ -z "$missing" ] || faults+=("makes $missing alone, not after the first")
    # the bytes of each, where its runs alone agree
    local differ
    differ=$(join -j2 <(sort -k2 "$d/second.made") <(sort -k2 "$d/alone.made") | awk '$2 != $3 { print $1 }')
    if [ -n "$differ" ]; then
      run_case "$d/again" "$j" "$in2" "$d/again"
      for f in $differ; do
        # a file runs add their findings to, project's report among them,
        # holds the first's too
        if grep -qxF -- "$f" "$d/first.kept" &&
          { [ -n "${appended[$f]+x}" ] || [ "$cmd" = project ]; }; then continue; fi
        [ "$(grep -F " $f" "$d/alone.made" | awk -v f="$f" '$2 == f' )" != "$(grep -F " $f" "$d/again.made" | awk -v f="$f" '$2 == f')" ] ||
          faults+=("writes $f otherwise after the first than alone")
      done
    fi
    # what it lists, and what it left of the first's
    local -a listed=() prefixes=(vask) args=()
    local a line=${case_lines[j]} label setup sargs
    IFS=$'\x1e' read -r label setup sargs <<<"$line"
    eval "args=(${sargs//@IN@/$in2})"
    for a in "${args[@]}"; do [[ $a != --prefix=* ]] || prefixes=("${a#--prefix=}"); done
    mapfile -t listed < <(listed_names "$d/second.out" "$d/second.err" $(sed "s#^#$d/seq/#" "$d/second.names"))
    for f in "${listed[@]}"; do
      grep -qxF -- "$f" "$d/second.names" || faults+=("lists $f, which it did not write")
    done
    # (the main command's runs that list their files: a one-shot task, a
    # clean-up or --cleanup=no clears nothing)
    if [ "$rc_seq" = 0 ] && [[ " ${args[*]} " != *" --cleanup"* ]] &&
      { [ "$cmd" = analyze ] || grep -qaE '^List of [0-9]+ additional file|"auxfiles":' "$d/second.out" \
          $(sed "s#^#$d/seq/#" "$d/second.names") 2>/dev/null; }; then
      while read -r f; do
        [ -e "$d/seq/$f" ] && ! grep -qxF -- "$f" "$d/second.names" || continue
        local s="" p
        for p in "${prefixes[@]}"; do [[ $f != "$p-"* ]] || s=${f#"$p-"}; done
        [[ -z $s || $s != *.cif ]] || s=${s%.cif}.pdb
        if [ "$cmd" = main ] && [ -n "$s" ] && [ -n "${each_run[$s]+x}" ] && [ "${own_kind[$s]}" != fixed ]; then
          faults+=("leaves $f of the first's, a name each run of it clears")
        elif [ "$cmd" = analyze ] && [ -n "$s" ] && [ -n "${analyze_clears[$s]+x}" ]; then
          faults+=("leaves $f of the first's, a name each run of it clears")
        fi
      done <"$d/first.kept"
    fi
    local verdict=ok detail
    [ ${#faults[@]} -eq 0 ] || verdict=FAIL
    detail=$(printf '%s; ' "${faults[@]}")
    echo "$verdict $name | ${detail:0:600} | in a folder holding tests/data's inputs: $(shown_case "$i" "$in1"); then $(shown_case "$j" "$in2")"
    rm -rf "$d"
  done <"$plan"
}

start=$SECONDS
for ((k = 0; k < jobs; k++)); do worker "$k" >"$scratch/results.$k" & done
wait
cat "$scratch"/results.* >"$scratch/results.txt"
results=$scratch/results.txt
runs=$(grep -cE '^(ok|FAIL) ' "$results")
fails=$(grep -c '^FAIL ' "$results")
echo "sequence_runs.sh: $runs pairs in $((SECONDS - start))s on $jobs jobs: $fails failed"
if [ "$fails" -gt 0 ]; then
  echo "failures (SEQ_ROTATION=$rotation SEQ_FIRSTS=$firsts SEQ_CASES='^PAIR\$' tests/sequence_runs.sh EXE SOURCE_DIR runs one again):"
  grep '^FAIL ' "$results" | sort | sed 's/^/  /'
fi
if [ "$runs" -ne "$pairs" ]; then
  echo "sequence_runs.sh: $runs of $pairs pairs reported: the results are incomplete" >&2
  exit 1
fi
[ "$fails" -eq 0 ] && echo "sequence_runs.sh: passed" || { echo "sequence_runs.sh: $fails of $runs pairs failed"; exit 1; }
