# Stand-ins for the program that break where told, and the runner, for the
# self-tests of the checks that start it thousands of times
# (tests/option_pairs_test.sh, tests/option_cross_pairs_test.sh). Sourced;
# needs work (the test's folder) and failures (its count of failed checks).

# stand_in NAME BREAK: an executable that logs its arguments (one line a
# run: the expansion of stand_in_log, "$*" unless set), runs
# stand_in_prelude (when set), and does BREAK when they match PATTERN (from
# the environment), else ends with STATUS (default 0).
stand_in() {
  cat >"$work/$1" <<EOF
#!/bin/bash
echo "${stand_in_log:-\$*}" >>"$work/$1.log"
${stand_in_prelude:-}
if [[ "\$*" =~ \$PATTERN ]]; then $2; fi
exit \${STATUS:-0}
EOF
  chmod +x "$work/$1"
}

# the stand-ins of what a broken run shows: abort, segv, asan (a report
# with status 1), ubsan (one with status 0), lose, internal (an internal
# error with status 1), and refuse, which does not break
broken_stand_ins() {
  stand_in abort 'echo "terminate called after throwing an instance of x" >&2; kill -ABRT $$'
  stand_in segv 'kill -SEGV $$'
  stand_in asan 'echo "==1==ERROR: AddressSanitizer: heap-use-after-free" >&2; exit 1'
  stand_in ubsan 'echo "x.cpp:1:2: runtime error: signed integer overflow" >&2'
  # kills the worker that started it (the parent of its timer): that
  # worker's runs are never reported
  stand_in lose 'kill -KILL "$(cut -d" " -f4 /proc/$PPID/stat)"'
  stand_in internal 'echo "[e] internal error: no plan" >&2; exit 1'
  stand_in refuse 'echo "[e] cannot write the output file" >&2; exit 1'
}

# check_script SCRIPT WHAT EXPECTED [ENV...] -- ARGS: runs the check SCRIPT
# on two jobs; EXPECTED is pass or fail (status 1) or error (status 2), and
# $work/out holds its output
check_script() {
  local script=$1 what=$2 expected=$3 got rc
  shift 3
  local -a env_args=()
  while [ "$1" != -- ]; do env_args+=("$1"); shift; done
  shift
  rm -f "$work"/*.log
  env JOBS=2 "${env_args[@]}" bash "$script" "$@" >"$work/out" 2>&1
  rc=$?
  case $rc in 0) got=pass ;; 1) got=fail ;; *) got=error ;; esac
  if [ "$got" != "$expected" ]; then
    echo "FAIL: $what: the check ended '$got' (status $rc) where '$expected' was due"
    sed 's/^/    /' "$work/out"
    failures=$((failures + 1))
  fi
}
must_show() {
  grep -qF -- "$2" "$work/out" || { echo "FAIL: $1: the output lacks '$2'"; sed 's/^/    /' "$work/out"; failures=$((failures + 1)); }
}
