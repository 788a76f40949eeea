#!/usr/bin/env bash
# Runs two builds of belqo-vask as a user would, each run in a fresh folder,
# and prints what a user of the new build would see change: every case whose
# exit status differs (with the last line of each build's standard error),
# and every case where the new build reports an internal error or an
# uncaught exception, dies by a signal or runs out of time, ends with status
# 0 without the -o file it was named or with an -o script (PyMOL, Jmol) that
# loads a file that is not there, or changes or removes an input.
#
# The cases: every option the manual and the README show and every option a
# help text names (as tests/docs_examples_test.sh finds them), each alone on
# a small input of its command; then the options that name files (-o, -i,
# the logs, --cartoon-image, the lists, the frame and command files ...)
# given names the program uses itself (auxiliary names under the prefix and
# without it, fixed names, lock names, data-file names, the input's own
# name, devices, bare), each alone and beside the options that make files;
# then each command's input under a path of more than 511 bytes, beside the
# same options (and the H-bond and block scripts, whose loads must name files
# that are there).
#
#   bench/compare_mains.sh OLD_EXE NEW_EXE
#
# Environment: JOBS (parallel cases, default nproc), RUN_TIMEOUT (seconds of
# processor time per run, default 60), KEEP=1 (keep the scratch folder with every result),
# SAMPLE=K (every K-th case only, for a quick look).
# Status 0 when nothing of the above was found, 1 otherwise.
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/tests/run_files.sh" || exit 2

# ---- the worker: one batch of cases ------------------------------------------
# run_side EXE DIR ARGS...: one run in a fresh DIR holding the fixtures its
# arguments name; prints its status, the last line of its standard error and
# its flags, separated by \x1f (a tab would merge an empty field).
run_side() {
  local exe=$1 dir=$2
  shift 2
  rm -rf "$dir"
  mkdir -p "$dir"
  local a f name src
  # fixtures named in the arguments, and inputs copied under a case's name
  for f in "${copies[@]}"; do
    src=${f%%:*} name=${f#*:}
    [ -n "$name" ] || continue
    case $name in */*) mkdir -p "$dir/${name%/*}" ;; esac
    cp "$fixtures/$src" "$dir/$name"
  done
  for f in "${fixture_names[@]}"; do
    for a in "$@"; do
      case $a in *"$f"*) [ -e "$dir/$f" ] || cp -r "$fixtures/$f" "$dir/$f"; break ;; esac
    done
  done
  local sums
  sums=$(cd "$dir" && find . -type f -exec md5sum {} + 2>/dev/null | sort)
  # processor time bounds a run (a loaded machine does not stretch it); the
  # wall clock, at ten times as long, stops a run that waits for ever
  (cd "$dir" && ulimit -S -t "$limit" && exec timeout -s KILL "$((limit * 10))" "$exe" "$@" </dev/null >stdout.txt 2>stderr.txt)
  local rc=$? flags="" last out
  last=$(grep -av '^[[:space:]]*$\|^Time used' "$dir/stderr.txt" | tail -1 | tr '\t\037' '  ' | cut -c1-200)
  grep -aq 'internal error' "$dir/stderr.txt" "$dir/stdout.txt" && flags+=" internal-error"
  grep -aq 'Uncaught exception\|runtime error:\|ERROR: AddressSanitizer' "$dir/stderr.txt" "$dir/stdout.txt" && flags+=" uncaught"
  [ "$rc" -eq 137 ] && flags+=" killed-or-timeout"
  [ "$rc" -eq 152 ] && flags+=" over-processor-time"
  [ "$rc" -gt 1 ] && [ "$rc" -ne 137 ] && [ "$rc" -ne 152 ] && flags+=" status-$rc"
  # a clean-up (of any command) writes no -o report, nor does a pair list
  # written in its place
  local cleanup=0
  for a in "$@"; do case $a in --cleanup | --pair-list-out=?*) cleanup=1 ;; esac; done
  if [ "$rc" -eq 0 ] && [ "$cleanup" = 0 ]; then
    for a in "$@"; do
      case $a in
        -o=* | --output=*)
          out=${a#*=}
          case $out in '' | /dev/* | */ | one:* | stdout | -) ;; *) [ -e "$dir/$out" ] || flags+=" no-output:$out" ;; esac
          case $out in
            *.pml | *.jmol | *.scr | *.spt)
              local loaded
              while IFS= read -r loaded; do
                (cd "$dir" && [ -e "$loaded" ]) || { flags+=" loads-missing:$out"; break; }
              done < <(sed -n 's/^[[:space:]]*load[[:space:]]\{1,\}"\([^"]*\)".*/\1/p' "$dir/$out" 2>/dev/null)
              ;;
          esac
          ;;
      esac
    done
  fi
  # the inputs: every file the folder held before the run, unless the run
  # names it as an output
  local line sum file
  while read -r sum file; do
    [ -n "$file" ] || continue
    for a in "$@"; do case $a in *=${file#./} | *=$file) continue 2 ;; esac; done
    if [ ! -e "$dir/$file" ]; then
      flags+=" input-removed:${file#./}"
    elif [ "$(md5sum <"$dir/$file" | cut -d' ' -f1)" != "$sum" ]; then
      flags+=" input-changed:${file#./}"
    fi
  done <<<"$sums"
  printf '%s\x1f%s\x1f%s\n' "$rc" "$last" "${flags# }"
}

