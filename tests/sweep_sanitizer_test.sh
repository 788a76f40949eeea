#!/usr/bin/env bash
# CI runs the command sweep's cases with the sanitizer build to take every
# sub-command through the sanitizers: the sweep must fail on a sanitizer
# report whatever the run's status (0, or the status 1 of a refusal where
# the case allows one) and name the command and run. The executable is a
# stand-in that writes what the sweep's checks look for and reports where
# told; nothing else fails the sweep, so that its failure is the reports'.
# And the sweep's shares: a case share that would take an ordinary user's
# structure's cases is refused, and the variants take turns by rotation.
#
# Usage: tests/sweep_sanitizer_test.sh SOURCE_DIR
set -u
src=$(cd "${1:-$(dirname "$0")/..}" && pwd)
. "$(dirname "$(readlink -f "$0")")/run_files.sh"
scratch_dir work
chmod 755 "$work"
trap 'rm -rf "$work"' EXIT
mkdir "$work/data" && cp "$src/tests/data/1ehz.pdb" "$work/data/" && chmod -R a+rX "$work/data" || exit 1

# stand_in NAME REPORTS: the stand-in, with REPORTS (shell lines) before its end
stand_in() {
  {
    cat <<'EOF'
#!/bin/bash
# refused before any write: the prefixes a script cannot carry
for a; do
  case $a in --prefix=*[\"\|\(]* | --prefix=*::*) echo "[e] the prefix cannot be written in a script" >&2; exit 1 ;; esac
done
for a; do
  case $a in
    # the plane-contact files, made anew in place of the links there
    --debug) for f in vask-planeCnts.pdb vask-planeStacks.pdb; do rm -f "$f"; echo "ATOM      1  P" >"$f"; done ;;
    -o=/dev/stdout) echo "a report" ;;
    # the user's file in a folder they cannot write: rewritten, project's added to
    -o=ro/r.txt) if [ "$1" = project ]; then echo more >>ro/r.txt; else echo "a report" >ro/r.txt; fi ;;
  esac
done
EOF
    printf '%s\n' "$2" 'exit 0'
  } >"$work/$1"
  chmod 755 "$work/$1"
}
# each kind of report with status 0, and AddressSanitizer's with the status 1
# and "[e]" line of a refusal, in a run that may be refused (from a folder
# the user cannot write); the other runs of each case (once one fails, the
# case stops) are clean
stand_in reports '
report() { echo "$1" >&2; }
case "$*" in
  "triz -i="*" -o=t.txt "*) report "==1==ERROR: AddressSanitizer: heap-buffer-overflow on address 0x1" ;;
  "analyze -i="*--duplex=cehs*) report "==1==ERROR: LeakSanitizer: detected memory leaks" ;;
  "mutate -i="*"--enum -o=entries.txt") report "WARNING: ThreadSanitizer: data race (pid=1)" ;;
  "fiber --model=4 "*) report "a.cpp:1:2: runtime error: index 3 out of bounds" ;;
  *-o=../out/main.txt*)
    echo "[e] cannot write the auxiliary file '\''vask-pairs.pdb'\'': the folder '\''.'\'' is not writable" >&2
    report "==1==ERROR: AddressSanitizer: stack-use-after-return on address 0x2"
    exit 1 ;;
esac'

sweep() { (cd "$work" && SWEEP_VARIANTS=plain JOBS=4 bash "$src/tests/sweep_commands.sh" "$work/$1" "$work/data" 2>&1); }
failures=0
fail() { echo "FAIL: $1"; failures=$((failures + 1)); }
out=$(sweep reports)
rc=$?
[ "$rc" -ne 0 ] || fail "the sweep passed runs that reported to the sanitizers"
# the runs of the sweep's one structure are an ordinary user's, marked so:
# nobody's where it runs as root
mark="~$(id -un)"
[ "$(id -u)" -ne 0 ] || mark="~nobody"
# "  COMMAND LABEL~USER: 1 run (FILE)", then the report among its examples
reported() {
  grep -qxF "  $1$mark: 1 run ($2)" <<<"$out" || fail "no failure of $1"
  grep -qF "$3" <<<"$out" || fail "the report of $1 is not shown ($3)"
}
reported "triz triz-aux" 1ehz.pdb "ERROR: AddressSanitizer: heap-buffer-overflow"
reported "analyze analyze-cehs" 1ehz.pdb "ERROR: LeakSanitizer: detected memory leaks"
reported "mutate mutate-enum" 1ehz.pdb "WARNING: ThreadSanitizer: data race"
reported "fiber fiber:4" - "runtime error: index 3 out of bounds"
reported "main ro-folder:main" 1ehz.pdb "ERROR: AddressSanitizer: stack-use-after-return"
# nothing else failed: no other run, no check, no skip, no incomplete result
n=$(grep -c '^  [a-z]* [^ ]*: [0-9]* runs\? (' <<<"$out")
[ "$n" -eq 5 ] || fail "$n runs failed where the five that reported were due"
grep -qE '^sweep_commands.sh: .* 5 failed$' <<<"$out" || fail "other failures than the five runs'"
grep -qxF "skipped checks: 0" <<<"$out" || fail "checks skipped"
grep -E '^sweep_commands.sh: ' <<<"$out" | grep -v ' runs and ' && fail "the sweep failed for another cause"

# The sweep's shares, said before any run (a folder without structures
# stops it there): the everyday cases' share must divide SWEEP_SHARE, so
# that the ordinary user's structures keep every case; the variants take
# turns with the rotation, plain always in.
mkdir "$work/empty"
out2=$(cd "$work" && SWEEP_SHARE=3 SWEEP_CASE_SHARE=2 bash "$src/tests/sweep_commands.sh" "$work/reports" "$work/empty" 2>&1)
rc=$?
[ "$rc" = 2 ] && grep -qF "SWEEP_CASE_SHARE is not a divisor of SWEEP_SHARE (3)" <<<"$out2" ||
  fail "a case share that does not divide SWEEP_SHARE: status $rc, $out2"
for turn in "0|plain long odd " "1|plain crowd "; do
  out2=$(cd "$work" && SWEEP_VARIANTS="plain long crowd odd" SWEEP_VARIANT_SHARE=2 SWEEP_ROTATION=${turn%%|*} \
    bash "$src/tests/sweep_commands.sh" "$work/reports" "$work/empty" 2>&1)
  grep -qF "variants this run (one of 2 by rotation ${turn%%|*}): ${turn#*|}" <<<"$out2" ||
    fail "the variants of rotation ${turn%%|*}: not ${turn#*|}: $out2"
done
if [ "$failures" -gt 0 ]; then
  sed 's/^/    /' <<<"$out"
  echo "$failures checks failed"
  exit 1
fi
echo "all checks passed"
