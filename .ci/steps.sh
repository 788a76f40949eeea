# The steps of .ci/run, sourced by it (and by tests/ci_steps_test.sh): each
# step prints its time; a step that fails says so, with its name, the line
# that ran it and its status; and whatever stops CI outside a step (errexit)
# says where, and after which step. Needs: set -eE in the caller (errtrace:
# the functions take the trap), ci_start (the SECONDS CI started at).

ci_step=set-up
# the ERR trap: said once, by the shell that stops (a command substitution's
# own failure stops the line that holds it, which is said)
ci_stopped() {
  [ "$BASHPID" = "$$" ] || return 0
  echo "error: CI stopped with status $1 at $2:$3 ($ci_step)" >&2
}
trap 'ci_stopped $? "${BASH_SOURCE[0]:-$0}" "$LINENO"' ERR

# step NAME COMMAND...: runs COMMAND as the step NAME; its status is the step's.
step() {
  local name=$1 start=$SECONDS rc=0 i=0 at
  shift
  # the caller's line, check's caller's for a step it runs
  while [ "${BASH_SOURCE[i + 1]:-}" = "${BASH_SOURCE[0]}" ]; do i=$((i + 1)); done
  at=${BASH_SOURCE[i + 1]:-$0}:${BASH_LINENO[i]}
  echo "== $name"
  ci_step="in step '$name', $at"
  # (what the step starts knows it: CI's java records its starts by step)
  export VASK_CI_STEP=$name
  "$@" || rc=$?
  unset VASK_CI_STEP
  echo "== $name: $((SECONDS - start)) s (CI so far $(((SECONDS - ci_start) / 60)) min)"
  [ "$rc" -eq 0 ] || echo "error: step '$name' ($at) failed with status $rc" >&2
  ci_step="after step '$name'"
  return $rc
}
# A failed build stops CI; a failed test step is named at the end, after the
# steps that do not need it have run too, so that one run shows every fault.
failed_steps=()
check() { step "$@" || failed_steps+=("$1"); }
