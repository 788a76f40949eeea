# The counting steps of .ci/run, sourced by it (and by hand, to run one step
# on a build at hand). A step that did less than it should fails: no test at
# all, a share that ran none, fewer cases than the suite holds, or a skip
# .ci/expected-skips does not list for that build and runner. Each prints
# its counts and its skips. Needs: jobs (parallel processes), the checkout as
# the working folder. The helpers hold whatever the caller's shell options
# are (pipefail or not, errexit or not): a failed command fails its step.

expected_skips_file=${VASK_EXPECTED_SKIPS:-.ci/expected-skips}
# scratch_dir, for the steps' logs
. "$(dirname "${BASH_SOURCE[0]}")/../tests/run_files.sh"

# Whether the test (Suite.Name) may skip in BUILD: a line of the list names it
# with "any", that build, "not-root" on a runner that is not root,
# "protected-regular-off" on a machine whose fs.protected_regular is 0, or
# "no-mount-namespace" where unshare -m fails. The
# reason of the line that allows it is left in skip_reason.
skip_expected() {
  local build=$1 name=$2 test where reason
  skip_reason=
  while read -r test where reason; do
    [ "$test" = "$name" ] || continue
    skip_reason=$reason
    case $where in
      any) return 0 ;;
      not-root) [ "$(id -u)" -ne 0 ] && return 0 ;;
      protected-regular-off) [ "$(cat /proc/sys/fs/protected_regular 2>/dev/null || echo 0)" = 0 ] && return 0 ;;
      no-mount-namespace) unshare -m true 2>/dev/null || return 0 ;;
      *) [ "$where" = "$build" ] && return 0 ;;
    esac
  done < <(grep -vE '^[[:space:]]*(#|$)' "$expected_skips_file")
  skip_reason=
  return 1
}

# check_skips BUILD NAME...: prints the skips, each with its listed reason;
# fails on one the list does not expect here.
check_skips() {
  local build=$1 name rc=0
  shift
  echo "skipped: $#"
  for name in "$@"; do
    if skip_expected "$build" "$name"; then
      echo "  $name (expected: $skip_reason)"
    else
      echo "error: $name skipped in the $build build, which .ci/expected-skips does not allow" >&2
      rc=1
    fi
  done
  return $rc
}

# counted_ctest BUILD CTEST_ARGS...: ctest with its summary line ("100% tests
# passed, 0 tests failed out of 871") and its skips; a run of no test fails.
# Disabled tests never run and are named.
counted_ctest() {
  local build=$1 logs log rc=0 disabled skipped=()
  shift
  scratch_dir logs "" vask-ctest
  log=$logs/log
  # ctest's own status, not tee's: a pipeline without pipefail has the last one's
  { status=0; ctest "$@" 2>&1 || status=$?; echo "$status" >"$log.status"; } | tee "$log" || true
  rc=$(cat "$log.status" 2>/dev/null || echo 1)
  if ! grep -qE 'tests passed, [0-9]+ tests? failed out of [1-9][0-9]*' "$log"; then
    echo "error: ctest $* ran no test" >&2
    rc=1
  fi
  grep -E 'tests passed, [0-9]+ tests? failed out of' "$log" | sed 's/^/counts: /' || true
  disabled=$(sed -nE 's/^[[:space:]]*[0-9]+ - ([^ ]+) \(Disabled\)$/\1/p' "$log" | paste -sd' ' -)
  [ -z "$disabled" ] || echo "disabled (never run): $disabled"
  # the summary's "The following tests did not run:" list
  mapfile -t skipped < <(sed -nE 's/^[[:space:]]*[0-9]+ - ([^ ]+) \(Skipped\)$/\1/p' "$log")
  check_skips "$build" "${skipped[@]}" || rc=1
  rm -rf "$logs"
  return $rc
}

