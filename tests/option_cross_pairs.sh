#!/usr/bin/env bash
# Runs every two options of a command together, the options as the README
# and the manual show them (tests/doc_options.sh, as the documents' check
# reads them), each with one typical value (the table below, or a word of
# the manual's table "| option | words |"), for every command: where the
# command reads structures, on one model (the main command: a tRNA), an
# ensemble with --nmr and a list of two small structures (the main
# command's --ilist, search's --target-list), copies of tests/data in a
# fresh folder per run. A run fails the check when it ends with a status
# above 1 (a signal, an abort, over its processor time) or its output
# holds "internal error", an uncaught exception or a sanitizer report; a
# refusal (status 1) is an answer. There are thousands of pairs: a run of
# the check takes share PAIRS_ROTATION mod PAIRS_SHARE of each command's
# pairs (a command with fewer pairs than shares runs them all), so that
# PAIRS_SHARE successive rotations run every pair. It prints its share, the
# pairs planned in all and run now, its runs and failures, a command line
# for each failure and a closing line; it fails when a run reported nothing
# (a worker lost) or the share holds no run.
#
#   tests/option_cross_pairs.sh EXE SOURCE_DIR
#
# Environment: JOBS (parallel runs, default nproc), PAIRS_SHARE (default 1),
# PAIRS_ROTATION (default 0), RUN_TIMEOUT (seconds of processor time per
# run, default 60).
set -uo pipefail
usage="usage: option_cross_pairs.sh EXE SOURCE_DIR"
exe=$(readlink -f "${1:?$usage}")
src=$(readlink -f "${2:?$usage}")
jobs=${JOBS:-$(nproc)}
shares=${PAIRS_SHARE:-1}
rotation=${PAIRS_ROTATION:-0}
limit=${RUN_TIMEOUT:-60}
[[ $rotation =~ ^[0-9]+$ ]] || { echo "option_cross_pairs.sh: PAIRS_ROTATION is not a number" >&2; exit 2; }
for v in shares limit jobs; do
  [[ ${!v} =~ ^[1-9][0-9]*$ ]] || { echo "option_cross_pairs.sh: $v (${!v}) is not a positive number" >&2; exit 2; }
done
pick=$((rotation % shares))
[ -x "$exe" ] || { echo "option_cross_pairs.sh: no executable $exe" >&2; exit 2; }
here=$(dirname "$(readlink -f "$0")")
. "$here/doc_options.sh"
. "$here/option_table.sh"
. "$here/run_verdict.sh"
. "$here/run_files.sh"
data=$src/tests/data
structures=(1ehz.pdb 1bna.pdb 354d.pdb 2koc.pdb 1a73-assembly-1.cif 3p4j-assembly1.cif 1i34-assembly1.cif)
for f in "${structures[@]}"; do
  [ -f "$data/$f" ] || { echo "option_cross_pairs.sh: no $data/$f" >&2; exit 2; }
done
scratch_dir scratch "" vask-xpairs
trap 'rm -rf "$scratch"' EXIT
in=$scratch/in
mkdir "$in" "$scratch/bin" "$scratch/runs" "$scratch/setup"
for f in "${structures[@]}"; do cp "$data/$f" "$in/" || exit 2; done

# Where a command reads structures, the shapes of its runs: one model, an
# ensemble with --nmr, a list ("name|arguments"); a command that reads none
# runs once ("none"). Each command names its -o.
shapes() {
  case $1 in
    main) printf '%s\n' "one|-i=$in/1ehz.pdb" "nmr|-i=$in/2koc.pdb --nmr" "list|--ilist=$in/list.txt" ;;
    analyze | mutate | task) printf '%s\n' "one|-i=$in/1bna.pdb" "nmr|-i=$in/2koc.pdb --nmr" ;;
    project) printf '%s\n' "one|-i=$in/1ehz.pdb" "nmr|-i=$in/2koc.pdb --nmr" ;;
    triz) printf '%s\n' "one|-i=$in/1a73-assembly-1.cif" "nmr|-i=$in/2koc.pdb --nmr" ;;
    search) printf '%s\n' "one|--query=$in/3p4j-assembly1.cif --target=$in/1bna.pdb" \
      "nmr|--query=$in/3p4j-assembly1.cif --target=$in/2koc.pdb" \
      "list|--query=$in/3p4j-assembly1.cif --target-list=$in/list.txt" ;;
    *) echo "none|" ;;
  esac
}
# (a pair with an option whose file must be named so gives -o that name)
declare -A output_for=([main|cartoonblock]=out.pml [main|blocview]=out.pml [task|cartoonblock]=out.pml
  [task|stackingdiagram]=out.pml)
