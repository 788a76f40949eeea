#!/usr/bin/env bash
# CI's check that no JVM of its user wrote performance data in /tmp
# (.ci/jvm_data.sh), on a stand-in /tmp in a scratch folder: it looks at
# the user's own folder only (another user's JVM may start during the run,
# and another user's folder may be closed), fails on a folder made, on a
# file left, and on a file made and taken away again in a folder that was
# there, and passes a JVM that ran before the run and ended in it. Reading
# the state never stops a script with .ci/run's shell options, a folder
# the user cannot list included (run as an ordinary user where root runs it).
#
# Usage: tests/ci_jvm_data_test.sh SOURCE_DIR
set -u
src=$(cd "${1:-$(dirname "$0")/..}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
me=$(id -un)
fail() { echo "FAIL: $1"; sed 's/^/    /' "$work/out"; failures=$((failures + 1)); }

# case_run NAME EXPECTED SETUP DURING: a fresh stand-in /tmp made by SETUP,
# its state taken with .ci/run's shell options, DURING run, then jvm_left;
# EXPECTED is pass or fail. The output is in $work/out.
case_run() {
  local name=$1 want=$2 got
  rm -rf "$work/tmp" && mkdir "$work/tmp" || exit 1
  if (cd "$work/tmp" && bash -c "
        set -eEuo pipefail
        . '$src/.ci/jvm_data.sh'
        $3
        before=\$(jvm_state '$work/tmp' '$me')
        $4
        jvm_left '$work/tmp' '$me' \"\$before\"") >"$work/out" 2>&1; then
    got=pass
  else
    got=fail
  fi
  [ "$got" = "$want" ] || fail "$name: the check ended '$got' where '$want' was due"
}
mine=hsperfdata_$me

case_run "no folder" pass "" ""
case_run "a running JVM's file, as it was" pass "mkdir $mine && : >$mine/4242" ""
case_run "another user's JVM starting" pass "mkdir hsperfdata_someone" ": >hsperfdata_someone/77"
case_run "another user's folder made" pass "" "mkdir hsperfdata_someone && : >hsperfdata_someone/77"
case_run "the folder made" fail "" "mkdir $mine"
grep -qF "made $work/tmp/$mine during the run" "$work/out" || fail "the folder made: not named"
# (a process id no process has)
case_run "a file left" fail "mkdir $mine && : >$mine/4242" ": >$mine/999999999"
grep -qF "999999999 (ended)" "$work/out" || fail "a file left: not named"
case_run "a file of a JVM still running" fail "mkdir $mine" ": >$mine/$$"
grep -qF "$$ (still running: " "$work/out" || fail "a file of a JVM still running: not named so"
# the folder's time set back first: the file made and removed again must
# change it whatever the clock's grain
case_run "a file made and taken away" fail "mkdir $mine && touch -d 2001-01-01 $mine" ": >$mine/5 && rm $mine/5"
grep -qF "took it away at its end" "$work/out" || fail "a file made and taken away: not said"
case_run "a JVM of before that ended" pass "mkdir $mine && : >$mine/4242 && touch -d 2001-01-01 $mine" "rm $mine/4242"
grep -qF "note: JVMs of $me that ran before the run ended during it (4242)" "$work/out" || fail "a JVM of before: not said"

# A folder the user cannot list (another's under the user's name, or one
# made closed): its state is said, the script goes on, and an unchanged one
# passes. As root, the case runs as the user nobody in a folder it enters.
as_user=() user=$me
if [ "$(id -u)" -eq 0 ]; then
  if ! id -u nobody >/dev/null 2>&1 || ! command -v setpriv >/dev/null; then
    echo "FAIL: run as root without setpriv or a user nobody: the closed folder's case cannot be made"
    exit 1
  fi
  as_user=(setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups) user=nobody
  chmod 755 "$work"
fi
# (a copy the user reads: the checkout may lie in a folder only root enters)
install -m 644 "$src/.ci/jvm_data.sh" "$work/jvm_data.sh" || exit 1
mkdir -m 755 "$work/closed" && mkdir -m 700 "$work/closed/hsperfdata_$user" || exit 1
: >"$work/closed/hsperfdata_$user/1"
# (root's folder, or the user's own without the right to list it)
[ "$(id -u)" -eq 0 ] || chmod 300 "$work/closed/hsperfdata_$user"
"${as_user[@]}" bash -c "
  set -eEuo pipefail
  . '$work/jvm_data.sh'
  before=\$(jvm_state '$work/closed' $user)
  echo \"\$before\"
  jvm_left '$work/closed' $user \"\$before\"" >"$work/out" 2>&1 || fail "a folder closed to the user: the script stopped"
grep -qF "cannot list it: " "$work/out" || fail "a folder closed to the user: not said"
chmod 700 "$work/closed/hsperfdata_$user"

if [ "$failures" -gt 0 ]; then
  echo "$failures checks failed"
  exit 1
fi
echo "all checks passed"
