#!/usr/bin/env bash
# CI runs the command sweep's cases with the sanitizer build to take every
# sub-command through the sanitizers: the sweep must fail on a sanitizer
# report whatever the run's status, AddressSanitizer's status 1 (which
# looks like a refusal) included, and name the command and run. The
# executable is a stand-in that writes nothing and reports where told.
#
# Usage: tests/sweep_sanitizer_test.sh SOURCE_DIR
set -u
src=$(cd "${1:-$(dirname "$0")/..}" && pwd)
work=$(mktemp -d)
chmod 755 "$work"
trap 'rm -rf "$work"' EXIT
mkdir "$work/data" && cp "$src/tests/data/1ehz.pdb" "$work/data/" && chmod -R a+rX "$work/data" || exit 1
cat >"$work/exe" <<'EOF'
#!/bin/bash
case "$1 $2" in
  "triz -i="*) echo "==1==ERROR: AddressSanitizer: heap-buffer-overflow on address 0x1" >&2; exit 1 ;;
  "fiber --model=4") echo "a.cpp:1:2: runtime error: index 3 out of bounds" >&2 ;;
esac
exit 0
EOF
chmod 755 "$work/exe"
out=$(cd "$work" && SWEEP_VARIANTS=plain JOBS=4 bash "$src/tests/sweep_commands.sh" "$work/exe" "$work/data" 2>&1)
rc=$?
failures=0
fail() { echo "FAIL: $1"; failures=$((failures + 1)); }
[ "$rc" -ne 0 ] || fail "the sweep passed runs that reported to the sanitizers"
grep -qE '^  triz triz-aux(~nobody)?: 1 run \(1ehz\.pdb\)' <<<"$out" || fail "no failure of triz's first run"
grep -qF 'ERROR: AddressSanitizer: heap-buffer-overflow' <<<"$out" || fail "the AddressSanitizer report is not shown"
grep -qE '^  fiber fiber:4(~nobody)?: 1 run' <<<"$out" || fail "no failure of fiber --model=4"
grep -qF 'runtime error: index 3 out of bounds' <<<"$out" || fail "the UBSan report is not shown"
if [ "$failures" -gt 0 ]; then
  sed 's/^/    /' <<<"$out"
  echo "$failures checks failed"
  exit 1
fi
echo "all checks passed"