output() {
  case $1 in
    search) ;;
    analyze) echo "-o=out.par" ;;
    fiber | rebuild | mutate | composite) echo "-o=out.pdb" ;;
    *) echo "-o=out.txt" ;;
  esac
}
# The options the shapes and outputs set (the inputs, -o, the ensemble's
# and the list's), by command and key as key() gives it
shape_keys=" *|i *|input *|o *|output *|ilist *|nmr *|md *|ensemble search|query search|target search|targetlist "
# what a command runs on where the pair does not name it (KEY=VALUE ...,
# each left out where the pair names its key or one of those after the ":")
base_args() {
  case $1 in
    rebuild) echo "par-file=$in/par.txt:parfile,framefile" ;;
    composite) echo "bind=5:$in/1a73-assembly-1.cif:bind,bindfile,circulardna" "seq=(ACGT)6:seq,seqfile,circulardna" ;;
  esac
}

# A key as the parser knows it: without dashes, case or the joins of its words
# (in got: the plan asks it thousands of times, too many for a subshell each)
key() { got=${1%%=*}; got=${got#-}; got=${got#-}; got=${got,,}; got=${got//-/}; got=${got//_/}; }

# One typical value of each option that needs one ("command|key" or
# "*|key"), files named here made in $in below; the options of the words
# table take one of its words, which one turning with the pair.
declare -A value=(
  [main|abasic]=. [main|altloc]=A [main|auxfile]=no [main|auxfiles]=no [main|chain]=A
  [main|dbnbreak]=0 [main|frame]=A.G.15-pair:minor [main|g4list]=$in/g4.txt [main|gapair]=9
  [main|hbonddist]=3.4 [main|helixext]=2 [main|idstrsep]=: [main|infolist]=3 [main|jsondec]=3
  [main|kturnangle]=36 [main|minor]=R [main|ntignore]=HOH [main|offset]=0.4 [main|capvd]=4 [main|capvd1]=2 [main|pairlistinp]=$in/pairs.txt
  [main|pairlistone]=1 [main|pairlistout]=pl.txt [main|ntslistinp]=$in/nts.txt
  [main|ntslistout]=nts.txt [main|prefix]=p [main|pymolcmdfile]=$in/cmd.pml [main|renumres]=1
  [main|runlog]=log.txt [main|selectatom]="P,C1'" [main|selectchain]=A [main|selectcoor]=het
  [main|selectfrag]="A 1:10" [main|selectmodel]=1 [main|stackens]=9 [main|stem]=wc
  [main|structuretitle]=T [main|trxfile]=trx.txt [main|uturncutoff]=90 [main|uturngap]=3
  [main|viewalign]=$in/view.txt [main|viewmat]=$in/view.txt [main|viewpos]=$in/pos.txt
  [main|viewrot]=x:30,mean [main|blocview]=view [main|mdlfile]=block
  [analyze|dsinput]=$in/dspairs.txt [analyze|frame]=$in/frames.txt
  [composite|bind]=5:$in/1a73-assembly-1.cif [composite|bindfile]=$in/bind.txt
  [composite|circulardna]=100 [composite|content]=all [composite|seq]="(ACGT)6"
  [composite|tail]=AC [composite|cmdfile]=cmd.sh
  [fiber|model]=4 [fiber|repeat]=2 [fiber|seq]=GCGC [fiber|seqfile]=$in/seq.txt
  [rebuild|backbone]=B [rebuild|framefile]=$in/frames.txt [rebuild|g4model]=+-+-
  [rebuild|parfile]=$in/par.txt [rebuild|partype]=helical
  [search|cutoff]=3 [search|match]=origin [search|order]=par [search|stretch]=slide:2,roll=-10
  [search|trxfile]=trx.txt
  [task|alc2mol]=$in/b.alc [task|alignstr]="$in/1a73-assembly-1.cif $in/1a73-assembly-1.cif"
  [task|cartoonimage]=img.png [task|frament]=1 [task|framepair]=last
  [task|hbondatompair]="0 0 0 2.9 0 0" [task|joinduplex]=AB [task|lsfitatom]=elem
  [task|lsfitfiles]="$in/1bna.pdb $in/1bna.pdb" [task|mergefiles]="$in/1bna.pdb $in/354d.pdb"
  [task|modelnum]=2 [task|resetchain]=A:X
  [triz|cutoff]=4.5 [triz|pairset]=asis [triz|quick]=json [triz|type]=base
  [project|idname]=tloop [project|value]=20
  [mutate|entry]="chain=B name=DT num=19 to=DC"
)
declare -A words=()
while IFS='|' read -r command option list; do
  key "$option"
  words[$command|$got]=$list
done < <(option_table_rows "$src/docs/manual.md")
[ ${#words[@]} -gt 0 ] || { echo "option_cross_pairs.sh: no table \"| option | words |\" in $src/docs/manual.md" >&2; exit 2; }

# option_arg COMMAND SPELLING N: the option as the N-th pair gives it, in arg
option_arg() {
  local k w
  key "$2"
  k=$got
  w=${words[$1|$k]:-${words[main|$k]:-}}
  if [ -n "$w" ]; then
    read -ra w <<<"$w"
    arg="$2=${w[$3 % ${#w[@]}]}"
  elif [ -n "${value[$1|$k]+x}" ]; then
    arg="$2=${value[$1|$k]}"
  else
    arg=$2
  fi
}

# each command's options, by key, in the documents' order (the first spelling)
declare -A options=() seen=()
(cd "$src" && extract_options README.md docs/manual.md) >"$scratch/options.txt" ||
  { echo "option_cross_pairs.sh: cannot read the documents' options" >&2; exit 2; }
while IFS=$'\t' read -r _ command option; do
  key "$option"
  spelling=${option%%=*} k=$got
  [ -z "${seen[$command|$k]:-}" ] || continue
  seen[$command|$k]=1
  [[ $shape_keys != *" *|$k "* && $shape_keys != *" $command|$k "* ]] || continue
  for r in "${refused[@]}"; do [ "$r" != "$command|$spelling" ] || continue 2; done
  options[$command]+="$spelling "
done <"$scratch/options.txt"
[ ${#options[@]} -gt 0 ] || { echo "option_cross_pairs.sh: no options in the documents" >&2; exit 2; }

# The plan: every pair of each command on each of its shapes, one
# "N|command|shape|argument<US>argument..." a line, the runs of this share
# in plan.txt. A pair is in share (its index among the command's pairs) mod
# PAIRS_SHARE.
plan=$scratch/plan.txt
all_pairs=0 all_runs=0 pairs_now=0
commands=""
for command in main $subcommands; do
  [ -n "${options[$command]:-}" ] || continue
  commands+="$command "
  read -ra opts <<<"${options[$command]}"
  mapfile -t command_shapes < <(shapes "$command")
  read -ra base <<<"$(base_args "$command")"
  read -ra out <<<"$(output "$command")"
  n=${#opts[@]} total=$((n * (n - 1) / 2)) p=0
  all_pairs=$((all_pairs + total)) all_runs=$((all_runs + total * ${#command_shapes[@]}))
  for ((i = 0; i < n; i++)); do
    for ((j = i + 1; j < n; j++)); do
      p=$((p + 1))
      [ "$total" -le "$shares" ] || [ $((p % shares)) -eq "$pick" ] || continue
      pairs_now=$((pairs_now + 1))
      option_arg "$command" "${opts[i]}" "$p"
      a=$arg ka=$got
      option_arg "$command" "${opts[j]}" "$p"
      b=$arg kb=$got
      for shape in "${command_shapes[@]}"; do
        args=()
        [ "$command" = main ] || args+=("$command")
        read -ra s <<<"${shape#*|}"
        args+=("${s[@]}")
        for b_arg in "${base[@]}"; do
          [[ ,${b_arg##*:}, != *",$ka,"* && ,${b_arg##*:}, != *",$kb,"* ]] || continue
          args+=("--${b_arg%:*}")
        done
        args+=("$a" "$b")
        if [ -n "${out[0]:-}" ] && [ -n "${output_for[$command|$ka]:-${output_for[$command|$kb]:-}}" ]; then
          args+=("-o=${output_for[$command|$ka]:-${output_for[$command|$kb]}}")
        else
          args+=("${out[@]}")
        fi
        printf '%s|%s' "$command" "${shape%%|*}"
        printf '\x1f%s' "${args[@]}"
        echo
      done
    done
  done
done >"$plan"
runs_now=$(wc -l <"$plan")
echo "option_cross_pairs.sh: share $pick of $shares (PAIRS_ROTATION=$rotation PAIRS_SHARE=$shares runs it again): $pairs_now of $all_pairs option pairs ($runs_now of $all_runs runs) of the commands ${commands% }"
[ "$runs_now" -gt 0 ] || { echo "option_cross_pairs.sh: share $pick of $shares holds no run" >&2; exit 1; }

# The files options read that tests/data does not hold in their form, made
# from its structures by earlier runs of the program (each in a folder of
# its own), and a few of a line or two. An earlier run that does not make
# its file fails the check; the pairs that read the file still run.
setup_failures=()
earlier() {
  local made=$1 as=$2 dir
  shift 2
  dir=$scratch/setup/$as
  mkdir "$dir" && (cd "$dir" && ulimit -S -t "$limit" && timeout -s KILL "$((limit * 10))" "$exe" "$@" </dev/null >out 2>err)
  if [ -f "$dir/$made" ]; then
    cp "$dir/$made" "$in/$as"
  else
    local shown
    printf -v shown '%q ' "$@"
    setup_failures+=("FAIL earlier run made no $made for $as | $(tail -n 1 "$dir/err" | cut -c1-160) | belqo-vask ${shown//"$in/"/}")
  fi
}
earlier nts.txt nts.txt -i="$in/1ehz.pdb" --nts-list-out=nts.txt -o=out.txt
earlier vask-G4lists.txt g4.txt -i="$in/1i34-assembly1.cif" --g4=list -o=out.txt
earlier vask-rotmat.txt view.txt -i="$in/1ehz.pdb" --view=all -o=v.pdb
earlier b.alc b.alc -i="$in/1ehz.pdb" --alcfile -o=b.alc
earlier vask-dsStepPars.txt par.txt analyze -i="$in/1bna.pdb" --rebuild -o=out.par
earlier vask-pairFrames.txt frames.txt analyze -i="$in/1bna.pdb" --rebuild -o=out.par
earlier vask-pairs.txt dspairs.txt analyze -i="$in/1bna.pdb" --rebuild -o=out.par
# pairs by the nucleotides' serials, in each structure the pairs run on
printf '2 13\n3 12\n4 11\n' >"$in/pairs.txt"
printf 'pos1: [0 0 0]\npos2: [10 0 0]\npos3: [0 10 0]\n' >"$in/pos.txt"
printf '%s\n' GCGCAATT >"$in/seq.txt"
printf '%s\n' "5:$in/1a73-assembly-1.cif" >"$in/bind.txt"
printf '%s\n' "set cartoon_transparency, 0.5" >"$in/cmd.pml"
printf '%s\n' "$in/354d.pdb" "$in/1bna.pdb" >"$in/list.txt"

# One worker: its JOBS-th of the runs of the plan, each printing "ok|FAIL
# COMMAND SHAPE rc=N | detail | command". Each run has its processor limit
# (a run over it ends by SIGXCPU or SIGKILL); the worker works
# in each run's fresh folder in turn, and makes and removes the folders in
# batches; a wall-clock limit ten times as long only ends a run that
# waits forever.
worker() {
  local k=$1 n=0 line head rc verdict detail
  local -a args mine=() batch=()
  # (a command's shapes follow each other in the plan: by line number
  # alone one worker would take every ensemble)
  while IFS= read -r line; do
    n=$((n + 1))
    [ $(((n * 40503 / 7) % jobs)) -ne "$k" ] || mine+=("$n|$line")
  done <"$plan"
  for ((b = 0; b < ${#mine[@]}; b += 25)); do
    batch=()
    for line in "${mine[@]:b:25}"; do batch+=("$scratch/runs/${line%%|*}"); done
    mkdir "${batch[@]}" || return 1
    for line in "${mine[@]:b:25}"; do
      n=${line%%|*} line=${line#*|}
      IFS=$'\x1f' read -ra args <<<"$line"
      head=${args[0]//|/ }
      args=("${args[@]:1}")
      cd "$scratch/runs/$n" || return 1
      (ulimit -S -t "$limit" && exec timeout -s KILL "$((limit * 10))" "$exe" "${args[@]}") </dev/null >../$n.out 2>../$n.err
      rc=$?
      cd "$scratch" || return 1
      run_verdict "runs/$n.out" "runs/$n.err" "$rc" "$limit"
      run_line "$verdict $head rc=$rc" "${args[@]}"
    done
    rm -rf "${batch[@]}" "${batch[@]/%/.out}" "${batch[@]/%/.err}"
  done
}

render_stand_ins "$scratch/bin"

start=$SECONDS
for ((k = 0; k < jobs; k++)); do worker "$k" >"$scratch/results.$k" & done
wait
cat "$scratch"/results.* >"$scratch/results.txt"
results=$scratch/results.txt
printf '%s\n' "${setup_failures[@]}" >>"$results"
runs=$(grep -cE '^(ok|FAIL) [a-z]+ [a-z]+ rc=' "$results")
fails=$(grep -c '^FAIL ' "$results")
echo "option_cross_pairs.sh: $runs of $runs_now runs in $((SECONDS - start)) s on $jobs jobs: $fails failed, $(grep -c '^ok [^|]* rc=1 ' "$results") refused (status 1)"
for command in $commands; do
  printf '  %-9s %6d runs, %4d failed\n' "$command" "$(grep -c "^[okFAIL]* $command " "$results")" "$(grep -c "^FAIL $command " "$results")"
done
# the refusals by their cause (the first ten), a pair for each
grep -E '^ok [^|]* rc=1 ' "$results" | awk -F' [|] ' '{ c = ($2 == "" ? "no \"[e]\" line" : $2)
  gsub(/\047[^\047]*\047/, "...", c); n[c]++; if (n[c] == 1) ex[c] = $3 }
  END { for (c in n) printf "  %d x %s (e.g. %s)\n", n[c], c, ex[c] }' | sort -rn | head -10
if [ "$fails" -gt 0 ]; then
  echo "failures:"
  grep '^FAIL ' "$results" | sort | sed 's/^/  /'
fi
# a run lost on the way would hide its failure
if [ "$runs" -ne "$runs_now" ]; then
  echo "option_cross_pairs.sh: $runs of $runs_now runs reported: the results are incomplete" >&2
  exit 1
fi
[ "$fails" -eq 0 ] && echo "option_cross_pairs.sh: no failure" && exit 0
echo "option_cross_pairs.sh: $fails failed" >&2
exit 1
