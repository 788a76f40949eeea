#!/usr/bin/env bash
# The counting steps of .ci/counts.sh fail a failed run whatever the shell
# options of the one who sources them: with and without pipefail and errexit,
# counted_ctest fails when ctest fails, and shards when a share of the
# GoogleTest cases fails or the suite cannot be listed; both pass a good run.
# ctest and vask_tests are stand-ins that print what the real ones print.
#
# Usage: tests/ci_counts_test.sh SOURCE_DIR
set -u
src=$(cd "${1:-$(dirname "$0")/..}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
: >"$work/no-skips"
failures=0

# A stand-in test binary in $work/<name>/vask_tests: it lists two cases, and a
# share prints GoogleTest's count line for its one case, then exits with
# STATUS; LIST_STATUS is the listing's.
fake_suite() {
  local dir=$work/$1 status=$2 list_status=$3
  mkdir -p "$dir"
  cat >"$dir/vask_tests" <<EOF
#!/bin/sh
if [ "\${1:-}" = --gtest_list_tests ]; then
  printf 'Suite.\n  One\n  Two\n'
  exit $list_status
fi
echo '[==========] 1 test from 1 test suite ran. (0 ms total)'
exit $status
EOF
  chmod +x "$dir/vask_tests"
}
fake_suite good 0 0
fake_suite failing 1 0
fake_suite unlisted 0 1

# check WHAT EXPECTED OPTIONS COMMAND...: runs COMMAND in a fresh bash with
# the shell OPTIONS ("+o pipefail" ...), counts.sh sourced and a stand-in
# ctest whose status is FAKE_CTEST_STATUS; EXPECTED is "pass" or "fail".
check() {
  local what=$1 expected=$2 options=$3 got
  shift 3
  if (cd "$work" && VASK_EXPECTED_SKIPS="$work/no-skips" bash -c "
        set $options
        . '$src/.ci/counts.sh'
        jobs=2
        ctest() {
          echo '    Start 1: one'
          echo '1/1 Test #1: one ....   Failed    0.01 sec'
          echo \"0% tests passed, 1 tests failed out of 1\"
          return \$FAKE_CTEST_STATUS
        }
        $*" >"$work/out" 2>&1); then
    got=pass
  else
    got=fail
  fi
  if [ "$got" != "$expected" ]; then
    echo "FAIL: $what [set $options]: the step ended '$got' where '$expected' was due"
    sed 's/^/    /' "$work/out"
    failures=$((failures + 1))
  fi
}

for options in "+o pipefail +e" "-o pipefail +e" "+o pipefail -e" "-o pipefail -e"; do
  FAKE_CTEST_STATUS=8 check "counted_ctest of a failing ctest" fail "$options" "counted_ctest release -j 1"
  FAKE_CTEST_STATUS=0 check "counted_ctest of a passing ctest" pass "$options" "counted_ctest release -j 1"
  check "shards with a failing share" fail "$options" "shards '$work/failing' 1 s"
  check "shards of a suite that cannot be listed" fail "$options" "shards '$work/unlisted' 1 s"
  check "shards of a passing suite" pass "$options" "shards '$work/good' 1 s"
done

if [ "$failures" -gt 0 ]; then
  echo "$failures checks failed"
  exit 1
fi
echo "all checks passed"