# The cases the suite runs: those --gtest_list_tests lists (of FILTER, when
# given), less the DISABLED_ ones (a disabled case or a whole disabled suite
# never runs). Fails when the listing does.
suite_size() {
  local list
  list=$("$1" --gtest_list_tests ${2:+"--gtest_filter=$2"}) || return 1
  awk '
    /^[^ ]/ { off = ($1 ~ /^DISABLED_/); next }
    /^  /   { if (!off && $1 !~ /^DISABLED_/) n++ }
    END     { print n + 0 }' <<<"$list"
}

# The suites and cases .ci/child-process-suites lists, as a negative
# GoogleTest filter ("-A.*:B.c"): the cases of any other suite, a new one
# too, run.
in_process_filter() {
  local s pattern=""
  while read -r s; do
    [[ $s == *.* ]] || s+=.*
    pattern+=${pattern:+:}$s
  done < <(grep -vE '^[[:space:]]*(#|$)' .ci/child-process-suites)
  [ -n "$pattern" ] || return 0
  printf -- '-%s' "$pattern"
}

# The run's rotation. A step that runs a share of its cases each time takes
# the one this number picks (its remainder by the step's number of shares):
# successive mains take successive shares, so that each case runs within
# that many mains. VASK_CI_ROTATION runs a printed rotation's shares again;
# else it is the count of first-parent commits up to HEAD; in a shallow
# clone, which cannot count them, a number from HEAD's hash.
ci_rotation() {
  local n head
  if [ -n "${VASK_CI_ROTATION:-}" ]; then
    [[ $VASK_CI_ROTATION =~ ^[0-9]{1,9}$ ]] || { echo "error: VASK_CI_ROTATION is not a number" >&2; return 1; }
    echo "$((10#$VASK_CI_ROTATION))"
  elif [ "$(git rev-parse --is-shallow-repository 2>/dev/null)" = false ] &&
    n=$(git rev-list --first-parent --count HEAD 2>/dev/null); then
    echo "$n"
  elif head=$(git rev-parse HEAD 2>/dev/null); then
    echo "$((16#${head:0:7}))"
  else
    echo "error: no VASK_CI_ROTATION and no git commit to take a rotation from" >&2
    return 1
  fi
}

# share_filter EXE FILTER SHARES ROTATION: the cases of the suite (of FILTER)
# in share ROTATION mod SHARES, as a GoogleTest filter naming them: a case
# is in the share its full name's hash picks, so that it keeps its share as
# other cases come and go, and the shares of SHARES successive rotations
# hold every case once.
share_filter() {
  local exe=$1 filter=$2 shares=$3 rotation=$4 list
  list=$("$exe" --gtest_list_tests ${filter:+"--gtest_filter=$filter"}) || return 1
  awk -v shares="$shares" -v pick="$((rotation % shares))" '
    BEGIN { for (i = 32; i < 127; i++) ord[sprintf("%c", i)] = i }
    /^[^ ]/ { suite = $1; off = (suite ~ /^DISABLED_/); next }
    /^  /   { if (off || $1 ~ /^DISABLED_/) next
              name = suite $1; h = 0
              for (i = 1; i <= length(name); i++) h = ((h + ord[substr(name, i, 1)]) * 48271) % 2147483647
              if (h % shares == pick) printf "%s%s", (n++ ? ":" : ""), name }' <<<"$list"
}

