#!/usr/bin/env bash
# CI's check of the JVMs its run starts (.ci/jvm_data.sh), with a stand-in
# for the real java: it holds the run to its own starts, which CI's java
# records, not to the /tmp folder the whole user shares, so another JVM of
# the same user started elsewhere does not fail it; it fails a start whose
# JVM keeps its performance data on (the option missing, after -jar, turned
# back on), and a run where the step known to start Jmol recorded none (the
# starts went past the recorder). The recorder passes arguments, streams and
# status through, records a start of the ordinary user the sweeps run as,
# and does not run a start it cannot record.
#
# Usage: tests/ci_jvm_data_test.sh SOURCE_DIR
set -u
# run inside CI's own step, whose name and any JVM options the environment
# carries would stand in for the cases' own
unset VASK_CI_STEP JAVA_TOOL_OPTIONS JDK_JAVA_OPTIONS _JAVA_OPTIONS
src=$(cd "${1:-$(dirname "$0")/..}" && pwd)
. "$(dirname "$(readlink -f "$0")")/run_files.sh"
scratch_dir work
# (the case of a recorder that cannot record leaves a folder closed)
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
chmod 755 "$work"
failures=0
fail() { echo "FAIL: $1"; sed 's/^/    /' "$work/out"; failures=$((failures + 1)); }

# the real java's stand-in: says what it got, ends with STANDIN_STATUS
mkdir -m 755 "$work/real"
printf '%s\n' '#!/bin/sh' 'printf "stand-in java:"; printf " [%s]" "$@"; echo' 'exit "${STANDIN_STATUS:-0}"' \
  >"$work/real/java"
chmod 755 "$work/real/java"
# (a copy every user reads: the checkout may lie in a folder only root enters)
install -m 644 "$src/.ci/jvm_data.sh" "$work/jvm_data.sh" || exit 1

