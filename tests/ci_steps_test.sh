#!/usr/bin/env bash
# CI's steps (.ci/steps.sh) never end in silence: a script with .ci/run's
# shell options stops at a command that fails between the steps, which may
# say nothing itself (a pipeline whose find cannot read a folder, a
# command substitution), saying the file and line and after which step;
# a failing step is named with the line that ran it and its status, the
# CI going on after a failed check and stopping after a failed step.
#
# Usage: tests/ci_steps_test.sh SOURCE_DIR
set -u
src=$(cd "${1:-$(dirname "$0")/..}" && pwd)
. "$(dirname "$(readlink -f "$0")")/run_files.sh"
scratch_dir work
trap 'rm -rf "$work"' EXIT
failures=0

# ci_script NAME BODY: a script in $work with .ci/run's start and BODY;
# its line numbers are those of BODY plus 4
ci_script() {
  printf '%s\n' '#!/usr/bin/env bash' 'set -eEuo pipefail' ". '$src/.ci/steps.sh'" 'ci_start=$SECONDS' "$2" \
    >"$work/$1"
}
# expect NAME STATUS TEXT...: runs the script; it must end with STATUS and
# its output hold each TEXT
expect() {
  local name=$1 want=$2 rc t
  shift 2
  (cd "$work" && bash "./$name") >"$work/out" 2>&1
  rc=$?
  local bad=""
  [ "$rc" -eq "$want" ] || bad+="status $rc, not $want; "
  for t in "$@"; do grep -qF -- "$t" "$work/out" || bad+="no '$t'; "; done
  if [ -n "$bad" ]; then
    echo "FAIL: $name: $bad"
    sed 's/^/    /' "$work/out"
    failures=$((failures + 1))
  fi
}

# a silent failure in the set-up: a folder find cannot read (find says
# nothing with its errors sent away) in a command substitution
mkdir -p "$work/closed/inner" && chmod 000 "$work/closed/inner"
ci_script setup "x=\$(find '$work/closed' 2>/dev/null | sort)
echo never"
if [ "$(id -u)" -eq 0 ]; then
  # root reads any folder: a failure of the same kind
  ci_script setup "x=\$(false 2>/dev/null | sort)
echo never"
fi
expect setup 1 "error: CI stopped with status 1 at ./setup:5 (set-up)"
grep -q never "$work/out" && { echo "FAIL: setup: went on past the failure"; failures=$((failures + 1)); }
chmod 755 "$work/closed/inner"

# a failure deep in a function: its own line
ci_script deep 'quiet() { grep -q absent /dev/null; }
step "first" true
quiet'
expect deep 1 "error: CI stopped with status 1 at ./deep:5 (after step 'first')"

# a silent check fails, is named with its line and status, and CI goes on;
# a silent step stops CI, named the same way
ci_script steps 'check "a silent check" sh -c "exit 3"
echo "went on: ${failed_steps[*]}"
step "a silent build" false
echo never'
expect steps 1 "error: step 'a silent check' (./steps:5) failed with status 3" "went on: a silent check" \
  "error: step 'a silent build' (./steps:7) failed with status 1" \
  "error: CI stopped with status 1 at ./steps:7 (after step 'a silent build')"
grep -q never "$work/out" && { echo "FAIL: steps: went on past a failed step"; failures=$((failures + 1)); }

# a step that passes says nothing of an error
ci_script good 'check "fine" true
step "fine too" true
echo "failed: ${#failed_steps[@]}"'
expect good 0 "== fine: " "== fine too: " "failed: 0"
grep -q error "$work/out" && { echo "FAIL: good: an error said of passing steps"; failures=$((failures + 1)); }

if [ "$failures" -gt 0 ]; then
  echo "$failures checks failed"
  exit 1
fi
echo "all checks passed"
