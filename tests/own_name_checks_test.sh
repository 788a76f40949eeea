#!/usr/bin/env bash
# tests/own_name_outputs.sh, tests/own_name_inputs.sh and
# tests/std_descriptors.sh on a stand-in program: each passes a sound one
# and fails on what a broken run shows (a user's file written over by an
# own file, a report listing the user's file as its own, an input written
# over, a run that ends 1 when standard error is open for reading only, a
# report that reopens standard output and empties what was appended to,
# a report written to a closed standard output without a refusal), on a
# share that holds nothing and on a run that judged nothing.
#
# Usage: tests/own_name_checks_test.sh SOURCE_DIR
set -u
src=$(cd "${1:-$(dirname "$0")/..}" && pwd)
. "$src/tests/run_files.sh"
scratch_dir work
trap 'rm -rf "$work"' EXIT
failures=0
. "$src/tests/stand_ins.sh"

# The stand-in: reads its inputs (-i, the lists, the parameters, search's
# and composite's files; - and stdin are standard input), writes its report
# (-o, --trx-file: a file, standard output or error) and the user's other
# outputs, then its own file <prefix>-pairs.pdb; refuses an input or output
# that is that file, and a report sent to a stream it cannot write. FAULT
# breaks it: overwrites (no refusal of an output under its own name),
# lists-user-file (the same, and its listing names the report), writes-inputs
# (no refusal of an input that is its own file), strict-stderr (ends 1 when
# a message cannot be written), reopens (writes standard output by opening
# /dev/stdout anew), ignores-closed (writes a report to standard output
# whatever it is), refuses (refuses every run but those that make a
# check's inputs).
cat >"$work/vask" <<'EOF'
#!/bin/bash
fault=${FAULT:-none}
cmd=main prefix=vask
case ${1:-} in analyze | rebuild | mutate | fiber | composite | triz | search | project | task) cmd=$1 && shift ;; esac
case $cmd in triz | search) prefix=$cmd ;; esac
own=$prefix-pairs.pdb report="" outs=() ins=()
for a; do
  case $a in
    -o=* | --trx-file=*) report=${a#*=} report=${report#one:} ;;
    --pair-list-out=* | --nts-list-out=* | --run-log=* | --prg-log=*) outs+=("${a#*=}") ;;
    -i=* | --ilist=* | --*-inp=* | --par-file=* | --list=* | --query=* | --target=* | --target-list=*) ins+=("${a#*=}") ;;
    --bind=*) v=${a#*=} && ins+=("${v#*:}") ;;
  esac
done
# a descriptor open for writing
writable() {
  local f
  f=$(awk '/^flags/ { print $2 }' "/proc/$$/fdinfo/$1" 2>/dev/null)
  [ -n "$f" ] && (((8#$f & 3) != 0))
}
say() {
  if [ "$fault" = strict-stderr ]; then echo "$@" >&2 || exit 1; elif writable 2; then echo "$@" >&2; fi
}
# (but the runs that make a check's inputs)
[ "$fault" != refuses ] || [[ $cmd == @(analyze|fiber) || " $* " == *-list-out=* ]] || { say "[e] refused"; exit 1; }
for i in "${ins[@]}"; do
  p=$i
  [[ $p != - && $p != stdin ]] || p=/dev/stdin
  [ -e "$p" ] || { say "[e] cannot read '$i'"; exit 1; }
  [ "$fault" = writes-inputs ] || ! [ "$p" -ef "$own" ] || { say "[e] '$i' is the input file of this run"; exit 1; }
  cat "$p" >/dev/null
done
if [ "$fault" != overwrites ] && [ "$fault" != lists-user-file ]; then
  for o in "$report" "${outs[@]}"; do
    [ "$o" != "$own" ] || { say "[e] the output file '$o' has the name of an auxiliary file this run writes"; exit 1; }
  done
fi
if [ "$fault" != ignores-closed ]; then
  case $report in
    - | stdout) writable 1 || { say "[e] cannot write standard output: Bad file descriptor"; exit 1; } ;;
    /dev/stderr) writable 2 || exit 1 ;;
  esac
fi
text="Command: belqo-vask $cmd -o=$report
the report of $cmd
List of 1 additional file
   1 $own -- an ensemble of base pairs"
[ "$fault" != lists-user-file ] || text+=$'\n'"   2 $report -- the user's file"
case $report in
  "") ;;
  - | stdout) if [ "$fault" = reopens ]; then echo "$text" >/dev/stdout; else echo "$text" 2>/dev/null; fi ;;
  /dev/stderr) echo "$text" >&2 ;;
  *) echo "$text" >"$report" ;;
