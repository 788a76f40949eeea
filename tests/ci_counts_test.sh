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
. "$(dirname "$(readlink -f "$0")")/run_files.sh"
scratch_dir work
trap 'rm -rf "$work"' EXIT
: >"$work/no-skips"
failures=0

# A stand-in test binary in $work/<name>/vask_tests: it lists its cases
# (CASES, "Suite.Name" each; by default two) and takes a --gtest_filter of
# names joined by ':' as GoogleTest does (a leading '-' leaves them out); a
# process runs its GTEST_SHARD_INDEX-th share of them, noting each in
# $work/ran, prints GoogleTest's count line and exits with STATUS;
# LIST_STATUS is the listing's.
fake_suite() {
  local dir=$work/$1 status=$2 list_status=$3 cases=${4:-Suite.One Suite.Two}
  mkdir -p "$dir"
  cat >"$dir/vask_tests" <<EOF
#!/usr/bin/env bash
list=0 filter=
for a in "\$@"; do
  case \$a in --gtest_list_tests) list=1 ;; --gtest_filter=*) filter=\${a#--gtest_filter=} ;; esac
done
picked=()
for c in $cases; do
  if [ -n "\$filter" ]; then
    case ":\${filter#-}:" in *":\$c:"*) in=1 ;; *) in=0 ;; esac
    [ "\${filter:0:1}" = - ] && in=\$((1 - in))
    [ "\$in" = 1 ] || continue
  fi
  picked+=("\$c")
done
if [ "\$list" = 1 ]; then
  last=
  for c in "\${picked[@]}"; do
    [ "\${c%%.*}" = "\$last" ] || echo "\${c%%.*}."
    last=\${c%%.*}
    echo "  \${c#*.}"
  done
  exit $list_status
fi
n=0
for i in "\${!picked[@]}"; do
  [ \$((i % \${GTEST_TOTAL_SHARDS:-1})) = "\${GTEST_SHARD_INDEX:-0}" ] || continue
  echo "\${picked[\$i]}" >>'$work/ran'
  n=\$((n + 1))
done
echo "[==========] \$n tests from 1 test suite ran. (0 ms total)"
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

# A share of the cases by the run's rotation (of thirty: a hash leaves a
# share of a few cases empty now and then): each rotation's share runs and is counted alone, and the shares of successive rotations run every
# case once; a share that holds no case, and a rotation that is not a
# number, fail.
six=$(printf 'A.c%s ' {1..15}; printf 'B.c%s ' {1..15})
fake_suite six 0 0 "$six"
: >"$work/ran"
for r in 0 1 2; do
  VASK_CI_ROTATION=$r check "shards of share $r of 3" pass "-o pipefail -e" "jobs=1; shards '$work/six' 1 s '' 3"
  grep -qF "share $r of 3 (rotation $r; VASK_CI_ROTATION=$r runs it again)" "$work/out" ||
    { echo "FAIL: share $r of 3: not said"; sed 's/^/    /' "$work/out"; failures=$((failures + 1)); }
done
if [ "$(sort "$work/ran")" != "$(tr ' ' '\n' <<<"$six" | grep . | sort)" ]; then
  echo "FAIL: three rotations' shares did not run each case once: $(sort "$work/ran" | tr '\n' ' ')"
  failures=$((failures + 1))
fi
# the shares with a filter: those of what it leaves
: >"$work/ran"
for r in 0 1; do VASK_CI_ROTATION=$r check "shards of a filtered share" pass "-o pipefail -e" "jobs=1; shards '$work/six' 1 s -A.c2:B.c1 2"; done
if [ "$(sort "$work/ran")" != "$(tr ' ' '\n' <<<"$six" | grep -vxE 'A.c2|B.c1|' | sort)" ]; then
  echo "FAIL: the filtered suite's shares did not run each case it leaves once: $(sort "$work/ran" | tr '\n' ' ')"
  failures=$((failures + 1))
fi
fake_suite one 0 0 "A.One"
empty=0
for r in 0 1; do
  if VASK_CI_ROTATION=$r bash -c ". '$src/.ci/counts.sh'; jobs=1; shards '$work/one' 1 s '' 2" >"$work/out" 2>&1; then :; else
    grep -qF "holds no case" "$work/out" && empty=$((empty + 1))
  fi
done
[ "$empty" = 1 ] || { echo "FAIL: of a one-case suite's two shares, $empty failed as empty, not one"; failures=$((failures + 1)); }
VASK_CI_ROTATION=x check "a rotation that is not a number" fail "-o pipefail -e" "shards '$work/six' 1 s '' 3"
grep -qF "error: VASK_CI_ROTATION is not a number" "$work/out" ||
  { echo "FAIL: a rotation that is not a number: not said"; sed 's/^/    /' "$work/out"; failures=$((failures + 1)); }

if [ "$failures" -gt 0 ]; then
  echo "$failures checks failed"
  exit 1
fi
echo "all checks passed"
