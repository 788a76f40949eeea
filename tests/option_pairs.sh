#!/usr/bin/env bash
# Runs every two words of each option that takes a list of words together,
# the options and words as the manual's table "| option | words |"
# gives them, so that the check follows the manual: on a G-quadruplex
# (2hy9), a tRNA (1ehz) and an ensemble (2koc; the options of the main
# report again with --nmr), all from tests/data, each run in a fresh
# folder. A run fails the check when it ends with a status above 1 (a
# signal, an abort, over its time) or its output holds "internal error", an
# uncaught exception or a sanitizer report; a refusal (status 1) is an
# answer only where the manual foresees it (pair_refusals below), else it
# fails too; a sanitizer that cannot run there (LeakSanitizer's "fatal error"
# under ptrace) fails it too. Every SANITIZER_SHARE-th run (default 40)
# uses SANITIZER_EXE where it is given, which ones turning with
# SANITIZER_ROTATION (CI passes its rotation: every run comes round under
# the sanitizers over successive mains). It prints its runs and failures, a
# command line for each failure, and a closing line; it fails when a run
# reported nothing (a worker lost).
#
#   tests/option_pairs.sh EXE SOURCE_DIR [SANITIZER_EXE]
#
# Environment: JOBS (parallel runs, default nproc), RUN_TIMEOUT (seconds of
# processor time per run, default 120), SANITIZER_SHARE, SANITIZER_ROTATION
# (default 0).
set -uo pipefail
exe=$(readlink -f "${1:?usage: option_pairs.sh EXE SOURCE_DIR [SANITIZER_EXE]}")
src=$(readlink -f "${2:?usage: option_pairs.sh EXE SOURCE_DIR [SANITIZER_EXE]}")
san_exe=""
[ -z "${3:-}" ] || san_exe=$(readlink -f "$3")
jobs=${JOBS:-$(nproc)}
share=${SANITIZER_SHARE:-40}
rotation=${SANITIZER_ROTATION:-0}
[[ $rotation =~ ^[0-9]+$ ]] || { echo "option_pairs.sh: SANITIZER_ROTATION is not a number" >&2; exit 2; }
limit=${RUN_TIMEOUT:-120}
[ -x "$exe" ] || { echo "option_pairs.sh: no executable $exe" >&2; exit 2; }
[ -z "$san_exe" ] || [ -x "$san_exe" ] || { echo "option_pairs.sh: no executable $san_exe" >&2; exit 2; }
data=$src/tests/data
for f in 2hy9.cif.gz 1ehz.pdb 2koc.pdb; do
  [ -f "$data/$f" ] || { echo "option_pairs.sh: no $data/$f" >&2; exit 2; }
done
. "$(dirname "$(readlink -f "$0")")/run_files.sh" || exit 2
scratch_dir scratch "" vask-pairs
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/in" "$scratch/bin" "$scratch/runs"
gunzip -c "$data/2hy9.cif.gz" >"$scratch/in/2hy9.cif" && cp "$data/1ehz.pdb" "$data/2koc.pdb" "$scratch/in/" || exit 2
inputs=(2hy9.cif 1ehz.pdb 2koc.pdb)
in=$scratch/in

