#!/usr/bin/env bash
# tests/option_pairs.sh runs every two words of each row of the manual's
# table on each input, and fails on what a broken run shows: an abort, a
# sanitizer report or "internal error" (whatever the status), from either
# executable, a sanitizer that cannot run, runs lost with their worker and
# a refusal the manual does not foresee; it passes clean runs and the
# refusals the manual foresees, and fails without its table. The
# executables are stand-ins that log their arguments and break where told.
#
# Usage: tests/option_pairs_test.sh SOURCE_DIR
set -u
src=$(cd "${1:-$(dirname "$0")/..}" && pwd)
. "$(dirname "$(readlink -f "$0")")/run_files.sh"
scratch_dir work
trap 'rm -rf "$work"' EXIT
failures=0

# a source tree whose manual holds a small table, with the real test data
mkdir -p "$work/src/docs" "$work/src/tests" "$work/notable/docs" "$work/notable/tests"
ln -s "$src/tests/data" "$work/src/tests/data"
ln -s "$src/tests/data" "$work/notable/tests/data"
cat >"$work/src/docs/manual.md" <<'EOF'
Options:

| option | words |
|---|---|
| `--g4` | `stem`, `pymol`, `no-helix` (also `not-in-helix`) |
| `analyze --duplex` | `stem`, `curve` |

After the table.
EOF
echo "no table here" >"$work/notable/docs/manual.md"
# a table of one row whose words the manual refuses together
mkdir -p "$work/hbond/docs" "$work/hbond/tests"
ln -s "$src/tests/data" "$work/hbond/tests/data"
printf '%s\n' '| option | words |' '|---|---|' '| `--get-hbond` | `pymol`, `run` |' >"$work/hbond/docs/manual.md"

# stand_in, the stand-ins of broken runs, check_script and must_show
. "$src/tests/stand_ins.sh"
broken_stand_ins
stand_in clean ':'
stand_in lsan_fatal 'echo "==1==LeakSanitizer has encountered a fatal error." >&2
  echo "==1==HINT: LeakSanitizer does not work under ptrace (strace, gdb, etc)" >&2; exit 1'
check() { check_script "$src/tests/option_pairs.sh" "$@"; }

crash='2hy9[.]cif --g4=pymol,no-helix '
check "clean runs" pass PATTERN=none -- "$work/abort" "$work/src"
must_show "clean runs" "option_pairs.sh: 15 runs (0 under the sanitizers) of 4 word pairs of 2 options"
# every pair on every input, the main report's options again with --nmr
want=$(for p in stem,pymol stem,no-helix pymol,no-helix; do
         for f in 2hy9.cif 1ehz.pdb 2koc.pdb; do echo "-i=$f --g4=$p -o=out.txt"; done
         echo "-i=2koc.pdb --g4=$p -o=out.txt --nmr"
       done
       for f in 2hy9.cif 1ehz.pdb 2koc.pdb; do echo "analyze -i=$f --duplex=stem,curve -o=out.par"; done)
got=$(sed -E 's#-i=[^ ]*/#-i=#' "$work/abort.log")
if [ "$(sort <<<"$want")" != "$(sort <<<"$got")" ]; then
  echo "FAIL: the runs are not every pair on every input:"
  diff <(sort <<<"$want") <(sort <<<"$got") | sed 's/^/    /'
  failures=$((failures + 1))
fi

check "an abort on one pair" fail PATTERN="$crash" -- "$work/abort" "$work/src"
must_show "an abort on one pair" "FAIL --g4=pymol,no-helix 2hy9.cif rc=134"
must_show "an abort on one pair" "belqo-vask -i=2hy9.cif --g4=pymol\\,no-helix -o=out.txt"
must_show "an abort on one pair" ": 1 failed"
check "a signal, not a word said" fail PATTERN="$crash" -- "$work/segv" "$work/src"
must_show "a signal, not a word said" "FAIL --g4=pymol,no-helix 2hy9.cif rc=139"
check "refusals the manual does not foresee" fail PATTERN=. -- "$work/refuse" "$work/src"
must_show "refusals the manual does not foresee" "15 refused (status 1)"
must_show "refusals the manual does not foresee" "FAIL --duplex=stem,curve 1ehz.pdb rc=1 | refused where the manual refuses no such run: [e] cannot write the output file |"
check "a refusal of every run, status 1 too" fail PATTERN=none STATUS=1 -- "$work/refuse" "$work/src"
must_show "a refusal of every run, status 1 too" 'refused where the manual refuses no such run: no "[e]" line'
stand_in pymol_run 'echo "[e] PyMOL cannot run a script written to out.txt: it runs a script only by a name ending in .pml" >&2; exit 1'
check "a refusal the manual foresees" pass PATTERN=. -- "$work/pymol_run" "$work/hbond"
must_show "a refusal the manual foresees" ": 0 failed, 3 refused (status 1)"
check "an AddressSanitizer report with status 1" fail PATTERN="$crash" -- "$work/asan" "$work/src"
check "a UBSan report with status 0" fail PATTERN=analyze -- "$work/ubsan" "$work/src"
must_show "a UBSan report with status 0" ": 3 failed"
check "an internal error with status 1" fail PATTERN=curve -- "$work/internal" "$work/src"
# a share of the runs with the sanitizer build, whose report fails the check
check "the sanitizer build's share" fail PATTERN=. SANITIZER_SHARE=4 -- "$work/clean" "$work/src" "$work/asan"
must_show "the sanitizer build's share" "15 runs (3 under the sanitizers)"
must_show "the sanitizer build's share" ": 3 failed"
# another rotation takes another share of the runs
check "the sanitizer build's share, rotated" fail PATTERN=. SANITIZER_SHARE=4 SANITIZER_ROTATION=1 -- "$work/clean" "$work/src" "$work/asan"
must_show "the sanitizer build's share, rotated" "15 runs (4 under the sanitizers)"
# a sanitizer that cannot run there (LeakSanitizer under ptrace) is no refusal
check "a sanitizer that cannot run" fail PATTERN=. SANITIZER_SHARE=4 -- "$work/clean" "$work/src" "$work/lsan_fatal"
must_show "a sanitizer that cannot run" ": 3 failed"
must_show "a sanitizer that cannot run" "LeakSanitizer has encountered a fatal error"
# runs lost with their worker: the results are incomplete
check "a worker lost" fail PATTERN="$crash" -- "$work/lose" "$work/src"
must_show "a worker lost" "the results are incomplete"
check "no table in the manual" error PATTERN=none -- "$work/abort" "$work/notable"
must_show "no table in the manual" 'no table "| option | words |"'

if [ "$failures" -gt 0 ]; then
  echo "$failures checks failed"
  exit 1
fi
echo "all checks passed"
