# How a run of the program ended and how it is told, for the checks that
# start it thousands of times (tests/option_pairs.sh,
# tests/option_cross_pairs.sh). Sourced; sets nothing until called.

# run_verdict OUT ERR RC LIMIT: sets verdict (ok or FAIL) and detail. A run
# fails on a status above 1 (SIGXCPU: over its LIMIT seconds of processor
# time; SIGKILL: the wall-clock backstop of ten times that, for a run that
# waits) and, whatever its status, on an output line holding "internal
# error", an uncaught exception or a sanitizer report; a refusal (status 1)
# is an answer, its first "[e]" line the detail.
run_verdict() {
  local out=$1 err=$2 rc=$3 limit=$4 f l refusal=""
  verdict=ok detail=""
  for f in "$out" "$err"; do
    while IFS= read -r l; do
      # (a sanitizer that cannot run, LeakSanitizer without ptrace, ends
      # with status 1 as a refusal does: its runs would check nothing)
      if [[ $l =~ internal\ error|ERROR:\ [A-Za-z]+Sanitizer|Sanitizer\ has\ encountered\ a\ fatal\ error|runtime\ error:|Uncaught\ exception|terminate\ called|what\(\): ]]; then
        verdict=FAIL detail+="${l:0:160} "
      elif [ "$rc" -eq 1 ] && [ -z "$refusal" ] && [[ $l == "[e] "* ]]; then
        refusal=${l:0:160}
      fi
    done <"$f"
  done
  if [ "$verdict" = ok ] && [ "$rc" -gt 1 ]; then
    verdict=FAIL
    case $rc in
      152) detail="status $rc: over its processor time ($limit s): " ;;
      137) detail="status $rc: killed (after $((limit * 10)) s of wall-clock time, waiting?): " ;;
      *) detail="status $rc: " ;;
    esac
    detail+=$(tail -n 2 "$err" | tr '\n' ' ')
  fi
  [ "$verdict" != ok ] || detail=$refusal
}

# run_line VERDICT_HEAD ARGS...: the run's line of the results, "VERDICT_HEAD
# | detail | command", the command as it runs in a folder holding the
# inputs (their folder, in, taken out of its arguments)
run_line() {
  local head=$1 shown
  shift
  printf -v shown '%q ' "$@"
  shown=${shown//"$in/"/}
  echo "$head | ${detail:0:400} | belqo-vask ${shown% }"
}

# render_stand_ins BIN: PyMOL and the image tools as stand-ins in BIN that
# do nothing, first on the PATH, so that a run with "run" or "open" stops at
# its missing image at once (the renders are the command sweep's)
render_stand_ins() {
  local t
  for t in pymol convert display open xdg-open; do printf '#!/bin/sh\nexit 0\n' >"$1/$t" && chmod +x "$1/$t"; done
  export PATH="$1:$PATH"
}
