# The JVMs the run starts (Jmol's, from the tests), sourced by .ci/run (and by
# tests/ci_jvm_data_test.sh). A JVM keeps its performance data in
# /tmp/hsperfdata_<user> whatever TMPDIR says, unless -XX:-UsePerfData turns
# it off; the tests start it so. That folder is the whole user's: another
# checkout's tests or a viewer of the same user write there too, so it cannot
# tell the run's JVMs from theirs. CI puts a `java` of its own first on the
# tests' PATH instead: it records each start with its options, then runs the
# real one, and the check reads what it recorded.

# jvm_recorder DIR: makes DIR/bin/java, which records each start (a file in
# DIR/starts) and then runs the java that PATH finds now; DIR/bin goes first
# on the PATH of what the run starts. Any user may start it (the command
# sweep's ordinary user too): DIR/starts takes files from all and lists them
# to its owner only. A start it cannot record does not run: unseen, it would
# pass the check.
jvm_recorder() {
  local dir=$1 real q_starts q_real
  real=$(command -v java) || { echo "error: no java on PATH for the recorder to run" >&2; return 1; }
  real=$(readlink -f "$real")
  mkdir -p "$dir/bin" "$dir/starts" && chmod 755 "$dir" "$dir/bin" && chmod 1733 "$dir/starts" || return 1
  printf -v q_starts '%q' "$dir/starts"
  printf -v q_real '%q' "$real"
  # each start: the step (VASK_CI_STEP), the user, the JVM's option
  # variables, the arguments; NUL-separated (an argument may hold a line break)
  {
    echo '#!/bin/bash'
    echo "rec=\$(mktemp $q_starts/start.XXXXXXXX) || {"
    echo "  echo \"java (CI's recorder): cannot record this start in $q_starts: not started\" >&2"
    echo "  exit 127"
    echo "}"
    echo 'printf '\''%s\0'\'' "${VASK_CI_STEP:-}" "$(id -un)" "${JAVA_TOOL_OPTIONS:-}" "${JDK_JAVA_OPTIONS:-}" \'
    echo '  "${_JAVA_OPTIONS:-}" "$@" >"$rec" || { echo "java (CI'\''s recorder): cannot record this start" >&2; exit 127; }'
    echo "exec $q_real \"\$@\""
  } >"$dir/bin/java" && chmod 755 "$dir/bin/java"
}

# jvm_perf_data_off FILE: whether the start FILE records has its performance
# data off: the last -XX:[+-]UsePerfData the JVM reads is "-". It reads
# JAVA_TOOL_OPTIONS, then JDK_JAVA_OPTIONS and the launcher's own options,
# then _JAVA_OPTIONS; the launcher's options end at the first word that is
# not one or its value (the main class, -jar's or --module's name): what
# follows is the program's.
jvm_perf_data_off() {
  local -a f early launcher=() late words
  local a takes_value=0 on=""
  mapfile -d '' -t f <"$1"
  read -ra early <<<"${f[2]-} ${f[3]-}"
  read -ra late <<<"${f[4]-}"
  for a in "${f[@]:5}"; do
    if [ "$takes_value" = 1 ]; then takes_value=0 && continue; fi
    case $a in
      -cp | -classpath | --class-path | -p | --module-path | --upgrade-module-path | --add-modules | \
        --limit-modules | --add-reads | --add-exports | --add-opens | --patch-module) takes_value=1 ;;
      -*) launcher+=("$a") ;;
      *) break ;;
    esac
  done
  words=("${early[@]}" "${launcher[@]}" "${late[@]}")
  for a in "${words[@]}"; do
    case $a in -XX:-UsePerfData) on=off ;; -XX:+UsePerfData) on=on ;; esac
  done
  [ "$on" = off ]
}

# jvm_starts_check DIR STEP...: fails, naming each, on a start DIR/bin/java
# recorded without its performance data off; and when a STEP (one known to
# start a JVM) recorded none: then the run's JVMs went past the recorder (a
# PATH of their own, a java named by its path) and the check saw nothing.
# Prints the starts per step.
jvm_starts_check() {
  local dir=$1 rc=0 rec step args n=0 bad=0 known
  shift
  local -A per_step=()
  local -a f
  for rec in "$dir"/starts/start.*; do
    [ -f "$rec" ] || continue
    n=$((n + 1))
    mapfile -d '' -t f <"$rec"
    step=${f[0]:-outside the steps}
    per_step[$step]=$((${per_step[$step]:-0} + 1))
    jvm_perf_data_off "$rec" && continue
    bad=$((bad + 1))
    printf -v args '%q ' "${f[@]:5}"
    echo "error: a JVM started without -XX:-UsePerfData (it writes in /tmp/hsperfdata_${f[1]-}) in $step, as" \
      "${f[1]-}: java ${args% }${f[2]:+ (JAVA_TOOL_OPTIONS=${f[2]})}${f[3]:+ (JDK_JAVA_OPTIONS=${f[3]})}${f[4]:+ (_JAVA_OPTIONS=${f[4]})}" >&2
    rc=1
  done
  echo "JVM starts the run made: $n, $bad of them without -XX:-UsePerfData"
  for step in "${!per_step[@]}"; do echo "  $step: ${per_step[$step]}"; done | sort
  for known in "$@"; do
    [ "${per_step[$known]:-0}" -eq 0 ] || continue
    echo "error: no JVM start recorded in $known, which starts Jmol: its JVMs went past $dir/bin/java" \
      "unseen" >&2
    rc=1
  done
  return $rc
}
