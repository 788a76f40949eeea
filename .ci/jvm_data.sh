# What the JVMs of CI's user leave in /tmp, sourced by .ci/run (and by
# tests/ci_jvm_data_test.sh). A JVM (Jmol's) keeps its performance data in
# /tmp/hsperfdata_<user>, whatever TMPDIR says: a file named by its process
# id, removed when it ends unless it is killed. The tests start it with that
# data turned off, and CI holds its end to its start. Only the run's own
# user's folder counts: other users' JVMs come and go, and their folders may
# be closed to this user.

# jvm_state ROOT USER: ROOT/hsperfdata_USER's state, a line each: the
# folder's time (a JVM that ends cleanly takes its file away, not the change
# of the folder's time) and its entries. Nothing when there is no folder; a
# folder that cannot be listed is said so. Never fails, whatever the
# caller's shell options.
jvm_state() {
  local dir=$1/hsperfdata_$2 list
  [ -e "$dir" ] || [ -L "$dir" ] || return 0
  echo "folder $(stat -c %y -- "$dir" 2>&1)"
  if list=$(find "$dir" -mindepth 1 -maxdepth 1 -printf 'entry %f\n' 2>&1); then
    [ -z "$list" ] || sort <<<"$list"
  else
    echo "cannot list it: ${list%%$'\n'*}"
  fi
}

# jvm_left ROOT USER BEFORE: fails, naming what, when a JVM of USER wrote its
# performance data in ROOT during the run (BEFORE: jvm_state at its start):
# the folder new, a file new in it (a JVM killed, or one still running), or
# the folder's time changed with nothing gone (a file made and removed
# again). A JVM that ran before the run and ended during it takes its file
# away, which changes the folder's time too: that is said, and passes.
jvm_left() {
  local root=$1 user=$2 before=$3 dir=$1/hsperfdata_$2 now new gone pid what args
  now=$(jvm_state "$root" "$user")
  if [ "$now" = "$before" ]; then
    echo "no JVM of $user wrote its performance data in $dir"
    return 0
  fi
  if [ -z "$before" ]; then
    echo "error: a JVM of $user made $dir during the run:" >&2
    sed 's/^/  /' <<<"$now" >&2
    return 1
  fi
  new=$(comm -13 <(grep '^entry ' <<<"$before" | sort) <(grep '^entry ' <<<"$now" | sort))
  gone=$(comm -23 <(grep '^entry ' <<<"$before" | sort) <(grep '^entry ' <<<"$now" | sort))
  if [ -n "$new" ]; then
    echo "error: a JVM of $user left its performance data in $dir during the run:" >&2
    while read -r _ pid; do
      what=ended
      if [[ $pid =~ ^[0-9]+$ ]] && args=$(ps -o args= -p "$pid" 2>/dev/null); then what="still running: ${args:0:120}"; fi
      echo "  $pid ($what)" >&2
    done <<<"$new"
    return 1
  fi
  if [ -n "$gone" ]; then
    echo "note: JVMs of $user that ran before the run ended during it ($(cut -d' ' -f2 <<<"$gone" | paste -sd' ' -)):" \
      "the time of $dir cannot tell whether another wrote there meanwhile"
    return 0
  fi
  echo "error: a JVM of $user wrote its performance data in $dir during the run and took it away at its end" \
    "(the folder's time changed: $(grep '^folder ' <<<"$before" | cut -d' ' -f2-) before," \
    "$(grep '^folder ' <<<"$now" | cut -d' ' -f2-) after)" >&2
  return 1
}
