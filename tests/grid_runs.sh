#!/usr/bin/env bash
# The grid: each output option an own file hangs on, in each shape a run
# takes. The options (tests/grid_options.py): those below, the main
# command's options the manual's table of auxiliary files and its optional
# sections of the report name, each with the files the manual names for
# it, and, for each row of the own names' predicates (kOptionRows), an
# option that sets what it reads where none of those does. The shapes: the main command
# plainly, with --auxfile=no, with --cleanup=no, a list (--ilist, two
# structures), --nmr on an ensemble; each one-shot task of the main command
# alone and with --nmr on the ensemble; each sub-command run that reads a
# structure (the command sweep's runs, tests/sweep_commands.sh
# --list-runs, of a tRNA, an ensemble's own and those of composite's
# template), each with the runs
# whose -o it reads made first. All inputs come from tests/data; each run
# in a fresh folder.
#
# A run fails the check when it ends with a status above 1 (a signal, over
# its processor time), or its output holds "internal error", an uncaught
# exception or a sanitizer report; and by the files it made in its folder:
# each is a file an option names (the report, a log, a user's output) or a
# name of the program's own table (src/files/own_names.hpp, under the
# run's prefix or its command's; the composite's tidy-/ref- copies of its
# template); --auxfile=no, a list and an ensemble make no auxiliary file
# of the report's listed kind (but the pair and nucleotide lists, which
# their predicates write whatever the auxiliary files); a report or JSON
# that lists auxiliary files lists only files the run made; and a run of the main command that ends 0 with its report
# in its folder lists each file it made of the table's listed kind; a run
# of the main command plainly or with --cleanup=no that ends 0 makes each
# file the manual names for its option (on a structure with the feature,
# feature_structure below); a refusal (status 1) passes only where the
# manual refuses the run (grid_refusals below). What a
# run's sealed plan named cannot be seen from outside: a planned file the
# run had nothing for, or one written where the plan did not name it under
# a name the report lists anyway, passes.
#
#   tests/grid_runs.sh EXE SOURCE_DIR
#
# Environment: JOBS (parallel runs, default nproc), RUN_TIMEOUT (seconds of
# processor time per run, default 120), GRID_SHARE (runs one cell in
# GRID_SHARE, default 1: all), GRID_ROTATION (which: the cells (option i,
# shape j) with (i + j) % GRID_SHARE == GRID_ROTATION % GRID_SHARE, so
# that each share holds every option and every shape while there are at
# least GRID_SHARE of each; default the first-parent commits of
# SOURCE_DIR's HEAD; printed, to run the share again), GRID_CASES (an
# extended regular expression: only the cells whose names match,
# whatever the share; a cell is OPTION@SHAPE), GRID_LIST=1 (the cells
# selected, nothing run), KEEP=1 (keep the scratch folder).
set -uo pipefail
shopt -s extglob
usage='usage: grid_runs.sh EXE SOURCE_DIR'
exe=$(readlink -f "${1:?$usage}")
src=$(readlink -f "${2:?$usage}")
here=$(dirname "$(readlink -f "$0")")
jobs=${JOBS:-$(nproc)}
limit=${RUN_TIMEOUT:-120}
share=${GRID_SHARE:-1}
[ -x "$exe" ] || { echo "grid_runs.sh: no executable $exe" >&2; exit 2; }
[[ $share =~ ^[1-9][0-9]*$ ]] || { echo "grid_runs.sh: GRID_SHARE is not a positive number" >&2; exit 2; }
. "$here/run_files.sh"
rotation=${GRID_ROTATION:-$(default_rotation "$src")}
[[ $rotation =~ ^[0-9]+$ ]] || { echo "grid_runs.sh: GRID_ROTATION is not a number" >&2; exit 2; }
data=$src/tests/data
for f in 1ehz.pdb 1bna.pdb 2koc.pdb 1a73-assembly-1.cif 1i34-assembly1.cif; do
  [ -f "$data/$f" ] || { echo "grid_runs.sh: no $data/$f" >&2; exit 2; }
