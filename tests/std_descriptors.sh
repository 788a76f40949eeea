#!/usr/bin/env bash
# The standard descriptors: a typical run of every command (the main
# command, fiber, triz, analyze, rebuild, mutate, search, project, task,
# composite) with its report in a file, on standard output (-o=-) and
# on standard error (-o=/dev/stderr), and each of the
# descriptors 0, 1 and 2 in turn closed (<&-), read-only (N<file),
# writable (N>file), appending (N>>file, after a line already there), a
# pipe (a process substitution) or a FIFO; the other two as usual
# (standard input on /dev/null, the streams in files).
#
# What the manual promises: a report sent to a stream that is closed or
# open for reading only is refused (status 1; on standard output with an
# "[e]" line on standard error, "[e] cannot write standard output" where
# it is closed) before the run
# writes or removes anything, its folder as it was; every other run ends
# 0 with nothing lost: the report whole where it went, and every stream
# that is written (the run log on standard error too) holding what the
# same run with its streams in files writes there (dates, run times and
# the run's folder masked; an appended stream after the line that was
# there). That run, one per command and report, must end 0, or the check
# fails. A status above 1, an internal error or a sanitizer report fails
# a case whatever it did.
#
#   tests/std_descriptors.sh EXE SOURCE_DIR
#
# Environment: JOBS (parallel runs, default nproc), RUN_TIMEOUT (seconds
# of processor time per run, default 60), STD_SHARE (runs one case in that
# many, default 1: all), STD_ROTATION (which: the cases (command c,
# variant v) with (c + v) % share == rotation % share, so that a share
# holds every command and every variant; default the first-parent commits
# of SOURCE_DIR's HEAD; printed, to run the share again), STD_ALWAYS (an
# extended regular expression: the cases that run whatever the share, the
# faults found so far by default; empty: none), STD_CASES (only the cases
# matching it; a case is COMMAND@REPORT:FD:KIND), STD_LIST=1 (the cases
# selected, nothing run), KEEP=1 (keep the scratch folder).
set -uo pipefail
shopt -s extglob
here=$(dirname "$(readlink -f "$0")")
. "$here/run_files.sh"
check_setup std_descriptors.sh STD "$@" || exit 2
always=${STD_ALWAYS-'^[a-z]+@file:2:read-only$'}
kit_inputs 1ehz.pdb 1a73-assembly-1.cif || exit 2
printf 'a file open for reading only\n' >"$scratch/read-only.txt"

# ---- the commands: "NAME|ARGS", @ the report -------------------------------
commands=(
  "main|-i=1ehz.pdb -o=@"
  "fiber|fiber --a-dna -o=@"
  "triz|triz -i=1a73-assembly-1.cif --auxfile -o=@"
  "analyze|analyze -i=1bna.pdb --rebuild -o=@"
  "rebuild|rebuild --par-file=steps.par --backbone=B -o=@"
  "mutate|mutate -i=1bna.pdb --entry=chain=B\\ name=DT\\ num=19\\ to=DC -o=@"
  "search|search --query=query.pdb --target=1ehz.pdb -o=@"
  "project|project -i=1ehz.pdb --id-name=c2 -o=@"
  "task|task -i=1ehz.pdb --seal-backbone -o=@"
  "composite|composite --circular-dna=60 -o=@"
)
kinds=(closed read-only writable appending pipe fifo)
declare -A report_arg=([file]=report.out [stdout]=- [stderr]=/dev/stderr)

# ---- the plan: "CASE\x1eARGS"; a case is CMD@REPORT:FD:KIND, a command's
# reference CMD@REPORT:ref -------------------------------------------------
plan=$scratch/plan.txt
c=0
for row in "${commands[@]}"; do
  IFS='|' read -r cmd args <<<"$row"
  for report in file stdout stderr; do
    printf '%s\x1e%s\n' "$cmd@$report:ref" "${args//@/${report_arg[$report]}}"
  done
  v=0
  for report in file stdout stderr; do
    for fd in 0 1 2; do
      for kind in "${kinds[@]}"; do
        name="$cmd@$report:$fd:$kind"
        v=$((v + 1))
        if [ -n "${STD_CASES:-}" ]; then
          [[ $name =~ $STD_CASES ]] || continue
        elif [ $(((c + v) % share)) -ne $((rotation % share)) ] && ! { [ -n "$always" ] && [[ $name =~ $always ]]; }; then
          continue
        fi
        printf '%s\x1e%s\n' "$name" "${args//@/${report_arg[$report]}}"
      done
    done
  done
  c=$((c + 1))
