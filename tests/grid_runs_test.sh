#!/usr/bin/env bash
# tests/grid_runs.sh and tests/sequence_runs.sh, on stand-in programs: each
# passes a sound one, and fails on what a broken run shows (an internal
# error, a signal, a file outside the program's names, a report listing a
# file the run did not write or leaving out one it wrote, an auxiliary file
# under --auxfile=no, a refusal where the manual refuses nothing, a file the
# manual names for the option not made; a second run that
# leaves the first's files under its own names, or ends otherwise after
# the first) and on a share that holds nothing.
#
# Usage: tests/grid_runs_test.sh SOURCE_DIR
set -u
src=$(cd "${1:-$(dirname "$0")/..}" && pwd)
. "$(dirname "$(readlink -f "$0")")/run_files.sh"
scratch_dir work
trap 'rm -rf "$work"' EXIT
failures=0

# stand_in NAME BODY: a program that writes its -o (but under
# --cleanup), then runs BODY (with args, out and input set)
stand_in() {
  cat >"$work/$1" <<EOF
#!/bin/bash
args=" \$* " out="" input=""
for a; do case \$a in -o=*) out=\${a#-o=} ;; -i=*) input=\${a#-i=} ;; esac; done
[ -z "\$out" ] || [[ \$args == *" --cleanup "* ]] || echo "a report" >"\${out#one:}"
$2
exit 0
EOF
  chmod +x "$work/$1"
}
# the main command's runs make the files the manual names for their options
# (tests/grid_options.py), and list them, where the shape writes any
python3 "$src/tests/grid_options.py" "$src" >"$work/named.tsv" || { echo "FAIL: no options of the grid"; exit 1; }
makes_named='[[ $1 == -i=* ]] && [[ $args != *" --auxfile=no "* && $args != *" --nmr "* ]] && [ -n "$out" ] &&
  awk -F"\t" -v a="$args" '"'"'$3 != "" && substr(a, length(a) - length($2) - 1) == " " $2 " " { print $3 }'"'"' "'"$work/named.tsv"'" |
  tr " " "\n" | sed "s/^-/vask-/" | sort -u >named.list &&
  if [ -s named.list ]; then
    while read -r f; do echo x >"$f"; done <named.list
    { echo "List of $(wc -l <named.list) additional files"; awk "{ print \"   \" NR \" \" \$0 \" -- a file\" }" named.list; } >>"${out#one:}"
  fi; rm -f named.list'
stand_in sound "$makes_named"
# makes them but for one
stand_in one-short "$makes_named; [ ! -f vask-Uturns.pdb ] || { rm vask-Uturns.pdb; sed -i '/ vask-Uturns.pdb /d' \"\${out#one:}\"; }"
# refuses a run the manual does not refuse
stand_in refuses '[[ $args != *" --water "* ]] || { echo "[e] cannot make the water files" >&2; exit 1; }'
stand_in internal 'echo "[e] internal error: vask-x.pdb is opened for writing without having been claimed" >&2; exit 1'
stand_in segv 'kill -SEGV $$'
stand_in stray "$makes_named"'; echo x >stray.txt'
stand_in lists "$makes_named"'; printf "List of 1 additional files\n   1 vask-stems.pdb -- stems\n" >>"$out"'
stand_in unlisted "$makes_named"'; echo x >vask-stems.pdb'
# writes and lists its stems whatever --auxfile says
stand_in aux-always "$makes_named"'; echo x >vask-stems.pdb; printf "List of 1 additional files\n   1 vask-stems.pdb -- stems\n" >>"$out"'
# analyze's parameter files for a structure with pairs, none for another
stand_in leftover '[[ $args != *" analyze "* || $input != *1bna* ]] || echo x >vask-dsStepPars.txt'
# refuses where an earlier run's file lies
stand_in history 'if ls vask-* >/dev/null 2>&1; then echo "[e] cannot replace vask-x" >&2; exit 1; fi; echo x >vask-pairs.txt'

# check WHAT EXPECTED SCRIPT [ENV...] -- EXE: runs the check; EXPECTED is
# pass or fail (status 1), and out holds its output
check() {
  local what=$1 expected=$2 script=$3 got rc
  shift 3
  local -a env_args=()
  while [ "$1" != -- ]; do env_args+=("$1"); shift; done
  shift
  env JOBS=2 RUN_TIMEOUT=10 GRID_ROTATION=0 SEQ_ROTATION=0 "${env_args[@]}" \
    bash "$src/tests/$script" "$1" "$src" >"$work/out" 2>&1
  rc=$?
  case $rc in 0) got=pass ;; 1) got=fail ;; *) got="error $rc" ;; esac
  if [ "$got" != "$expected" ]; then
    echo "FAIL: $what: the check ended '$got' (status $rc) where '$expected' was due"
    sed 's/^/    /' "$work/out"
    failures=$((failures + 1))
  fi
}
must_show() {
  grep -qE -- "$2" "$work/out" || { echo "FAIL: $1: the output lacks /$2/"; sed 's/^/    /' "$work/out"; failures=$((failures + 1)); }
}