# The GoogleTest cases in one process per job, each running its share
# (GTEST_SHARD_INDEX) of them: shards BUILD_DIR REPEAT NAME [FILTER
# [SHARES]]. With SHARES, only the cases of this run's share of SHARES
# (share_filter, by the run's rotation) run. Each process prints how many
# cases it ran and which it skipped; a process that ran none fails, and
# together they must run every case of the suite (of FILTER, of the share,
# when given) REPEAT times. The suites and cases FILTER names are looked up
# in the suite at whole_suite when set (a build of a share of the test
# sources lacks the others' suites), else in this build's.
shards() {
  local build=$1 repeat=$2 name=$3 filter=${4:-} split=${5:-1} n=$jobs i rc=0 pids=() total all ran=0 got
  local kind skipped=() all_skipped=() run_filter rotation in_share=""
  kind=$(basename "$build")
  if ! total=$(suite_size "$build/vask_tests" "$filter") || [ "$total" -eq 0 ]; then
    echo "error: $build/vask_tests lists no test${filter:+ for $filter}" >&2
    return 1
  fi
  run_filter=$filter
  if [ "$split" -gt 1 ]; then
    rotation=$(ci_rotation) && run_filter=$(share_filter "$build/vask_tests" "$filter" "$split" "$rotation") || return 1
    if [ -z "$run_filter" ]; then
      echo "error: $name: share $((rotation % split)) of $split holds no case" >&2
      return 1
    fi
    in_share=$(suite_size "$build/vask_tests" "$run_filter") || return 1
    echo "$name: share $((rotation % split)) of $split (rotation $rotation; VASK_CI_ROTATION=$rotation runs it again): $in_share of $total cases"
  fi
  if [ -n "$filter" ]; then
    all=$(suite_size "$build/vask_tests") || return 1
    echo "$name: $total of the suite's $all cases; left out ($((all - total))): ${filter#-}"
    # a suite or case the list names that the suite no longer has: the list
    # is stale
    local names s left_out=()
    names=$("${whole_suite:-$build/vask_tests}" --gtest_list_tests |
            awk '/^[^ ]/ { s = $1; sub(/\.$/, "", s); sub(/^.*\//, "", s); print s; next }
                 /^  /   { print s "." $1 }')
    IFS=: read -ra left_out <<<"${filter#-}"
    for s in "${left_out[@]}"; do
      s=${s%.\*}
      grep -qxF "$s" <<<"$names" || { echo "error: no suite or case $s, which the filter leaves out" >&2; rc=1; }
    done
  fi
  [ "$split" -le 1 ] || total=$in_share
  for ((i = 0; i < n; i++)); do
    GTEST_TOTAL_SHARDS=$n GTEST_SHARD_INDEX=$i "$build/vask_tests" --gtest_repeat="$repeat" \
      ${run_filter:+"--gtest_filter=$run_filter"} >"$build/$name-$i.log" 2>&1 &
    pids+=($!)
  done
  for i in "${!pids[@]}"; do
    if ! wait "${pids[$i]}"; then
      echo "error: tests failed in $build (process $i of $n, $name):" >&2
      grep -E '^\[  FAILED  \]|Failure|error:' "$build/$name-$i.log" | head -40 >&2
      echo "(whole log: $build/$name-$i.log)" >&2
      rc=1
    fi
    # "[==========] 109 tests from 12 test suites ran." once per repeat
    got=$(grep -aoE '^\[==========\] [0-9]+ tests? from [0-9]+ test suites? ran' "$build/$name-$i.log" |
          awk '{s += $2} END {print s + 0}' || true)
    mapfile -t skipped < <(grep -aoE '^\[  SKIPPED \] [A-Za-z_][A-Za-z0-9_/]*\.[A-Za-z0-9_/]+ \(' \
                             "$build/$name-$i.log" | sed 's/^\[  SKIPPED \] //; s/ ($//' | sort -u)
    echo "process $i of $n: $got tests run ($repeat times over), ${#skipped[@]} skipped${skipped[*]:+: ${skipped[*]}}"
    if [ "$got" -eq 0 ]; then
      echo "error: process $i of $n ($name) ran no test (log: $build/$name-$i.log)" >&2
      rc=1
    fi
    all_skipped+=("${skipped[@]}")
    ran=$((ran + got))
  done
  echo "$name: $ran tests run in $n processes, the $total of the ${in_share:+share of the }suite times $repeat"
  if [ "$ran" -ne $((total * repeat)) ]; then
    echo "error: $name ran $ran tests where the ${in_share:+share of the }suite holds $total, $repeat times over" >&2
    rc=1
  fi
  check_skips "$kind" "${all_skipped[@]}" || rc=1
  return $rc
}