if [ "${1:-}" = --run-batch ]; then
  fixtures=$CMP_FIXTURES limit=$CMP_LIMIT
  mapfile -t fixture_names <"$fixtures/.names"
  scratch_dir work "$CMP_SCRATCH" w
  while IFS=$'\t' read -r id copy_list argline; do
    args=()
    eval "args=($argline)"
    copies=()
    [ "$copy_list" = - ] || read -ra copies <<<"$copy_list"
    IFS=$'\x1f' read -r orc olast oflags < <(run_side "$CMP_OLD" "$work/old" "${args[@]}")
    IFS=$'\x1f' read -r nrc nlast nflags < <(run_side "$CMP_NEW" "$work/new" "${args[@]}")
    printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$id" "$orc" "$nrc" "$olast" "$nlast" "$oflags" "$nflags" "$argline"
  done <"$2"
  rm -rf "$work"
  exit 0
fi

old=$(readlink -f "${1:?usage: compare_mains.sh OLD_EXE NEW_EXE}")
new=$(readlink -f "${2:?usage: compare_mains.sh OLD_EXE NEW_EXE}")
[ -x "$old" ] || { echo "compare_mains.sh: no executable $old" >&2; exit 2; }
[ -x "$new" ] || { echo "compare_mains.sh: no executable $new" >&2; exit 2; }
jobs=${JOBS:-$(nproc)}
scratch_dir scratch "" vask-compare
[ "${KEEP:-0}" = 1 ] || trap 'rm -rf "$scratch"' EXIT
start=$SECONDS

# Debian's pymol runs the first python3 on the path: the system one here.
if /usr/bin/python3 -c 'import pymol' >/dev/null 2>&1; then
  mkdir "$scratch/bin"
  printf '#!/bin/sh\nexec /usr/bin/python3 -m pymol "$@"\n' >"$scratch/bin/pymol"
  chmod +x "$scratch/bin/pymol"
  export PATH="$scratch/bin:$PATH"
fi

