#!/usr/bin/env bash
# The sanitizer build's share of the test sources (VASK_TEST_SOURCES_SHARE=K/N,
# CI's on few cores): the N shares together compile every test source
# exactly once, each with every helper (a source not named *_test.cpp) and
# none empty; K counts modulo N, as CI's rotation does; a share that is not
# K/N stops the configure rather than build another selection.
# Usage: test_source_shares_test.sh CMAKE SOURCE_DIR
set -uo pipefail
cmake=$1 src=$2
. "$(dirname "$(readlink -f "$0")")/run_files.sh"
scratch_dir tmp
trap 'rm -rf "$tmp"' EXIT
fail=0
say() { echo "FAIL: $*"; fail=1; }

# the test sources a configured tree compiles, relative to tests/
compiled() {
  sed -nE 's|^build CMakeFiles/vask_tests\.dir/tests/([^:]+)\.o:.*|\1|p' "$1/build.ninja" | sort
}
configure() {
  "$cmake" -S "$src" -B "$tmp/$1" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVASK_TEST_SOURCES_SHARE="$2" \
    >"$tmp/$1.log" 2>&1
}

all=$(cd "$src/tests" && find . -name '*.cpp' | sed 's|^\./||' | sort)
helpers=$(grep -v '_test\.cpp$' <<<"$all")
tests=$(grep '_test\.cpp$' <<<"$all")
union=""
for k in 0 1 2; do
  configure "s$k" "$k/3" || { say "share $k/3 did not configure: $(tail -3 "$tmp/s$k.log")"; continue; }
  got=$(compiled "$tmp/s$k")
  grep -qE "^-- test sources: share $k of 3: [1-9][0-9]* of $(grep -c . <<<"$tests")\$" "$tmp/s$k.log" ||
    say "share $k/3 does not say its count: $(grep 'test sources' "$tmp/s$k.log")"
  missing=$(comm -23 <(echo "$helpers") <(echo "$got"))
  [ -z "$missing" ] || say "share $k/3 lacks the helpers: $missing"
  grep -q '_test\.cpp$' <<<"$got" || say "share $k/3 holds no test source"
  union+=$(grep '_test\.cpp$' <<<"$got")$'\n'
done
[ "$(grep . <<<"$union" | sort)" = "$tests" ] ||
  say "the three shares do not hold each test source once: $(diff <(grep . <<<"$union" | sort) <(echo "$tests") | head -5 | tr '\n' ' ')"
# K past N: CI passes its rotation's remainder, a larger K is the same share
configure s4 4/3 && [ "$(compiled "$tmp/s4")" = "$(compiled "$tmp/s1")" ] || say "4/3 is not share 1/3"
for bad in x 1/0 3 -1/3; do
  if configure bad "$bad"; then
    say "VASK_TEST_SOURCES_SHARE=$bad configured"
  else
    grep -qF "VASK_TEST_SOURCES_SHARE is '$bad', not K/N" "$tmp/bad.log" || say "$bad refused without saying why: $(tail -3 "$tmp/bad.log")"
  fi
  rm -rf "$tmp/bad"
done
# empty: every source
configure whole "" && [ "$(compiled "$tmp/whole")" = "$all" ] || say "an empty share does not build every test source"
[ "$fail" -eq 0 ] && echo "the shares hold every test source once"
exit "$fail"