done >"$scratch/all.txt"
# the references of the commands and reports the cases take
awk -F'\x1e' '{ split($1, p, ":"); if (p[2] == "ref") ref[p[1]] = $0; else { if (!(p[1] in seen)) order[++m] = p[1]; seen[p[1]] = 1; cases[++k] = $0 } }
  END { for (j = 1; j <= m; j++) print ref[order[j]]; for (j = 1; j <= k; j++) print cases[j] }' "$scratch/all.txt" >"$plan"
cases=$(grep -vc $':ref\x1e' "$plan")
refs=$(grep -c $':ref\x1e' "$plan")
echo "$me: ${#commands[@]} commands x 3 reports x 3 descriptors x ${#kinds[@]} kinds; $cases cases and $refs reference runs (share $share, rotation $rotation; STD_ROTATION=$rotation STD_SHARE=$share runs this share again; always: ${always:-none})"
if [ "${STD_LIST:-0}" = 1 ]; then
  grep -v $':ref\x1e' "$plan" | cut -d$'\x1e' -f1
  exit 0
fi
empty_share "$cases" || exit 1

earlier='an earlier line'

# launch FD KIND O ARGS...: the run in this folder, descriptor FD of KIND,
# the others on /dev/null and O.1, O.2; what each written stream got in
# O.0, O.1, O.2
launch() {
  local fd=$1 kind=$2 o=$3 reader=""
  shift 3
  local -a r=('0</dev/null' '1>"$o.1"' '2>"$o.2"')
  case $kind in
    closed) r[fd]="$fd<&-" ;;
    read-only) r[fd]="$fd<\"\$scratch/read-only.txt\"" ;;
    writable) r[fd]="$fd>\"\$o.$fd\"" ;;
    appending) echo "$earlier" >"$o.$fd" && r[fd]="$fd>>\"\$o.$fd\"" ;;
    pipe)
      if [ "$fd" = 0 ]; then r[0]='0< <(echo "$earlier")'; else r[fd]="$fd> >(cat >\"\$o.$fd\")"; fi ;;
    fifo)
      mkfifo "$o.fifo" || return 2
      if [ "$fd" = 0 ]; then
        echo "$earlier" >"$o.fifo" &
      else
        cat "$o.fifo" >"$o.$fd" &
      fi
      reader=$!
      [ "$fd" = 0 ] && r[fd]="0<\"\$o.fifo\"" || r[fd]="$fd>\"\$o.fifo\"" ;;
    ref) ;;
  esac
  eval "run_limited_stdin \"\$limit\" \"\$exe\" \"\$@\" ${r[0]} ${r[1]} ${r[2]}"
  local rc=$?
  # the reader of a pipe or FIFO has all the run wrote
  [ -z "$reader" ] || wait "$reader"
  [ "$kind" != pipe ] || [ "$fd" = 0 ] || wait $! 2>/dev/null
  return $rc
}