# the table's rows, "command|option|word word ...", and extra_args; and
# run_verdict
. "$(dirname "$(readlink -f "$0")")/option_table.sh"
. "$(dirname "$(readlink -f "$0")")/run_verdict.sh"
mapfile -t rows < <(option_table_rows "$src/docs/manual.md")
[ ${#rows[@]} -gt 0 ] || { echo "option_pairs.sh: no table \"| option | words |\" in $src/docs/manual.md" >&2; exit 2; }

# The runs the manual refuses, "OPTION=WORDS | REFUSAL | the manual's words"
# (OPTION=WORDS an extended regular expression, REFUSAL the start of the
# "[e]" line): a run refused otherwise (status 1) fails the check.
pair_refusals=(
  '--get-hbond=(pymol,run|run,pymol) | [e] PyMOL cannot run a script written to | with `run` a script ... named other than `*.pml`, is refused before anything is written ...; this holds for ... `--get-hbond=pymol` with `run` as well'
  # (PyMOL is a stand-in here, which draws nothing)
  '--(cartoon-block|blocview|stacking-diagram)=(.*,)?(run|convert|open)(,.*)? | [e] pymol wrote no image | with the word `run` (or `convert`) the script is rendered too: PyMOL runs it ... and ray-traces the view to `<input>-pymol.png`'
)

# the plan: each pair on each input, one "command|option|w1,w2|input|mode" a line
plan=$scratch/plan.txt
pairs=0
for row in "${rows[@]}"; do
  IFS='|' read -r command option words <<<"$row"
  read -ra w <<<"$words"
  if [[ $option != --* ]] || [ ${#w[@]} -lt 2 ]; then
    echo "option_pairs.sh: a row of the table without an option or two words: $row" >&2
    exit 2
  fi
  extra_args "$option"
  for ((i = 0; i < ${#w[@]}; i++)); do
    for ((j = i + 1; j < ${#w[@]}; j++)); do
      pairs=$((pairs + 1))
      for input in "${inputs[@]}"; do echo "$command|$option|${w[i]},${w[j]}|$input|"; done
      [ "$command" != main ] || [ "$nmr" != 1 ] || echo "$command|$option|${w[i]},${w[j]}|2koc.pdb|--nmr"
    done
  done
done >"$plan"

# One worker: every JOBS-th run of the plan from the K-th on, each printing
# "ok|FAIL OPTION=W1,W2 INPUT[ --nmr] rc=N[ sanitizer] | detail | command".
# Starting a process costs more than a run on a small input, so a run
# starts none but the program and its timer: the worker holds the processor
# limit itself, works in each run's folder in turn, and makes and removes
# the folders in batches.
worker() {
  local k=$1 n=0 line command option words input mode rc verdict detail x kind
  local -a args batch=()
  ulimit -S -t "$limit"
  local -a mine=()
  while IFS= read -r line; do
    n=$((n + 1))
    [ $(((n - 1) % jobs)) -ne "$k" ] || mine+=("$n|$line")
  done <"$plan"
  for ((b = 0; b < ${#mine[@]}; b += 25)); do
    batch=()
    for line in "${mine[@]:b:25}"; do batch+=("$scratch/runs/${line%%|*}"); done
    mkdir "${batch[@]}" || return 1
    for line in "${mine[@]:b:25}"; do
      IFS='|' read -r n command option words input mode <<<"$line"
      x=$exe kind=""
      if [ -n "$san_exe" ] && [ $(((n + rotation) % share)) -eq 0 ]; then x=$san_exe kind=" sanitizer"; fi
      extra_args "$option"
      args=()
      [ "$command" = main ] || args+=("$command")
      args+=("-i=$scratch/in/$input" "$option=$words" "${extra[@]}")
      [ -z "$mode" ] || args+=("$mode")
      cd "$scratch/runs/$n" || return 1
      timeout -s KILL "$((limit * 10))" "$x" "${args[@]}" </dev/null >../$n.out 2>../$n.err
      rc=$?
      cd "$scratch" || return 1
      run_verdict "runs/$n.out" "runs/$n.err" "$rc" "$limit"
      if [ "$verdict" = ok ] && [ "$rc" -eq 1 ] && ! refusal_foreseen "$option=$words" "$detail" "${pair_refusals[@]}"; then
        verdict=FAIL detail="refused where the manual refuses no such run: ${detail:-no \"[e]\" line}"
      fi
      # (the inputs are tests/data's, 2hy9.cif unpacked)
      run_line "$verdict $option=$words $input${mode:+ $mode} rc=$rc$kind" "${args[@]}"
    done
    rm -rf "${batch[@]}" "${batch[@]/%/.out}" "${batch[@]/%/.err}"
  done
}

render_stand_ins "$scratch/bin"
export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

start=$SECONDS
for ((k = 0; k < jobs; k++)); do worker "$k" >"$scratch/results.$k" & done
wait
cat "$scratch"/results.* >"$scratch/results.txt"
results=$scratch/results.txt
runs=$(grep -cE '^(ok|FAIL) ' "$results")
fails=$(grep -c '^FAIL ' "$results")
echo "option_pairs.sh: $runs runs ($(grep -c ' sanitizer | ' "$results") under the sanitizers) of $pairs word pairs of ${#rows[@]} options on ${inputs[*]} (tests/data) in $((SECONDS - start))s on $jobs jobs: $fails failed, $(grep -c ' rc=1[ |]' "$results") refused (status 1)"
# the refusals by their cause, the words where no cause is named
grep -E '^ok [^|]* rc=1[ |]' "$results" | awk -F' [|] ' '{ split($1, w, " "); c = ($2 == "" ? "no \"[e]\" line" : $2)
  sub(/\047[^\047]*\047/, "...", c); n[c]++; if (n[c] == 1) ex[c] = w[2] " " w[3] }
  END { for (c in n) printf "  %d x %s (e.g. %s)\n", n[c], c, ex[c] }' | sort -rn
if [ "$fails" -gt 0 ]; then
  echo "failures:"
  grep '^FAIL ' "$results" | sort | sed 's/^/  /'
fi
# a run lost on the way would hide its failure
if [ "$runs" -ne "$(wc -l <"$plan")" ]; then
  echo "option_pairs.sh: $runs of $(wc -l <"$plan") runs reported: the results are incomplete" >&2
  exit 1
fi
[ "$fails" -eq 0 ]