# case_run NAME EXPECTED KNOWN RUN: a fresh recorder made over the stand-in,
# RUN with .ci/run's shell options and the recorder first on PATH (start
# STEP ARGS...: a start of java in that step), then the check with the
# KNOWN steps; EXPECTED is pass or fail. The output is in $work/out.
case_run() {
  local name=$1 want=$2 got
  rm -rf "$work/rec"
  if PATH="$work/real:$PATH" bash -c "
        set -eEuo pipefail
        . '$work/jvm_data.sh'
        jvm_recorder '$work/rec'
        PATH='$work/rec/bin':\$PATH
        start() { VASK_CI_STEP=\$1 java \"\${@:2}\" >/dev/null; }
        $4
        jvm_starts_check '$work/rec' $3" >"$work/out" 2>&1; then
    got=pass
  else
    got=fail
  fi
  [ "$got" = "$want" ] || fail "$name: the check ended '$got' where '$want' was due"
}
# said NAME TEXT: the last case's output holds TEXT
said() { grep -qF -- "$2" "$work/out" || fail "$1: no '$2'"; }

jmol="-Djava.awt.headless=true -jar JmolData.jar -n -s load.spt -x"
known="'release tests'"
case_run "the run's JVMs with their data off" pass "$known" \
  "start 'release tests' -XX:-UsePerfData $jmol; start 'command sweep' -XX:-UsePerfData $jmol"
said "the run's JVMs with their data off" "JVM starts the run made: 2, 0 of them without -XX:-UsePerfData"
# another checkout's tests or a viewer of the same user, during the run: a
# java of their own, their data in the user's /tmp folder
case_run "another JVM of the same user elsewhere" pass "$known" "
  start 'release tests' -XX:-UsePerfData $jmol
  mkdir -p '$work/tmp/hsperfdata_$(id -un)'
  '$work/real/java' -jar viewer.jar >/dev/null && : >'$work/tmp/hsperfdata_$(id -un)/4242'"
said "another JVM of the same user elsewhere" "JVM starts the run made: 1, 0 of them"

# starts whose JVM writes its data in /tmp: each named with its step
case_run "a start without the option" fail "$known" \
  "start 'release tests' -XX:-UsePerfData $jmol; start 'command sweep' $jmol"
said "a start without the option" "error: a JVM started without -XX:-UsePerfData (it writes in /tmp/hsperfdata_$(id -un)) in command sweep, as $(id -un): java $jmol"
case_run "the option after -jar, the program's" fail "$known" \
  "start 'release tests' -Djava.awt.headless=true -jar JmolData.jar -XX:-UsePerfData"
case_run "the option after a class path" pass "$known" \
  "start 'release tests' -cp JmolData.jar -XX:-UsePerfData org.jmol.app.JmolData -n"
case_run "the option turned back on" fail "$known" \
  "start 'release tests' -XX:-UsePerfData -XX:+UsePerfData $jmol"
case_run "the option from JAVA_TOOL_OPTIONS" pass "$known" \
  "JAVA_TOOL_OPTIONS='-Xss1m -XX:-UsePerfData' start 'release tests' $jmol"
case_run "_JAVA_OPTIONS, read last, turning it on" fail "$known" \
  "_JAVA_OPTIONS=-XX:+UsePerfData start 'release tests' -XX:-UsePerfData $jmol"
said "_JAVA_OPTIONS, read last, turning it on" "(_JAVA_OPTIONS=-XX:+UsePerfData)"
case_run "a start outside the steps" fail "$known" \
  "start 'release tests' -XX:-UsePerfData $jmol; java -version >/dev/null"
said "a start outside the steps" "in outside the steps"

# a check that saw nothing where a JVM is known to start
case_run "no start at all" fail "$known" ""
said "no start at all" "error: no JVM start recorded in release tests"
case_run "starts in other steps only" fail "$known" "start 'command sweep' -XX:-UsePerfData $jmol"
case_run "no step known to start one" pass "" ""

# the recorder is the real java to what starts it: the same arguments, a
# line break and a blank kept, streams and status
rm -rf "$work/rec"
(. "$work/jvm_data.sh" && PATH="$work/real:$PATH" jvm_recorder "$work/rec") >"$work/out" 2>&1 || fail "the recorder: not made"
want=$(STANDIN_STATUS=3 "$work/real/java" -XX:-UsePerfData -jar 'a b' $'x\ny')
got=$(STANDIN_STATUS=3 "$work/rec/bin/java" -XX:-UsePerfData -jar 'a b' $'x\ny' 2>"$work/out")
status=$?
[ "$got" = "$want" ] && [ "$status" = 3 ] || { echo "got: $got (status $status)" >>"$work/out"; fail "the recorder: not the real java's output and status"; }
# a start it cannot record does not run
chmod 555 "$work/rec/starts"
if [ "$(id -u)" -eq 0 ]; then mv "$work/rec/starts" "$work/rec/gone"; fi
"$work/rec/bin/java" -XX:-UsePerfData -version >"$work/out" 2>&1
status=$?
[ "$status" = 127 ] && ! grep -q 'stand-in java' "$work/out" ||
  fail "a start the recorder cannot record: ran (status $status)"
said "a start the recorder cannot record" "java (CI's recorder): cannot record this start"

# as root, the ordinary user the sweeps run as: their start is recorded, as theirs
if [ "$(id -u)" -eq 0 ]; then
  if ! id -u nobody >/dev/null 2>&1 || ! command -v setpriv >/dev/null; then
    echo "FAIL: run as root without setpriv or a user nobody: the ordinary user's case cannot be made"
    exit 1
  fi
  nobody=(setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups)
  case_run "an ordinary user's start" fail "$known" \
    "start 'release tests' -XX:-UsePerfData $jmol; VASK_CI_STEP='command sweep' ${nobody[*]} java $jmol >/dev/null"
  said "an ordinary user's start" "in command sweep, as nobody: java $jmol"
fi

if [ "$failures" -gt 0 ]; then
  echo "$failures checks failed"
  exit 1
fi
echo "all checks passed"