# worker K: every JOBS-th case from the K-th on, each printing
# "ok|refused|FAIL CASE rc=N | detail | command"
worker() {
  local k=$1 n=0 c args cmd report fd kind d o ref rc verdict detail bad s got want
  local -a a
  while IFS=$'\x1e' read -r c args; do
    n=$((n + 1))
    [ $(((n - 1) % jobs)) -eq "$k" ] || continue
    cmd=${c%%@*} s=${c#*@}
    IFS=: read -r report fd kind <<<"$s"
    [ "$fd" != ref ] || kind=ref fd=1
    d=$scratch/runs/$c.d o=$scratch/runs/$c ref=$scratch/runs/$cmd@$report:ref
    eval "a=($args)"
    mkdir "$d" && copy_inputs "$scratch/in" "$d" "${a[@]}" || { echo "FAIL $c rc=- | no folder | -"; continue; }
    folder_state "$d" >"$o.before"
    (cd "$d" && launch "$fd" "$kind" "$o" "${a[@]}")
    rc=$?
    folder_state "$d" >"$o.after"
    verdict=ok detail=""
    # a report sent to a stream closed or open for reading only is refused
    want=0
    if [[ $kind == @(closed|read-only) ]] && [[ $report:$fd == @(stdout:1|stderr:2) ]]; then want=1; fi
    bad=$(broken_line "$o".[12])
    if [ -n "$bad" ]; then
      verdict=FAIL detail=$bad
    elif [ "$rc" -gt 1 ]; then
      verdict=FAIL detail="status $rc: $(tail -n 2 "$o.2" 2>/dev/null | tr '\n' ' ' | cut -c1-200)"
    elif [ "$rc" != "$want" ]; then
      verdict=FAIL detail="status $rc where $want was due: $(grep -a -m1 '^\[e\]' "$o.2" 2>/dev/null | cut -c1-200)"
    elif [ "$want" = 1 ]; then
      verdict=refused detail=$(first_refusal "$o.2" "$d" 2>/dev/null)
      # (closed: the manual's words; read-only: any "[e]" line, as for a
      # descriptor handed to the run)
      if [ "$fd" = 1 ] && ! grep -aq "^\[e\] $([ "$kind" = closed ] && echo 'cannot write standard output')" "$o.2"; then
        verdict=FAIL detail="refused without \"[e] $([ "$kind" = closed ] && echo 'cannot write standard output')\": ${detail:-no \"[e]\" line}"
      elif ! cmp -s "$o.before" "$o.after"; then
        verdict=FAIL detail="refused after a change: $(diff "$o.before" "$o.after" | sed -n 's/^[<>] //p' | cut -d' ' -f1 | sort -u | head -4 | tr '\n' ' ')"
      fi
    elif [ "$kind" != ref ]; then
      # each stream written, and the report file, as the reference has them
      # (dates, run times and the folders masked)
      for s in report 1 2; do
        [ "$s" != "$fd" ] || [[ $kind != @(closed|read-only) ]] || continue
        got=$o.$s want=$ref.$s
        [ "$s" != report ] || got=$d/report.out want=$ref.d/report.out
        if [ "$kind:$s" = "appending:$fd" ]; then
          [ "$(head -n 1 "$got")" = "$earlier" ] || verdict=FAIL detail+="the line already on descriptor $s is gone; "
          tail -n +2 "$got" >"$o.appended" && got=$o.appended
        fi
        bad=$(masked_differs "$got" "$d" "$want" "$ref.d" "$o")
        [ -z "$bad" ] || verdict=FAIL detail+="$([ "$s" = report ] && echo 'the report file' || echo "descriptor $s") holds $bad, against the run with its streams in files; "
      done
    fi
    echo "$verdict $c rc=$rc | ${detail:0:400} | in a folder holding tests/data's inputs: belqo-vask $args, descriptor $fd $kind"
  done <"$plan"
}

# the references first (each case compares with its command's)
start=$SECONDS
grep $':ref\x1e' "$plan" >"$scratch/refs.txt"
grep -v $':ref\x1e' "$plan" >"$scratch/cases.txt"
plan=$scratch/refs.txt run_workers ref-results
plan=$scratch/cases.txt run_workers results
results=$scratch/results.txt
runs=$(grep -cE '^(ok|refused|FAIL) ' "$results")
fails=$(grep -c '^FAIL ' "$results")
rfails=$(grep -c "^FAIL " "$scratch/ref-results.txt")
echo "$me: $runs cases and $refs reference runs in $((SECONDS - start))s on $jobs jobs: $(grep -c '^ok ' "$results") ended 0 with nothing lost, $(grep -c '^refused ' "$results") refused, $fails failed; $rfails reference runs failed"
awk '{ split($2, c, "[@:]"); k = c[3] ":" c[4]; n[k]++; if ($1 == "FAIL") f[k]++ }
  END { for (k in n) printf "  descriptor %s: %d cases, %d failed\n", k, n[k], f[k] }' "$results" | LC_ALL=C sort
if [ $((fails + rfails)) -gt 0 ]; then
  echo "failures (STD_CASES='^CASE\$' tests/$me EXE SOURCE_DIR runs one again):"
  grep -h '^FAIL ' "$scratch/ref-results.txt" "$results" | sort | sed 's/^/  /'
fi
end_verdict "$((runs + $(grep -cE '^(ok|FAIL) ' "$scratch/ref-results.txt")))" "$((cases + refs))" "$(grep -c '^ok ' "$results")" "no case ended 0" "$fails" "$rfails"