# the grid: a share holds every option and every shape (its listing says
# so), and a sound program passes the main command's shapes and a
# sub-command's, with options whose files it makes and one that makes none
check "grid, a share" pass grid_runs.sh GRID_SHARE=20 GRID_LIST=1 -- "$work/sound"
must_show "grid, a share" "^grid_runs.sh: [0-9]+ options x [0-9]+ shapes; [0-9]+ cells \(share 20, "
if grep -q 'the share lacks' "$work/out"; then
  echo "FAIL: a share of the grid lacks an option or a shape:"; sed 's/^/    /' "$work/out"; failures=$((failures + 1))
fi
check "grid, a sound program" pass grid_runs.sh \
  GRID_CASES='^(u-turn|g4=tetrad,heli,stem,stack,list,curves,pymol|debug)@(plain|auxfile=no|cleanup=no|list|nmr|analyze|triz-aux|one-shot:--bonds-file\+nmr)$' \
  -- "$work/sound"
must_show "grid, a sound program" "^grid_runs.sh: 24 runs in .*: 0 failed"
grid_fault() {
  check "grid, $1" fail grid_runs.sh GRID_CASES="$2" -- "$work/$1"
  must_show "grid, $1" "$3"
}
grid_fault internal '^debug@plain$' "^  FAIL debug@plain rc=1 \| \[e\] internal error: .* \| .*belqo-vask -i=1ehz.pdb -o=out.txt --debug$"
grid_fault segv '^metal@nmr$' "^  FAIL metal@nmr rc=139 \| status 139"
grid_fault stray '^water@plain$' "made stray.txt, which no option names and the table does not hold"
grid_fault lists '^water@plain$' "lists vask-stems.pdb, which it did not write"
grid_fault unlisted '^water@plain$' "made vask-stems.pdb, which its report does not list"
grid_fault aux-always '^water@(plain|auxfile=no)$' "made vask-stems.pdb, though the shape auxfile=no writes no auxiliary file"
must_show "grid, aux-always" "^grid_runs.sh: 2 runs .*: 1 failed"
grid_fault refuses '^water@(plain|list)$' "^  FAIL water@list rc=1 \| refused where the manual refuses no such run: \[e\] cannot make the water files \|"
must_show "grid, refuses" "^grid_runs.sh: 2 runs .*: 2 failed, 2 refused"
grid_fault one-short '^u-turn@(plain|cleanup=no|auxfile=no|list)$' "^  FAIL u-turn@plain rc=0 \| the manual names vask-Uturns.pdb for u-turn, which the run did not make"
must_show "grid, one-short" "^  FAIL u-turn@cleanup=no rc=0 \\| the manual names vask-Uturns.pdb for u-turn, which the run did not make"
must_show "grid, one-short" "^grid_runs.sh: 4 runs .*: 2 failed"
check "grid, an empty share" fail grid_runs.sh GRID_CASES='^no such cell$' -- "$work/sound"
must_show "grid, an empty share" "the share holds no cell"

# sequences
check "sequences, a sound program" pass sequence_runs.sh SEQ_SHARE=40 SEQ_FIRSTS=1 -- "$work/sound"
must_show "sequences, a sound program" "^sequence_runs.sh: [0-9]+ pairs in .*: 0 failed"
check "sequences, a leftover" fail sequence_runs.sh SEQ_CASES='^analyze@1bna.pdb>analyze@1crn.pdb$' -- "$work/leftover"
must_show "sequences, a leftover" "FAIL analyze@1bna.pdb>analyze@1crn.pdb \| leaves vask-dsStepPars.txt of the first's"
check "sequences, a run that ends otherwise" fail sequence_runs.sh SEQ_CASES='^analyze@1bna.pdb>analyze@1crn.pdb$' -- "$work/history"
must_show "sequences, a run that ends otherwise" "ends 1 after the first, 0 alone; says '\[e\] cannot replace vask-x' after the first"
check "sequences, an empty share" fail sequence_runs.sh SEQ_CASES='^no such pair$' SEQ_ALWAYS= -- "$work/sound"
must_show "sequences, an empty share" "the share holds no pair"

if [ "$failures" -gt 0 ]; then
  echo "$failures checks failed"
  exit 1
fi
echo "all checks passed"
