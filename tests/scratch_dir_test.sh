#!/usr/bin/env bash
# The scripts under tests/, .ci/, bench/ and fuzz/ make their scratch
# folders through scratch_dir (tests/run_files.sh) alone, which stops the
# script when it cannot make one. With TMPDIR a folder that is not there,
# the grid, the sequences and the command sweep's listing end non-zero,
# saying where, and leave the folder they were started from as it was: a
# script that went on with an empty path made its files at the root and
# removed the folder it stood in (the checkout, in CI).
#
# Usage: tests/scratch_dir_test.sh SOURCE_DIR
set -u
src=$(cd "${1:-$(dirname "$0")/..}" && pwd)
. "$src/tests/run_files.sh"
scratch_dir work
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
failures=0
fail() {
  echo "FAIL: $1"
  [ -z "${2:-}" ] || sed 's/^/    /' "$2" | head -n 20
  failures=$((failures + 1))
}

# ---- no mktemp but scratch_dir's --------------------------------------------
# The lines that name mktemp without calling it in the script: scratch_dir
# itself, a command line the sweep shows its reader, and the line the JVM
# recorder writes into its own script (which runs as any user, without the
# checkout's functions at hand, and stops a start it cannot record).
allowed=$(
  cat <<'EOF'
tests/run_files.sh|  if ! scratch_dir_path=$(mktemp -d "$scratch_dir_parent/${3:-vask}.XXXXXX") || [ ! -d "$scratch_dir_path" ]; then
tests/sweep_commands.sh|  [ "$keep" = 1 ] || where='"$(mktemp -d)"'
.ci/jvm_data.sh|    echo "rec=\$(mktemp $q_starts/start.XXXXXXXX) || {"
EOF
)
scripts=0
: >"$work/calls"
for f in "$src"/tests/*.sh "$src"/tests/*.py "$src"/.ci/* "$src"/bench/* "$src"/fuzz/*.sh; do
  [ -f "$f" ] || continue
  scripts=$((scripts + 1))
  rel=${f#"$src/"}
  # (this check, which names what it looks for)
  [ "$rel" != tests/scratch_dir_test.sh ] || continue
  while IFS= read -r line; do
    n=${line%%:*} text=${line#*:}
    [[ $text =~ ^[[:space:]]*# ]] && continue
    grep -qxF -- "$rel|$text" <<<"$allowed" || echo "$rel:$n: $text" >>"$work/calls"
  done < <(grep -n 'mktemp' "$f")
  # x=$(scratch_dir ...) would end the command substitution alone, the
  # script going on with an empty x
  grep -n '\$(scratch_dir' "$f" | grep -vE '^[0-9]+:[[:space:]]*#' | sed "s#^#$rel:#" >>"$work/calls"
done
echo "scripts read: $scripts; calls of mktemp outside scratch_dir: $(grep -c . "$work/calls")"
[ "$scripts" -gt 20 ] || fail "only $scripts scripts under tests/, .ci/, bench/ and fuzz/ of $src"
[ ! -s "$work/calls" ] || fail "a script makes a scratch folder otherwise than by 'scratch_dir VAR' (tests/run_files.sh):" "$work/calls"

# ---- a TMPDIR that is not there -----------------------------------------------
# The scripts run from a copy of what they read, as an ordinary user where
# the test runs as root: a script that went on would write at the root.
as_user=()
if [ "$(id -u)" -eq 0 ]; then
  command -v setpriv >/dev/null || { echo "FAIL: root without setpriv: cannot run the scripts as an ordinary user"; exit 1; }
  as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi
kit=$work/kit
mkdir -p "$kit/tests/data" &&
  cp -R "$src/src" "$src/docs" "$kit/" &&
  cp "$src"/tests/*.sh "$src"/tests/*.py "$kit/tests/" &&
  for f in 1ehz.pdb 1bna.pdb 1crn.pdb 2koc.pdb 1a73-assembly-1.cif 1i34-assembly1.cif; do cp "$src/tests/data/$f" "$kit/tests/data/" || exit 1; done &&
  printf '#!/bin/sh\nexit 0\n' >"$kit/belqo-vask" && chmod -R a+rX "$kit" && chmod 755 "$kit/belqo-vask" ||
  { echo "FAIL: cannot copy the scripts and their inputs"; exit 1; }

# stopped WHAT ARGS...: the script run from a folder of the user's with
# TMPDIR missing ends non-zero, says which script and line could not make
# its folder, and leaves the folder as it was
stopped() {
  local what=$1 caller=$work/caller rc before after
  shift
  rm -rf "$caller" && mkdir "$caller" && echo "the user's file" >"$caller/keep.txt" &&
    { [ ${#as_user[@]} -eq 0 ] || chown -R nobody:nogroup "$caller"; } || { fail "$what: no folder to run in"; return; }
  before=$(cd "$caller" && find . -printf '%p %y %s %m\n' | sort && md5sum keep.txt)
  (cd "$caller" && "${as_user[@]}" env TMPDIR="$work/missing" HOME="$caller" bash "$@") >"$work/out" 2>&1
  rc=$?
  after=$(cd "$caller" 2>/dev/null && find . -printf '%p %y %s %m\n' | sort && md5sum keep.txt)
  [ "$rc" -ne 0 ] || fail "$what ended 0 without a scratch folder" "$work/out"
  [ "$before" = "$after" ] || fail "$what changed the folder it was started from:$(diff <(echo "$before") <(echo "$after") | sed 's/^/ /' | paste -sd' ' -)"
  grep -qE "^$kit/tests/[a-z_]+\.sh:[0-9]+: cannot make a scratch folder in '$work/missing'" "$work/out" ||
    fail "$what did not say where it could not make its scratch folder" "$work/out"
}
stopped "grid_runs.sh" "$kit/tests/grid_runs.sh" "$kit/belqo-vask" "$kit"
stopped "sequence_runs.sh" "$kit/tests/sequence_runs.sh" "$kit/belqo-vask" "$kit"
stopped "sweep_commands.sh --list-runs" "$kit/tests/sweep_commands.sh" --list-runs "$kit/tests/data/1ehz.pdb" 0
# and scratch_dir called in a subshell ends that subshell, never a caller
# that goes on with an empty path
out=$(TMPDIR=$work/missing bash -c ". '$src/tests/run_files.sh'; d=x; scratch_dir d; echo \"went on with '\$d'\"" 2>&1)
rc=$?
[ "$rc" -eq 2 ] && [[ $out != *"went on"* ]] || { echo "$out" >"$work/out"; fail "scratch_dir returned (status $rc)" "$work/out"; }

if [ "$failures" -gt 0 ]; then
  echo "$failures checks failed"
  exit 1
fi
echo "all checks passed"