# ---- fixtures: small inputs of every command, made once by the new build ----
fixtures=$scratch/fixtures
mkdir -p "$fixtures"
cp -r "$here/examples" "$fixtures/"
cp "$here"/examples/*.pdb "$here"/examples/*.cif "$fixtures/"
cp "$here/tests/data/2koc.pdb" "$fixtures/ens.pdb"
(
  cd "$fixtures" || exit 1
  "$new" fiber --seq=GCGC -o=query.pdb
  "$new" analyze -i=1bna.pdb --rebuild -o=1bna.par
  "$new" rebuild --par-file=vask-dsStepPars.txt -o=rebuilt.pdb
  mv vask-dsStepPars.txt steps.par && mv vask-dsHeliPars.txt heli.par && mv vask-frames.txt frames.txt
  mv vask-pairs.txt pairs.txt && mv vask-pairFrames.txt pairframes.txt
  "$new" -i=1ehz.pdb --view -o=view.pdb && mv vask-rotmat.txt view.txt
  printf 'pos1: [0 0 0]\npos2: [10 0 0]\npos3: [0 10 0]\n' >pos.txt
  "$new" -i=1bna.pdb --alcfile=block -o=b.alc
  printf '(ACGT)6\n' >seq.txt
  printf '5:1a73-assembly-1.cif\n' >bind.txt
  printf '1bna.pdb\n1ehz.pdb\n' >list.txt
  "$new" --cleanup
  rm -f vask-* ./*.out
) >/dev/null 2>&1
# the names the worker copies when a case's arguments name them
for f in "$fixtures"/*; do basename "$f"; done >"$scratch/names.txt"
mv "$scratch/names.txt" "$fixtures/.names"

# ---- the cases ----------------------------------------------------------------
cases=$scratch/cases.txt
: >"$cases"
n=0
# add COPIES ARGS...: one case (COPIES: "fixture:name" words, inputs copied
# under another name)
add() {
  local copy_words=$1 line
  shift
  printf -v line '%q ' "$@"
  n=$((n + 1))
  printf '%s\t%s\t%s\n' "$n" "${copy_words:--}" "${line% }" >>"$cases"
}

# The base of each command's runs: its small input and its output.
declare -A base=(
  [main]="-i=1ehz.pdb -o=out.txt"
  [analyze]="-i=1bna.pdb -o=a.par"
  [rebuild]="--par-file=steps.par -o=r.pdb"
  [mutate]="-i=1bna.pdb -o=m.pdb"
  [fiber]="-o=f.pdb"
  [composite]="--bind=5:1a73-assembly-1.cif --seq=(ACGT)6 -o=model.pdb"
  [triz]="-i=1a73-assembly-1.cif -o=t.txt"
  [search]="--query=query.pdb --target=1bna.pdb"
  [project]="-i=1ehz.pdb --id-name=tloop -o=p.txt"
  [task]="-i=1ehz.pdb -o=task.out"
)
mutate_entry="chain=B name=DT num=19 to=DC"
subcommands="analyze rebuild mutate fiber composite triz search project task"
# base_args CMD OPTION...: the command's words, its base less the keys the
# options give themselves, then the options
base_args() {
  local cmd=$1 w o key given=" "
  shift
  out_args=()
  [ "$cmd" = main ] || out_args+=("$cmd")
  for o in "$@"; do
    key=${o%%=*}
    case $key in --input) key=-i ;; --output) key=-o ;; esac
    given+="$key "
  done
  for w in ${base[$cmd]}; do
    case $given in *" ${w%%=*} "*) ;; *) out_args+=("$w") ;; esac
  done
  if [ "$cmd" = mutate ]; then
    case $given in *" --entry "* | *" --enum "* | *" --list "*) ;; *) out_args+=("--entry=$mutate_entry") ;; esac
  fi
  out_args+=("$@")
}

# Placeholders of the documents, made real: FILE, N, SEQ ...
real_value() {
  local cmd=$1 o=$2 key val
  key=${o%%=*}
  [[ $o == *=* ]] || { printf '%s' "$o"; return; }
  val=${o#*=}
  case $cmd:$key:$val in
    *:N) val=2 ;;
    *:SEQ) val=ACGT ;;
    fiber:--seq-file:* | composite:--seq-file:*) val=seq.txt ;;
    composite:--bind-file:*) val=bind.txt ;;
    composite:--bind:*) val=5:1a73-assembly-1.cif ;;
    search:--target-list:*) val=list.txt ;;
    search:--query:*) val=query.pdb ;;
    search:--target:*) val=1bna.pdb ;;
    task:--alc2mol:*) val=b.alc ;;
    task:--merge-files:* | task:--ls-fit-files:*) val="1bna.pdb rebuilt.pdb" ;;
    task:--align-str:*) val="1a73-assembly-1.cif 1a73-assembly-1.cif" ;;
    task:--hbond-atom-pair:*) val="0 0 0 2.9 0 0" ;;
    task:-i:ens.pdb) val=ens.pdb ;;
    analyze:--frame:*) val=pairframes.txt ;;
    analyze:--ds-input:*) val=pairs.txt ;;
    rebuild:--frame-file:*) val=frames.txt ;;
    rebuild:--par-file:*) val=steps.par ;;
    mutate:--entry:*) val=$mutate_entry ;;
    main:--view-mat:* | main:--view-align:*) val=view.txt ;;
    main:--view-pos:*) val=pos.txt ;;
    main:--ilist:*) val=list.txt ;;
    *:FILE | *:file) val=out.dat ;;
  esac
  printf '%s=%s' "$key" "$val"
}

# 1. Every documented option alone: the manual's and README's (through the
# docs test's own reader) and the help texts' of both builds.
extract_options() { (. "$here/tests/doc_options.sh" && extract_options "$@"); }
{
  (cd "$here" && extract_options README.md docs/manual.md) | cut -f2,3
  for c in main $subcommands; do
    for exe in "$old" "$new"; do
      help=(--help)
      [ "$c" = main ] || help=("$c" --help)
      (cd "$scratch" && "$exe" "${help[@]}" 2>&1 </dev/null) |
        grep -oE "(^|[ ([])--?[A-Za-z][A-Za-z0-9_-]*(=[^ ]*)?" | sed "s/^[ ([]//; s/'//g" |
        sed "s/^/$c\t/"
    done
  done
} | sort -u >"$scratch/options.txt"
while IFS=$'\t' read -r cmd o; do
  case $o in --help | -h | --version | -v | --citation) continue ;; esac
  base_args "$cmd" "$(real_value "$cmd" "$o")"
  add "" "${out_args[@]}"
done <"$scratch/options.txt"
singles=$n

# 2. Options naming files, given the program's own names. The names: every
# name the sources spell (auxiliary suffixes under the prefix as well), the
# locks, devices, the input's name and a bare option; a shorter list for the
# options other than -o and -i.
mapfile -t src_names < <(grep -rhoE '"[A-Za-z0-9_.-]+\.(pdb|txt|csv|dat|sql|sh|log|lock|pml|r3d|png|alc|scr|inp|cif|pse|mol|bpseq|ct|dbn)"' \
                           "$here/src" | tr -d '"' | sort -u)
# the auxiliary table's suffixes are written under the prefix only
mapfile -t aux_suffixes < <(sed -n '/aux_file_table = {{/,/}};/ s/^ *{"\([^"]*\)", ".*/\1/p' \
                              "$here/src/driver/aux_files.hpp")