esac
for o in "${outs[@]}"; do echo "what $o holds" >"$o"; done
say "Processing $cmd"
[ "$cmd" != analyze ] || { echo steps >vask-dsStepPars.txt && echo pairs >vask-pairs.txt; }
echo pairs >"$own"
say "Time used: 00:00:00:00"
exit 0
EOF
chmod +x "$work/vask"

# expect WHAT EXPECTED SCRIPT SHOWN [ENV...]: the check SCRIPT on the
# stand-in ends EXPECTED (pass or fail) and its output holds the line SHOWN
expect() {
  local what=$1 expected=$2 script=$3 shown=$4
  shift 4
  check_script "$src/tests/$script" "$what" "$expected" RUN_TIMEOUT=10 "$@" -- "$work/vask" "$src"
  must_show "$what" "$shown"
}

# user names under own names
cases='^(o-text|run-log|pair-list-out)@(plain|list):vask-(pairs|stems)\.pdb$|^triz@plain:triz-(pairs|stems)\.pdb$'
expect "outputs, a sound program" pass own_name_outputs.sh "own_name_outputs.sh: 7 judged: 14 passed, 0 failed" OWN_OUT_CASES="$cases"
expect "outputs, an own file over the user's" fail own_name_outputs.sh "FAIL o-text@plain:vask-pairs.pdb rc=0 | vask-pairs.pdb holds 6 bytes" FAULT=overwrites OWN_OUT_CASES="$cases"
expect "outputs, the user's file listed" fail own_name_outputs.sh "FAIL o-text@list:vask-stems.pdb rc=0 | its listing of auxiliary files names vask-stems.pdb" FAULT=lists-user-file OWN_OUT_CASES="$cases"
expect "outputs, refusals alone" fail own_name_outputs.sh "no case wrote the user's file: nothing was judged" OWN_OUT_CASES='^o-text@plain:vask-pairs\.pdb$'
expect "outputs, an empty share" fail own_name_outputs.sh "the share holds no case" OWN_OUT_CASES='^no such case$'

# inputs under own names
cases='^(main|search-query)@(name|-|stdin|/dev/stdin|/dev/fd/5|link):(vask|search)-pairs\.pdb$'
expect "inputs, a sound program" pass own_name_inputs.sh "own_name_inputs.sh: 12 judged: 24 passed, 0 failed" OWN_IN_CASES="$cases"
expect "inputs, an input written over" fail own_name_inputs.sh "FAIL main@/dev/fd/5:vask-pairs.pdb rc=0 | status 0; the input vask-pairs.pdb was file " FAULT=writes-inputs OWN_IN_CASES="$cases"
must_show "inputs, an input written over" "belqo-vask search --query=- --target=1ehz.pdb --trx-file=trx.txt < search-pairs.pdb"
expect "inputs, nothing read" fail own_name_inputs.sh "no neutral run read its input: nothing was judged" FAULT=refuses OWN_IN_CASES="$cases"

# the standard descriptors: a sound program over every state of each
# descriptor, each fault on the cases that show it beside one that does not
cases='^(main|search)@'
expect "descriptors, a sound program" pass std_descriptors.sh "std_descriptors.sh: 100 judged: 114 passed, 0 failed" STD_CASES="$cases"
expect "descriptors, standard error read-only" fail std_descriptors.sh "FAIL search@file:2:read-only rc=1 | status 1 where 0 was due" FAULT=strict-stderr STD_CASES='^(main|search)@file:2:read-only$'
expect "descriptors, standard output opened anew" fail std_descriptors.sh "FAIL main@stdout:1:appending rc=0 | the line already on descriptor 1 is gone" FAULT=reopens STD_CASES='^main@stdout:1:(appending|writable)$'
expect "descriptors, a report to a closed stream" fail std_descriptors.sh "FAIL main@stdout:1:closed rc=0 | status 0 where 1 was due" FAULT=ignores-closed STD_CASES='^main@stdout:1:(closed|writable)$'
expect "descriptors, a reference refused" fail std_descriptors.sh "FAIL main@file:ref rc=1" FAULT=refuses STD_CASES='^main@file:0:closed$'
expect "descriptors, an empty share" fail std_descriptors.sh "the share holds no case" STD_CASES='^no such case$'

if [ "$failures" -gt 0 ]; then
  echo "$failures checks failed"
  exit 1
fi
echo "all checks passed"