done
load_own_names "$src/src/files/own_names.hpp" || exit 2
# the listed files a run writes whatever the auxiliary files (the own
# names' predicates that ask nothing of them: the pair and nucleotide lists)
declare -A aux_free=()
while read -r n; do aux_free[$n]=1; done < <(python3 -c '
import re, sys
m = re.search(r"kOptionRows\[\] = \{(.*?)\n\};", open(sys.argv[1]).read(), re.S)
for name, body in re.findall(r"\{\"([^\"]+)\",(.*?)\}\},?\n", m.group(1) + "\n", re.S):
    if "aux" not in body:
        print(name)' "$src/src/driver/aux_files.cpp")

scratch_dir scratch "" vask-grid
[ "${KEEP:-0}" = 1 ] || trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/in" "$scratch/runs" "$scratch/bin"
cp "$data/1ehz.pdb" "$data/1bna.pdb" "$data/2koc.pdb" "$data/1a73-assembly-1.cif" "$data/1i34-assembly1.cif" "$scratch/in/" || exit 2
printf '1ehz.pdb\n1bna.pdb\n' >"$scratch/in/list.txt"

# ---- the options ------------------------------------------------------------
mapfile -t options < <(python3 "$here/grid_options.py" "$src" --pair-list '--experimental --ss-par=write' \
  '--experimental --ss-par=append' --metal --water --simple-junction --stack-ens --more=2 --debug)
[ ${#options[@]} -gt 0 ] || { echo "grid_runs.sh: no option for the grid" >&2; exit 2; }
# The files the manual names for an option are made where the shape writes
# auxiliary files (the main command plainly, and with --cleanup=no), on a
# structure with the feature: the main command's shapes of the options
# below read theirs, the others 1ehz (a tRNA with metals, waters, U-turns,
# UA-loops, pair networks, stacked multiplets, junctions, G-A pairs).
declare -A feature_structure=(
  # a DNA quadruplex: G-tetrads in G4 helices, cyclic tetrads
  [--g4=list,curves,pymol]=1i34-assembly1.cif
  [--g4=tetrad,heli,stem,stack,list,curves,pymol]=1i34-assembly1.cif
  [--experimental]=1i34-assembly1.cif
)
# The runs the manual refuses, "CELL | REFUSAL | the manual's words" (CELL an
# extended regular expression, REFUSAL the start of the "[e]" line): a run
# refused otherwise (status 1) fails its cell. (An ensemble's one-shot task
# or nucleotide list is no refusal: "the ensemble is analysed as ever and
# leaves it out, with a warning".)
grid_refusals=(
  'cartoon-block@.* | [e] PyMOL script must end with the .pml extension | the report'"'"'s name is the script'"'"'s: one that does not end in `.pml` ... is refused before anything is written'
)
# the files the manual names that no shape of the grid makes, and why
declare -A file_unjudged=(
  [check_config.dat]="the tokens of a view file: a run that reads one"
)

# ---- the shapes: "NAME\x1eSETUP\x1eARGS", the arguments quoted for the
# shell, SETUP the runs made first (separated by \x1f) ------------------------
shapes=$scratch/shapes.txt
# sweep_runs INPUT: the command sweep's runs of INPUT, "case|label|args",
# the inputs named as in the run's folder
sweep_runs() {
  (cd "$scratch" && SWEEP_SHARE=1 SWEEP_BIND="$scratch/in/1a73-assembly-1.cif" \
    "$src/tests/sweep_commands.sh" --list-runs "$1" 0) | sed "s#$scratch/in/##g"
}
{
  printf '%s\x1e\x1e%s\n' plain '-i=1ehz.pdb -o=out.txt' auxfile=no '-i=1ehz.pdb -o=out.txt --auxfile=no' \
    cleanup=no '-i=1ehz.pdb -o=out.txt --cleanup=no' list '--ilist=list.txt -o=out.txt' \
    nmr '-i=2koc.pdb --nmr -o=out.txt'
  declare -A out_of=() label_seen=()
  for input in 1ehz.pdb 2koc.pdb -; do
    arg=$input
    [ "$input" = - ] || arg=$scratch/in/$input
    while IFS='|' read -r c label args; do
      [ -n "$label" ] || continue
      # the runs whose -o a later one reads
      for x in $args; do [[ $x != -o=* ]] || out_of[${x#-o=}]=$args; done
      setup=""
      for o in "${!out_of[@]}"; do
        [ "${out_of[$o]}" = "$args" ] || [[ " $args " != *[=\ ]"$o"[\ ,]* ]] || setup+=${out_of[$o]}$'\x1f'
      done
      case $label in
        one-shot:*)
          if [ "$input" = 1ehz.pdb ]; then
            printf '%s\x1e%s\x1e%s\n' "$label" "${setup%$'\x1f'}" "$args"
          elif [ "$input" = 2koc.pdb ]; then
            printf '%s\x1e%s\x1e%s\n' "$label+nmr" "${setup%$'\x1f'}" "$args --nmr"
          fi ;;
        *)
          # a sub-command's run that reads a structure
          read -r first _ <<<"$args"
          case $first in triz | analyze | mutate | search | project | composite | task) ;; *) continue ;; esac
          [[ $args == *1ehz.pdb* || $args == *1a73-assembly-1.cif* || $args == *2koc.pdb* ]] || continue
          # the ensemble's own runs (triz and task on its models), not its
          # runs of every structure again
          [ "$input" != 2koc.pdb ] || [ -z "${label_seen[$label]+x}" ] || continue
          label_seen[$label]=1
          printf '%s\x1e%s\x1e%s\n' "$label" "${setup%$'\x1f'}" "$args" ;;
      esac
    done < <(sweep_runs "$arg")
  done
} | awk -F'\x1e' -v OFS='\x1e' '{ k = $1; if (seen[k]++) $1 = k "#" seen[k]; print }' >"$shapes"
mapfile -t shape_lines <"$shapes"
[ ${#shape_lines[@]} -gt 5 ] || { echo "grid_runs.sh: the command sweep lists no run (tests/sweep_commands.sh --list-runs)" >&2; exit 2; }

# ---- the plan: the cells of this share -------------------------------------
plan=$scratch/plan.txt
for ((i = 0; i < ${#options[@]}; i++)); do
  IFS=$'\t' read -r oname oargs ofiles <<<"${options[i]}"
  for ((j = 0; j < ${#shape_lines[@]}; j++)); do
    IFS=$'\x1e' read -r sname setup sargs <<<"${shape_lines[j]}"
    cell="$oname@$sname"
    if [ -n "${GRID_CASES:-}" ]; then
      [[ $cell =~ $GRID_CASES ]] || continue
    elif [ $(((i + j) % share)) -ne $((rotation % share)) ]; then
      continue
    fi
    want=""
    case $sname in
      plain | auxfile=no | cleanup=no)
        [ -z "${feature_structure[$oargs]+x}" ] || sargs=${sargs/-i=1ehz.pdb/-i=${feature_structure[$oargs]}}
        if [ "$sname" != auxfile=no ]; then
          for f in $ofiles; do [ -n "${file_unjudged[$f]+x}" ] || want+="$f "; done
        fi ;;
    esac
    printf '%s\x1e%s\x1e%s %s\x1e%s\n' "$cell" "$setup" "$sargs" "$oargs" "${want% }"
  done
done >"$plan"
cells=$(wc -l <"$plan")
echo "grid_runs.sh: ${#options[@]} options x ${#shape_lines[@]} shapes; $cells cells (share $share, rotation $rotation; GRID_ROTATION=$rotation GRID_SHARE=$share runs this share again)"
echo "options: $(printf '%s\n' "${options[@]}" | cut -f2 | paste -sd' ' -)"
echo "files the manual names, wanted in the shapes plain and cleanup=no: $(printf '%s\n' "${options[@]}" |
  awk -F'\t' '$3 != "" { n++; f += split($3, a, " ") } END { printf "%d of %d options, %d files", n, NR, f }')$(
  for f in "${!file_unjudged[@]}"; do printf '; %s not judged (%s)' "$f" "${file_unjudged[$f]}"; done)"
# the share holds every option and every shape (while there are as many
# of each as shares)
if [ -z "${GRID_CASES:-}" ]; then
  missing=$(cut -d$'\x1e' -f1 "$plan" | awk -F@ -v opts="$(printf '%s\n' "${options[@]}" | cut -f1)" -v shapes="$(cut -d$'\x1e' -f1 "$shapes")" '
    { o[$1] = 1; s[substr($0, length($1) + 2)] = 1 }
    END { n = split(opts, a, "\n"); for (i = 1; i <= n; i++) if (!(a[i] in o)) printf "option %s ", a[i]
          n = split(shapes, b, "\n"); for (i = 1; i <= n; i++) if (!(b[i] in s)) printf "shape %s ", b[i] }')
  [ -z "$missing" ] || echo "grid_runs.sh: note: fewer options or shapes than GRID_SHARE: the share lacks $missing"
fi

if [ "${GRID_LIST:-0}" = 1 ]; then
  cut -d$'\x1e' -f1 "$plan"
  exit 0
fi
if [ "$cells" -eq 0 ]; then
  echo "grid_runs.sh: the share holds no cell" >&2
  exit 1
fi
# PyMOL, Jmol and the image tools: stand-ins that do nothing (the renders
# are the command sweep's)
for t in pymol convert display open xdg-open; do printf '#!/bin/sh\nexit 0\n' >"$scratch/bin/$t"; chmod +x "$scratch/bin/$t"; done
export PATH="$scratch/bin:$PATH" HOME=$scratch TMPDIR=$scratch

# check_files DIR STAMP OUT ERR RC SHAPE ARGS...: the faults of the files a
# run made in DIR (those newer than STAMP), one a line
check_files() {
  local dir=$1 stamp=$2 out=$3 err=$4 rc=$5 shape=$6 f base kind v s
  shift 6
  local -a args=("$@") made=() listed=() prefixes=(vask)
  local -A is_made=() in_listing=()
  local -a user=()
  local cmd=main
  case ${args[0]} in analyze | rebuild | mutate | fiber | composite | triz | search | project | task) cmd=${args[0]} ;; esac
  prefixes+=("$cmd")
  for v in "${args[@]}"; do
    case $v in
      --prefix=*) prefixes=("${v#--prefix=}" "$cmd") ;;
      *=?*) v=${v#*=} && user+=("${v#one:}") ;;
    esac
  done
  mapfile -t made < <(cd "$dir" && find . -newer "$stamp" ! -type d | sed 's#^\./##' | sort)
  for f in "${made[@]}"; do is_made[$f]=1; done
  mapfile -t listed < <(listed_names "$out" "$err" "${made[@]/#/$dir/}")
  for f in "${listed[@]}"; do
    in_listing[$f]=1
    [ -n "${is_made[$f]+x}" ] || echo "lists $f, which it did not write"
  done
  for f in "${made[@]}"; do
    # a file an option names, or a list run's report under its name
    # (<output><base name>.<extension>)
    for v in "${user[@]}"; do [[ $f != "$v"* ]] || continue 2; done
    base=${f##*/}
    kind=$(own_kind_of "$f" "${prefixes[@]}")
    if [ -z "$kind" ]; then
      [[ $cmd == composite && ( $base == tidy-* || $base == ref-* ) ]] && continue
      echo "made $f, which no option names and the table does not hold"
      continue
    fi
    # --auxfile=no writes no auxiliary file, nor does a list or an ensemble
    s=${f#*-}
    [[ $s != *.cif ]] || s=${s%.cif}.pdb
    if [ "$kind" = listed ] && [ -z "${aux_free[$s]+x}" ] && [[ $shape == @(auxfile=no|list|nmr) ]]; then
      echo "made $f, though the shape $shape writes no auxiliary file"
    elif [ "$kind" = listed ] && [ -z "${in_listing[$f]+x}" ] && [ "$cmd" = main ] && [ "$rc" = 0 ] &&
      [ -n "${is_made[out.txt]+x}" ] && [[ " ${args[*]} " != *" --json"* ]] &&
      [[ $shape != @(auxfile=no|list|nmr|*+nmr) ]]; then
      # (those shapes' reports list no file: the lists an option names are
      # still written there, each of one structure, the last model's in an
      # ensemble)
      echo "made $f, which its report does not list"
    fi
  done
}

# One worker: every JOBS-th cell from the K-th on, each printing
# "ok|FAIL CELL rc=N | detail | command".
worker() {
  local k=$1 n=0 cell setup args want rc verdict detail shown d s bad f
  local -a a setups
  while IFS=$'\x1e' read -r cell setup args want; do
    n=$((n + 1))
    [ $(((n - 1) % jobs)) -eq "$k" ] || continue
    d=$scratch/runs/$n
    mkdir "$d" && cp "$scratch/in"/* "$d/" || return 1
    cd "$d" || return 1
    IFS=$'\x1f' read -ra setups <<<"$setup"
    for s in "${setups[@]}"; do
      eval "a=($s)"
      run_limited "$limit" "$exe" "${a[@]}" >/dev/null 2>&1
    done
    touch "$scratch/runs/$n.stamp"
    eval "a=($args)"
    run_limited "$limit" "$exe" "${a[@]}" >"$scratch/runs/$n.out" 2>"$scratch/runs/$n.err"
    rc=$?
    cd "$scratch" || return 1
    verdict=ok detail=""
    bad=$(broken_line "runs/$n.out" "runs/$n.err")
    if [ -n "$bad" ]; then
      verdict=FAIL detail=$bad
    elif [ "$rc" -gt 1 ]; then
      verdict=FAIL detail="status $rc: $(tail -n 2 "runs/$n.err" | tr '\n' ' ' | cut -c1-200)"
    else
      bad=$(check_files "$d" "$scratch/runs/$n.stamp" "runs/$n.out" "runs/$n.err" "$rc" "${cell#*@}" "${a[@]}" | paste -sd';' -)
      # the files the manual names for the option
      if [ "$rc" = 0 ]; then
        for f in $want; do
          [[ $f != -* ]] || f=vask$f
          [ -f "$d/$f" ] || bad+="${bad:+;}the manual names $f for ${cell%@*}, which the run did not make"
        done
      fi
      [ -z "$bad" ] || verdict=FAIL detail=$bad
    fi
    if [ "$verdict" = ok ] && [ "$rc" -eq 1 ]; then
      detail=$(first_refusal "runs/$n.err" "$d")
      refusal_foreseen "$cell" "$detail" "${grid_refusals[@]}" || verdict=FAIL detail="refused where the manual refuses no such run: ${detail:-no \"[e]\" line}"
    fi
    shown=""
    for s in "${setups[@]}"; do shown+="belqo-vask $s; "; done
    echo "$verdict $cell rc=$rc | ${detail:0:600} | in a folder holding tests/data's inputs: ${shown}belqo-vask $args"
    rm -rf "$d" "runs/$n.out" "runs/$n.err" "runs/$n.stamp"
  done <"$plan"
}

start=$SECONDS
for ((k = 0; k < jobs; k++)); do worker "$k" >"$scratch/results.$k" & done
wait
cat "$scratch"/results.* >"$scratch/results.txt"
results=$scratch/results.txt
runs=$(grep -cE '^(ok|FAIL) ' "$results")
fails=$(grep -c '^FAIL ' "$results")
echo "grid_runs.sh: $runs runs in $((SECONDS - start))s on $jobs jobs: $fails failed, $(grep -c ' rc=1 |' "$results") refused (status 1)"
# the shapes and options run, and those with failures
awk '{ split($2, c, "@"); s[c[2]]++; o[c[1]]++; if ($1 == "FAIL") { fs[c[2]]++; fo[c[1]]++ } }
  END { for (k in s) ns++; for (k in o) no++; for (k in fs) nfs++; for (k in fo) nfo++
        printf "  %d shapes and %d options run; failed in %d shapes and %d options\n", ns, no, nfs, nfo }' "$results"
if [ "$fails" -gt 0 ]; then
  echo "failures (GRID_CASES='^CELL\$' tests/grid_runs.sh EXE SOURCE_DIR runs one again):"
  grep '^FAIL ' "$results" | sort | sed 's/^/  /'
fi
if [ "$runs" -ne "$cells" ]; then
  echo "grid_runs.sh: $runs of $cells runs reported: the results are incomplete" >&2
  exit 1
fi
if [ "$runs" -eq 0 ]; then
  echo "grid_runs.sh: no run" >&2
  exit 1
fi
[ "$fails" -eq 0 ] && echo "grid_runs.sh: passed" || { echo "grid_runs.sh: $fails of $runs runs failed"; exit 1; }
