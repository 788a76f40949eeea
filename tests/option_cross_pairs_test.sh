#!/usr/bin/env bash
# tests/option_cross_pairs.sh runs every two options the documents show for
# a command together, with their values, on each of the command's shapes,
# and fails on what a broken run shows: an abort, a signal, a run over its
# processor time, a sanitizer report or "internal error" (whatever the
# status), an earlier run that makes no input, runs lost with their worker
# and a share that holds no run; it passes clean runs and refusals, its
# shares together hold every run once and each holds every command. The
# executable is a stand-in that logs its arguments and breaks where told.
#
# Usage: tests/option_cross_pairs_test.sh SOURCE_DIR
set -u
src=$(cd "${1:-$(dirname "$0")/..}" && pwd)
. "$(dirname "$(readlink -f "$0")")/run_files.sh"
scratch_dir work
trap 'rm -rf "$work"' EXIT
failures=0

# source trees whose documents show a few options, with the real test data:
# src (three of the main command's, one with words, two of fiber's), lone
# (one option a command: no pair)
for t in src lone notable; do
  mkdir -p "$work/$t/docs" "$work/$t/tests"
  ln -s "$src/tests/data" "$work/$t/tests/data"
  echo "A tool." >"$work/$t/README.md"
done
cat >"$work/src/docs/manual.md" <<'EOF'
# Manual

```sh
belqo-vask -i=x.pdb -o=r.txt --json --more --chain=A
belqo-vask fiber --seq=GC --rna -o=f.pdb
```

| option | words |
|---|---|
| `--json` | `array`, `object` |
EOF
sed 's/ --more --chain=A//; s/ --rna//' "$work/src/docs/manual.md" >"$work/lone/docs/manual.md"
sed '/^|/d' "$work/src/docs/manual.md" >"$work/notable/docs/manual.md"

# stand_in, the stand-ins of broken runs, check_script and must_show; each
# stand-in logs the kind of folder it runs in ("runs" or "setup") before
# its arguments and makes the files the check's earlier runs make (unless
# MAKE=0)
. "$src/tests/stand_ins.sh"
stand_in_log='$(basename "$(dirname "$PWD")") $*'
stand_in_prelude='[ "${MAKE:-1}" = 0 ] || touch vask-G4lists.txt vask-rotmat.txt b.alc nts.txt vask-dsStepPars.txt vask-pairFrames.txt vask-pairs.txt'
broken_stand_ins
stand_in spin 'while :; do :; done'
check() { check_script "$src/tests/option_cross_pairs.sh" "$@"; }
# the pair runs the stand-in logged, inputs by their names
pair_runs() { sed -n 's/^runs //p' "$work/$1.log" | sed -E 's#=[^ ]*/in/#=#g' | sort; }

check "clean runs" pass PATTERN=none -- "$work/abort" "$work/src"
must_show "clean runs" "share 0 of 1 (PAIRS_ROTATION=0 PAIRS_SHARE=1 runs it again): 4 of 4 option pairs (10 of 10 runs) of the commands main fiber"
must_show "clean runs" "10 of 10 runs in"
# every pair on every shape, the words taking turns; the inputs, -o and
# the list as the shapes set them, never as a pair's option
want=$(for shape in "-i=1ehz.pdb" "-i=2koc.pdb --nmr" "--ilist=list.txt"; do
         echo "$shape --json=object --more -o=out.txt"
         echo "$shape --json=array --chain=A -o=out.txt"
         echo "$shape --more --chain=A -o=out.txt"
       done
       echo "fiber --seq=GCGC --rna -o=out.pdb")
if [ "$(sort <<<"$want")" != "$(pair_runs abort)" ]; then
  echo "FAIL: the runs are not every pair on every shape:"
  diff <(sort <<<"$want") <(pair_runs abort) | sed 's/^/    /'
  failures=$((failures + 1))
fi
all=$(pair_runs abort)

# shares: each holds every command, together they hold every run once
check "share 0 of 2" pass PATTERN=none PAIRS_SHARE=2 PAIRS_ROTATION=4 -- "$work/abort" "$work/src"
must_show "share 0 of 2" "share 0 of 2 (PAIRS_ROTATION=4 PAIRS_SHARE=2 runs it again): 2 of 4 option pairs (4 of 10 runs)"
share0=$(pair_runs abort)
check "share 1 of 2" pass PATTERN=none PAIRS_SHARE=2 PAIRS_ROTATION=1 -- "$work/abort" "$work/src"
share1=$(pair_runs abort)
if [ "$(sort <<<"$share0"$'\n'"$share1" | grep -v '^fiber')" != "$(grep -v '^fiber' <<<"$all")" ] ||
  ! grep -q '^fiber' <<<"$share0" || ! grep -q '^fiber' <<<"$share1"; then
  echo "FAIL: the two shares are not every run once, fiber's in each:"
  printf '    %s\n' "share 0:" "$share0" "share 1:" "$share1"
  failures=$((failures + 1))
fi

crash='2koc[.]pdb --nmr --json=array --chain=A '
check "an abort on one pair" fail PATTERN="$crash" -- "$work/abort" "$work/src"
must_show "an abort on one pair" "FAIL main nmr rc=134"
must_show "an abort on one pair" "| belqo-vask -i=2koc.pdb --nmr --json=array --chain=A -o=out.txt"
must_show "an abort on one pair" ": 1 failed"
check "a signal, not a word said" fail PATTERN="$crash" -- "$work/segv" "$work/src"
must_show "a signal, not a word said" "FAIL main nmr rc=139"
check "a run over its processor time" fail PATTERN='^fiber' RUN_TIMEOUT=1 -- "$work/spin" "$work/src"
must_show "a run over its processor time" "over its processor time (1 s)"
must_show "a run over its processor time" "| belqo-vask fiber --seq=GCGC --rna -o=out.pdb"
check "refusals" pass PATTERN=. -- "$work/refuse" "$work/src"
must_show "refusals" "10 refused (status 1)"
check "an AddressSanitizer report with status 1" fail PATTERN="$crash" -- "$work/asan" "$work/src"
check "a UBSan report with status 0" fail PATTERN=ilist -- "$work/ubsan" "$work/src"
must_show "a UBSan report with status 0" ": 3 failed"
check "an internal error with status 1" fail PATTERN=--rna -- "$work/internal" "$work/src"
must_show "an internal error with status 1" "FAIL fiber none rc=1 | [e] internal error: no plan"
# an earlier run that makes no input fails the check; the pairs still run
check "an earlier run that makes nothing" fail PATTERN=none MAKE=0 -- "$work/abort" "$work/src"
must_show "an earlier run that makes nothing" "FAIL earlier run made no vask-G4lists.txt for g4.txt"
must_show "an earlier run that makes nothing" "10 of 10 runs in"
check "a worker lost" fail PATTERN="$crash" -- "$work/lose" "$work/src"
must_show "a worker lost" "the results are incomplete"
check "a share that holds no run" fail PATTERN=none -- "$work/abort" "$work/lone"
must_show "a share that holds no run" "share 0 of 1 holds no run"
check "no words table in the manual" error PATTERN=none -- "$work/abort" "$work/notable"
must_show "no words table in the manual" 'no table "| option | words |"'

if [ "$failures" -gt 0 ]; then
  echo "$failures checks failed"
  exit 1
fi
echo "all checks passed"