all_names=()
for f in "${src_names[@]}"; do
  case " ${aux_suffixes[*]} " in *" $f "*) all_names+=("vask-$f"); continue ;; esac
  case $f in
    -*) all_names+=("vask$f" "1ehz$f") ;;
    *) all_names+=("$f") ;;
  esac
done
all_names+=(vask-lock search-lock triz-lock vask-fixed-names.lock vask-frames.txt vask-nts.txt triz-dssp.txt
            1ehz.pdb 1ehz.png 1ehz.r3d 1ehz-bestview.pdb out.pml /dev/null /dev/stdout - .m6 G-dsn.pdb)
core_names=(vask-pairs.pdb vask-torsions.txt vask-dsStepPars.txt vask-frames.txt vask-rebuildPars.txt vask-prog.log
            vask-sqlite.sql GA-pairs-check.csv PDB-lists.txt valid-mutations.dat search-results.csv check_config.dat
            query-only-aligned.pdb triz-dssp.txt triads.txt vask-lock vask-fixed-names.lock search-lock triz-lock
            1ehz-pymol.png 1ehz.png vask-composite.sh conn.pdb xyzfile1.dat elements.dat vask-rotmat.txt
            1ehz.pdb /dev/null "")

# The options of each command that name a file, and those that make files
# (to pair them with); an input option takes a copy of the fixture under the
# name.
declare -A file_opts=(
  [main]="-o -i --run-log --prg-log --cartoon-image --pair-list-out --nts-list-out"
  [analyze]="-o -i --run-log --prg-log"
  [rebuild]="-o --par-file --run-log --prg-log"
  [mutate]="-o -i --run-log"
  [fiber]="-o --run-log --prg-log"
  [composite]="-o --cmd-file --run-log"
  [triz]="-o -i --run-log --prg-log"
  [search]="--query --trx-file --csvfile --run-log -o"
  [project]="-o -i --run-log"
  [task]="-o -i --run-log --trx-file"
)
declare -A input_fixture=([main:-i]=1ehz.pdb [analyze:-i]=1bna.pdb [mutate:-i]=1bna.pdb [triz:-i]=1a73-assembly-1.cif
                          [project:-i]=1ehz.pdb [task:-i]=1ehz.pdb [rebuild:--par-file]=steps.par [search:--query]=query.pdb)
declare -A makers=(
  [main]="|--json|--more=9|--cleanup|--sqlite|--sqlite=schema|--ga-pair=9|--blocview --block-file=wc|--cartoon-block=view,run|--get-hbond|--view|--pair-only=9|--frame-file|--cleanup=no|--auxfile=no|--cif-output|--g4=list,curves,pymol|--more=9 --view-mat=view.txt|--prefix=x|--ilist=list.txt"
  [analyze]="|--rebuild|--duplex=curve --rebuild|--ss --rebuild|--duplex=cehs"
  [rebuild]="|--par-type=helical --par-file=heli.par|--frame-file=frames.txt|--conn|--g4-model=+-+-"
  [mutate]="|--enum|--valid=v.dat"
  [fiber]="|--cif-output|--seq-file=seq.txt"
  [composite]="|--circular-dna=100|--sepa"
  [triz]="|--auxfile|--methyl|--interface|--triad|--json|--cleanup|--cleanup=no --auxfile"
  [search]="|--more|--cif-output|--target-list=list.txt"
  [project]="|--id-name=gu-pair|--id-name=aa-pair|--id-name=ayy|--id-name=tetrad|--id-name=sum-b"
  [task]="|--stacking-diagram=fill,label|--stacking-diagram=fill,label,run|--merge-files=1bna.pdb rebuilt.pdb|--ls-fit-files=1bna.pdb rebuilt.pdb|--ls-fit-files=1bna.pdb rebuilt.pdb --ls-fit-xyz|--align-str=1a73-assembly-1.cif 1a73-assembly-1.cif|--model-num=2 -i=ens.pdb|--frame-pair=last|--clash"
)
for cmd in main $subcommands; do
  IFS='|' read -ra ws <<<"${makers[$cmd]}"
  for fo in ${file_opts[$cmd]}; do
    for w in "${ws[@]}"; do
      read -ra wa <<<"$w"
      # words holding blanks ("--merge-files=a b") stay whole
      case $w in *--merge-files=* | *--ls-fit-files=* | *--align-str=*)
        wa=("${w%% --ls-fit-xyz}")
        [[ $w != *--ls-fit-xyz ]] || wa+=(--ls-fit-xyz) ;;
      esac
      # every name for -o, but beside a PyMOL render (a second a run)
      names=("${core_names[@]}")
      [ "$fo" != -o ] || [[ $w == *run* ]] || names=("${all_names[@]}" "")
      for name in "${names[@]}"; do
        copy=""
        if [ -n "${input_fixture[$cmd:$fo]:-}" ]; then
          # an input under the name: a copy of the fixture, unless the name
          # is a device, a bare option or the fixture itself
          case $name in '' | /* | - | "${input_fixture[$cmd:$fo]}") ;; *) copy="${input_fixture[$cmd:$fo]}:$name" ;; esac
        fi
        opt=$fo
        [ -z "$name" ] || opt="$fo=$name"
        base_args "$cmd" "$opt" "${wa[@]}"
        add "$copy" "${out_args[@]}"
      done
    done
  done
done

# 3. Each command's input under a path of more than 511 bytes (relative, in
# the run's folder), beside each option that makes files and the scripts
# that load the input.
long_dir=long-path
while [ ${#long_dir} -le 600 ]; do long_dir+=/$(printf 'a-folder-named-at-some-length-%02d-%060d' $((${#long_dir} / 95 + 1)) 0); done
declare -A long_input=([main]=-i=1ehz.pdb [analyze]=-i=1bna.pdb [mutate]=-i=1bna.pdb [triz]=-i=1a73-assembly-1.cif
                       [project]=-i=1ehz.pdb [task]=-i=1ehz.pdb [rebuild]=--par-file=steps.par
                       [search]=--target=1bna.pdb [composite]=--bind=5:1a73-assembly-1.cif)
long_makers="|--get-hbond=pymol -o=h.pml|--get-hbond=pymol,run -o=h.pml|--get-hbond=jmol -o=h.jmol"
long_makers+="|--blocview --block-file=wc -o=b.pml|--cartoon-block=view,run --block-file=wc -o=cb.pml"
long_cases=0
for cmd in "${!long_input[@]}"; do
  key=${long_input[$cmd]%%=*} val=${long_input[$cmd]#*=}
  fixture=${val#5:}
  extra=""
  [ "$cmd" != main ] || extra=$long_makers
  IFS='|' read -ra ws <<<"${makers[$cmd]}$extra"
  for w in "${ws[@]}"; do
    read -ra wa <<<"$w"
    case $w in *--merge-files=* | *--ls-fit-files=* | *--align-str=*) continue ;; *" $key="*) continue ;; esac
    base_args "$cmd" "$key=${val%"$fixture"}$long_dir/$fixture" "${wa[@]}"
    add "$fixture:$long_dir/$fixture" "${out_args[@]}"
    long_cases=$((long_cases + 1))
  done
done

# 4. Cases of the program's own names the lists above cannot make: a prefix
# the clean-up shares, an input named by a leading dot alone, standard input.
for w in "" "--cleanup" "--json"; do
  for p in vask x search triz 1ehz; do add "" --prefix="$p" $w -i=1ehz.pdb -o=out.txt; add "" --cleanup --prefix="$p"; done
done
add "1a73-assembly-1.cif:.m6" triz -i=.m6 --methyl -o=t.txt
add "1ehz.pdb:-" -i=- --blocview --block-file=wc -o=b.pml
add "" --cleanup --prg-log
add "" -i=1ehz.pdb -o=/dev/null --run-log=/dev/null

# a quick look: every SAMPLE-th case only
if [ "${SAMPLE:-1}" -gt 1 ]; then
  awk -v k="$SAMPLE" 'NR % k == 1' "$cases" >"$cases.sample" && mv "$cases.sample" "$cases"
  n=$(wc -l <"$cases")
fi
echo "compare_mains.sh: $n cases ($singles documented options alone, $long_cases with the input under a ${#long_dir}-byte path) with $(basename "$old") (old) and $(basename "$new") (new), $jobs jobs"
mkdir -p "$scratch/batches"
split -n "r/$((jobs * 8))" "$cases" "$scratch/batches/b."
export CMP_OLD=$old CMP_NEW=$new CMP_FIXTURES=$fixtures CMP_LIMIT=${RUN_TIMEOUT:-60} CMP_SCRATCH=$scratch
printf '%s\n' "$scratch"/batches/b.* | xargs -P "$jobs" -n 1 "$0" --run-batch >"$scratch/results.txt"

results=$scratch/results.txt
ran=$(wc -l <"$results")
# status changes; then what the new build does wrong, whatever the old did
awk -F'\t' '$2 != $3' "$results" | sort -n >"$scratch/changed.txt"
# the new build's faults: an internal error, an uncaught exception, a signal
# or a timeout, an input touched, whatever the old build did; a missing -o
# file only where the old build wrote it. Those the old build shares are
# listed apart.
awk -F'\t' '{
    n = split($7, f, " "); new = ""; both = ""
    for (i = 1; i <= n; i++) {
      inold = index(" " $6 " ", " " f[i] " ") > 0
      if (f[i] ~ /^no-output:/ && inold) continue
      if (inold) both = both " " f[i]; else new = new " " f[i]
    }
    if (new != "") print "new\t" substr(new, 2) "\t" $0
    else if (both != "") print "both\t" substr(both, 2) "\t" $0
  }' "$results" | sort -t$'\t' -k3,3n >"$scratch/flagged.txt"
echo "compare_mains.sh: $ran cases run in $((SECONDS - start)) s: $(wc -l <"$scratch/changed.txt") changed status, $(grep -c '^new' "$scratch/flagged.txt") with faults of the new build alone, $(grep -c '^both' "$scratch/flagged.txt") with faults both builds share"
if [ -s "$scratch/changed.txt" ]; then
  echo
  echo "== status changed (old -> new): the command, then each build's last line"
  awk -F'\t' '{printf "%d -> %d  belqo-vask %s\n    old: %s\n    new: %s\n", $2, $3, $8, $4, $5}' "$scratch/changed.txt"
fi
for kind in new both; do
  grep -q "^$kind" "$scratch/flagged.txt" || continue
  echo
  echo "== $kind: the faults by message (quoted names as '...'), then every case"
  awk -F'\t' -v k="$kind" '$1 == k {m = $2 ": " $7; gsub(/\047[^\047]*\047/, "\047...\047", m); print m}' \
    "$scratch/flagged.txt" | sort | uniq -c | sort -rn
  echo
  if [ "$kind" = new ]; then echo "== faults of the new build (internal errors, crashes, timeouts, outputs lost, inputs touched)"
  else echo "== faults both builds share (not a change)"; fi
  awk -F'\t' -v k="$kind" '$1 == k {printf "%s  status %d -> %d  belqo-vask %s\n    new: %s\n", $2, $4, $5, $10, $7}' "$scratch/flagged.txt"
done
[ "${KEEP:-0}" = 1 ] && echo "results: $scratch/results.txt"
[ "$ran" -eq "$n" ] || { echo "compare_mains.sh: $ran of $n cases ran" >&2; exit 1; }
[ ! -s "$scratch/changed.txt" ] && ! grep -q '^new' "$scratch/flagged.txt"
