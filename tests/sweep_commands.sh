#!/usr/bin/env bash
# Runs every command over the structures of a folder, each case in a fresh
# folder of its own: the main command with its optional sections, auxiliary
# files and one-shot tasks, the block schematics, triz with its file options,
# analyze and the rebuilds from its outputs, mutate, project's analyses, the
# task utilities that write files, PyMOL renders, search over a few targets,
# fiber and composite, a list run and the clean-ups. A run fails the sweep
# when it reports "internal error" or an uncaught exception, is killed (a
# signal, or over the time limit), ends with a status above 1, ends with a
# status other than the one the table below expects (0 unless listed), or
# writes a PyMOL or Jmol script (-o) that loads a file that is not there. It
# prints the runs made per command and in all, and the failures with the
# structures they came from and a command line for each message.
#
# A few structures (the variant picks below) run every command twice more:
#   @long   their input (and search's targets, composite's template, a list
#           run's files) under a path of more than 511 bytes, nested folders
#           in the case's folder;
#   @crowd  in a folder that already holds users' files named like the
#           program's families (A-DNA.pdb, U-turn.pdb, stacks-set.pdb...),
#           like other prefixes' own names (other-pairs.pdb, x-lock...) and
#           like other commands' fixed names; the input is one of them (and
#           A-x.EXT a link to it), and triz's run log is named AT-run.pdb. No
#           run may refuse those names (none is a file the case's runs
#           write), and each of the files must come through every case
#           untouched (same checksum; the link still that link).
#
#   tests/sweep_commands.sh EXE DATA_DIR [MAX_BYTES]
#
# MAX_BYTES (default 0: no limit): larger files get the main command's case
# only, to bound the time. Environment: JOBS (parallel cases, default nproc),
# RUN_TIMEOUT (seconds of processor time per run, default 300), SWEEP_SHARE (the one-shot
# tasks, project's analyses, view files and analyze's other frames run on
# every SWEEP_SHARE-th structure or take that share each; default 3), KEEP=1
# (keep the scratch folder: the results and the folders of failed cases).
set -uo pipefail

# Runs expected to end with a status other than 0, one "label file status" a
# line (file: the structure's base name, or - for runs that read none), each
# with the reason. A listed run that ends otherwise fails too, so the table
# stays true.
expected=(
  # proteins without nucleic acid: no nucleotide to take a frame from
  "frame-nt 1a8o.pdb 1" "frame-nt 1crn.pdb 1" "frame-nt 1d3z.pdb 1" "frame-nt 1l2y.pdb 1"
  "frame-nt 1ubq.pdb 1" "frame-nt 4lzt.pdb 1"
  # no base pair (the proteins, and nucleic acids without any pair): no last pair
  "frame-pair 1a8o.pdb 1" "frame-pair 1crn.pdb 1" "frame-pair 1d3z.pdb 1" "frame-pair 1l2y.pdb 1"
  "frame-pair 1ubq.pdb 1" "frame-pair 4lzt.pdb 1" "frame-pair 4hhb.pdb 1" "frame-pair 4hhb.cif 1"
  "frame-pair 1pfe.cif 1" "frame-pair 1xpo.pdb 1" "frame-pair 255d.pdb 1" "frame-pair 2x1f.pdb 1"
  "frame-pair 304d.pdb 1" "frame-pair 4opj.pdb 1"
  # 4hhb's phosphate ions are taken as abasic nucleotides: no base to take a frame from
  "frame-nt 4hhb.pdb 1" "frame-nt 4hhb.cif 1"
  # mmCIF ensembles number their rows, not MODEL records: a model is taken from a PDB ensemble
  "model-num 1jjp.cif 1" "model-num 1lcd.cif 1" "model-num 2hy9.cif 1" "model-num 2koc.cif 1"
  "model-num 2ms9.cif 1" "model-num 6fc9.cif 1" "model-num 6rs3.cif 1" "model-num 8if5.cif 1"
)

# ---- one run ---------------------------------------------------------------
# v LABEL ARGS...: one run of the executable in the case's folder; prints
# "ok|FAIL <command> <label> <file> ..." and returns 0 when it ended as
# expected (so a case stops at its first failed step).
v() {
  local label=$1
  shift
  run_no=$((run_no + 1))
  local n=$run_no cmd=main
  case ${1:-} in analyze | rebuild | mutate | fiber | composite | triz | search | project | task) cmd=$1 ;; esac
  local t0=${EPOCHREALTIME/./}
  # processor time bounds a run, which a loaded machine does not stretch; the
  # wall clock, at ten times as long, only stops a run that waits for ever
  (ulimit -S -t "$limit" && exec timeout -s KILL "$((limit * 10))" "$exe" "$@") </dev/null >"out.$n" 2>"err.$n"
  local rc=$? ms=$(((${EPOCHREALTIME/./} - t0) / 1000)) verdict=ok detail="" logs=("out.$n" "err.$n") a
  local want=${want_status["$label $case_file"]:-0} script=""
  for a in "$@"; do
    case $a in
      --run-log=* | -run-log=*) [ -f "${a#*=}" ] && logs+=("${a#*=}") ;;
      -o=*.pml | -o=*.jmol | -o=*.scr | -o=*.spt) script=${a#-o=} ;;
    esac
  done
  if grep -qE 'internal error|ERROR: (Address|Leak|Thread)Sanitizer|runtime error:|Uncaught exception' "${logs[@]}"; then
    verdict=FAIL
    detail=$(grep -hE 'internal error|ERROR: |runtime error:|Uncaught' "${logs[@]}" | head -2 | tr '\n' ' ')
  elif [ "$rc" -eq 152 ]; then
    verdict=FAIL detail="over ${limit}s of processor time"
  elif [ "$rc" -eq 137 ]; then
    verdict=FAIL detail="killed (still waiting after $((limit * 10))s, or signal 9)"
  elif [ "$rc" -gt 1 ]; then
    verdict=FAIL detail="status $rc: $(tail -c 300 "err.$n" | tr '\n' ' ')"
  elif [ "$rc" -ne "$want" ]; then
    verdict=FAIL detail="status $rc, expected $want: $(grep -v '^$\|Time used\|Processing' "err.$n" | tail -1)"
  elif [ "$rc" -eq 0 ] && [ -n "$script" ] && a=$(missing_load "$script") && [ -n "$a" ]; then
    verdict=FAIL detail="$script loads a file that is not there: ${a:0:80}... (${#a} bytes)"
  fi
  local line
  printf -v line '%q ' "$@"
  echo "$verdict $cmd $label${variant:+@$variant} $case_file rc=$rc ${ms}ms | $detail | cd $PWD && belqo-vask ${line% }"
  [ "$verdict" = ok ]
}

# missing_load SCRIPT: the first file a PyMOL or Jmol script loads (load
# "NAME"..., relative to the working folder) that does not exist, or nothing.
missing_load() {
  local name
  while IFS= read -r name; do
    [ -e "$name" ] || { printf '%s' "$name"; return; }
  done < <(sed -n 's/^[[:space:]]*load[[:space:]]\{1,\}"\([^"]*\)".*/\1/p' "$1" 2>/dev/null)
}

# ---- the cases -------------------------------------------------------------
# case_NAME FILE: the runs of one case, in its fresh folder (the working
# folder); FILE is the structure's path, or - for a case that reads none.

# Every optional section of the report and every auxiliary file, the logs
# into files, then the clean-up of all of it.
case_main() {
  v sections -i="$1" -o=out.txt --more=9 --metal --pair-network --non-pair --u-turn --ua-loop --po4 \
    --water --ter --experimental --stack-ens=9 --g4=tetrad,heli,stem,stack,list,curves,pymol,full,metal,onz \
    --helix-axis=all --simplify-junction --kturn=junc --summary --sqlite=schema,po4 --run-log=run.log \
    --prg-log || return
  v cleanup --cleanup --prg-log
}
# The same in JSON, with a prefix and mmCIF model files; an ensemble with
# --nmr; the base pairs alone; the G-A pairs' table.
case_json() {
  v json -i="$1" -o=out.json --json --more=most --prefix=j --cif-output --metal --pair-network --non-pair \
    --u-turn --ua-loop --po4 --water --ter --experimental --stack-ens=9 --g4=tetrad,heli,stem,stack,list \
    --helix-axis=all --simplify-junction --kturn --json=ct || return
  v json-cleanup --cleanup --prefix=j
}
case_nmr() {
  v nmr -i="$1" -o=out.json --nmr --json --more --prefix=m
  v nmr-text -i="$1" -o=out.txt --nmr=1-2 --non-pair
}
case_pairs() {
  v pair-only -i="$1" -o=pairs.txt --pair-only=9
  v ga-pairs -i="$1" -o=ga.txt --ga-pair=9 --sqlite
}

# The block schematics and the model files of other formats.
case_blocks() {
  v block-file -i="$1" -o=b.r3d --block-file=face,wc,edge,ring,sugar,frame,hbond,peptide,side || return
  v blocview -i="$1" --blocview --block-file=wc -o=bv.pml || return
  v alcfile -i="$1" -o=b.alc --alcfile=block,pair || return
  v alc2mol task --alc2mol=b.alc -o=b.mol || return
  v mdlfile -i="$1" -o=b.mdl --mdlfile || return
  v r3d-frame -i="$1" -o=f.r3d --block-file=wc --r3d-frame=base,pair,g4,middle,global
}

# The one-shot tasks, each writing -o (and some their own files). Each
# structure takes every k-th of them, a different share for each, so that
# every task meets many kinds of structures at a fraction of the time.
one_shots=(
  "--list-chain" "--list-residue" "--order-residue" "--select-chain=A" "--select-frag=A 1:10"
  "--select-atom=P,C1'" "--select-coor=het" "--select=rna,base" "--renum-res=1" "--renum-res=-1"
  "--renum-atom" "--stack-file" "--bonds-file" "--linkage-file" "--contacts-file" "--area-file"
  "--cx-file" "--plane-file" "--torsion-file" "--connect-file" "--top-view-file" "--get-hbond=all"
  "--get-hbond=pymol,labels" "--get-hbond=jmol" "--pair-list-out=pl.txt" "--frame-file=base+pair+aa"
  "--view-rot=x:30,mean" "--atom-hbond-prop" "--check-op" "--info-nt" "--info-aa" "--info-list=15"
  "--simple-pdb" "--get-stack" "--peptide-base" "--nts-list-out=nts.txt" "--sasa-file"
)
share=${SWEEP_SHARE:-3}
case_oneshots() {
  local k=$2 i ext
  for ((i = k % share; i < ${#one_shots[@]}; i += share)); do
    # the scripts by their extensions, so that their loads are checked
    case ${one_shots[$i]} in *pymol*) ext=pml ;; *jmol*) ext=jmol ;; *) ext=out ;; esac
    v "one-shot:${one_shots[$i]%%=*}" -i="$1" -o="task$i.$ext" "${one_shots[$i]}"
  done
}
# The principal-axis views, then a view file read back, with and without
# --more=9 (which lists the file's tokens).
case_views() {
  v view -i="$1" -o=v.pdb --view=all || return
  [ -f vask-rotmat.txt ] || return 0
  cp vask-rotmat.txt view.txt
  printf 'pos1: [0 0 0]\npos2: [10 0 0]\npos3: [0 10 0]\n' >pos.txt
  v view-mat -i="$1" -o=vm.pdb --view-mat=view.txt
  v view-mat-more -i="$1" -o=vm9.pdb --more=9 --view-mat=view.txt
  v view-align-more -i="$1" -o=va9.pdb --more=9 --view-align=view.txt
  v view-pos-more -i="$1" -o=vp9.pdb --more=9 --view-pos=pos.txt
}

# triz with every file it writes, then its clean-up; JSON counts; an
# ensemble.
case_triz() {
  v triz-aux triz -i="$1" -o=t.txt --auxfile --methyl --interface=extra --triad --t-shape --alpha \
    ${crowd_log:+--run-log=$crowd_log} || return
  v triz-keep triz -i="$1" -o=t2.txt --auxfile --cleanup=no --pair-set=reverse || return
  v triz-json triz -i="$1" -o=t.json --json --quick=json || return
  v triz-cleanup triz --cleanup
}
case_triz_nmr() {
  v triz-nmr triz -i="$1" -o=t.txt --nmr --auxfile
}

# analyze, then the rebuilds from its outputs: the step and helical
# parameters, and the frames the first rebuild used.
case_analyze() {
  v analyze analyze -i="$1" --rebuild -o=a.par || return
  if [ -f vask-dsStepPars.txt ]; then
    v rebuild-steps rebuild --par-file=vask-dsStepPars.txt --backbone=B -o=r.pdb || return
    v rebuild-heli rebuild --par-file=vask-dsHeliPars.txt --par-type=helical --backbone=R --conn -o=rh.pdb || return
    [ -f vask-frames.txt ] && v rebuild-frames rebuild --frame-file=vask-frames.txt -o=rf.pdb
  fi
}
# The other frames of analyze, one strand, and a rebuild of it.
case_analyze_more() {
  v analyze-curve analyze -i="$1" --duplex=stem,curve --rebuild -o=c.par || return
  v analyze-cehs analyze -i="$1" --duplex=cehs -o=e.par || return
  v analyze-ss analyze -i="$1" --ss --rebuild -o=s.par || return
  if [ -f vask-ssStepPars.txt ]; then
    v rebuild-ss rebuild --par-file=vask-ssStepPars.txt --backbone=N -o=rs.pdb
  fi
}

# mutate: the list of entries, then the first entry turned to another base.
case_mutate() {
  v mutate-enum mutate -i="$1" --enum -o=entries.txt || return
  [ -f entries.txt ] || return 0
  local entry name to
  entry=$(sed -n '/^# Empty or comment/,$ s/^#  *\(\(model=[^ ]* \)\{0,1\}chain=[^#]*[^ #]\) *#.*/\1/p' entries.txt | head -1)
  [ -n "$entry" ] || return 0
  name=$(sed 's/.*name=\([^ ]*\).*/\1/' <<<"$entry")
  case $name in *G*) to=A ;; *) to=G ;; esac
  v mutate mutate -i="$1" --entry="$entry to=$to" -o=m.pdb
}

# project: its analyses, each appending to one file; a share of them per
# structure, as for the one-shot tasks.
project_ids=(ayy c2 biloop ua3 g4-stem g4-helix g4-pair g4 tloop tat gu-pair aa-pair sum-b glu asp gln
             asn protein-stem tetrad)
case_project() {
  local i
  for ((i = $2 % share; i < ${#project_ids[@]}; i += share)); do
    v "project:${project_ids[$i]}" project -i="$1" --id-name="${project_ids[$i]}" -o=p.txt
  done
}

# task: the utilities on one structure.
case_task() {
  v frame-pair task -i="$1" --frame-pair=last --remove-pair -o=fp.pdb
  v frame-nt task -i="$1" --frame-nt=1 --remove-nt -o=fn.pdb
  v seal-backbone task -i="$1" --seal-backbone -o=sb.pdb
  v clash task -i="$1" --clash -o=cl.txt
  v o2 task -i="$1" --o2=remove -o=o2.pdb
  v stacking-diagram task -i="$1" --stacking-diagram=fill,label,hbond -o=sd.pml
  v merge-files task --merge-files="$1 $1 nmr" -o=merged.pdb
  v ls-fit-files task --ls-fit-files="$1 $1" -o=fit.pdb
}
case_task_model() {
  v model-num task -i="$1" --model-num=2 -o=m2.pdb
}
# PyMOL renders: a few structures only.
case_render() {
  v hbond-run -i="$1" --get-hbond=pymol,run -o=hr.pml
  v stacking-run task -i="$1" --stacking-diagram=fill,label,run -o=sr.pml
  v stacking-session task -i="$1" --stacking-diagram=fill,label,run,session --prefix=s -o=ss.pml
  v cartoon-block -i="$1" --cartoon-block=view,run --block-file=wc -o=cb.pml
  # the image named as PyMOL names its raw render: the run means that file
  local base
  base=$(basename "$1")
  v cartoon-image -i="$1" --cartoon-block=view,run --block-file=wc --cartoon-image="${base%.*}-pymol.png" -o=ci.pml
}

# search: a 4-pair query over a few targets, one at a time and as a list.
case_search() {
  v query fiber --seq=GCGC -o=query.pdb || return
  v search search --query=query.pdb --target="$1" --trx-file=trx.txt --more || return
  v search-single search --query=query.pdb --target="$1" --single --order=tm || return
  v search-stretch search --stretched=slide:2,roll=-10 --target="$1"
}
case_search_list() {
  printf '%s\n' "${search_targets[@]}" >targets.txt
  v query fiber --seq=GCGC -o=query.pdb || return
  v search-list search --query=query.pdb --target-list=targets.txt --pair --order=cos --trx-file=t.txt
  v search-cif search --query=query.pdb --target="${search_targets[0]}" --trx-file=t2.txt --cif-output
}

# fiber and composite, which read no structure.
case_fiber() {
  local m
  v fiber-list fiber --list || return
  for m in 1 4 6 9 12 15 20 25 30 35 40 45 50 55 56; do
    v "fiber:$m" fiber --model="$m" --repeat=2 -o="f$m.pdb"
  done
  for m in --a-dna --b-dna --z-dna --rna --rna-duplex --g4 --pauling --pauling-dna; do
    v "fiber:$m" fiber "$m" -o="f$m.pdb"
  done
  v fiber-seq fiber --a-dna --seq='GCGC(AT)4' --cif-output -o=a.cif || return
  v check-duplex task -i=a.cif --check-duplex -o=cd.pdb
}
case_composite() {
  v circular composite --circular-dna=100 -o=circ.par
  [ -n "${bind_template:-}" ] || return 0
  v composite composite --bind="5:$bind_template" --seq='(ACGT)6' --mut -o=model.pdb
  v composite-sepa composite --bind="5:$bind_template" --seq='(ACGT)6' --sepa --cmd-file=c.sh -o=model2.pdb
}

# A list run: one report each, then all in one file.
case_ilist() {
  printf '%s\n' "${search_targets[@]}" >files.txt
  mkdir out
  v ilist --ilist=files.txt --json -o=out/
  v ilist-one --ilist=files.txt -o=one:all.txt
}

# ---- the variants ----------------------------------------------------------
# deep_copy FILE: a copy of FILE in nested folders of the case's folder, its
# path longer than 511 bytes (the structure's name is cut there for the
# reader's text only); prints the copy's path.
deep_copy() {
  local deep=$PWD/long-path k=0
  while [ ${#deep} -le 640 ]; do
    k=$((k + 1))
    deep+=/$(printf 'a-folder-named-at-some-length-%02d-%060d' "$k" 0)
  done
  mkdir -p "$deep" && cp "$1" "$deep/" && printf '%s\n' "$deep/$(basename "$1")"
}

# The users' files of the crowded folder: named like the program's families
# and like other prefixes' own names; the input takes one of the first five
# names (with its own extension), and A-x.EXT links to it.
crowd_inputs=(A-DNA GC-rich U-turn T-box stacks-set)
crowd_names=("${crowd_inputs[@]/%/.pdb}" other-pairs.pdb other-stacks.pdb other-dsStepPars.txt
             other-torsions.txt other-2ndstrs.dbn other-summary.csv other-prog.log other-bestview.pdb
             trna-helices.pdb other-lock x-lock notes.txt)
# other commands' fixed names, each with the cases that write it or clean it
# up (the main command's and triz's clean-ups): not put there
crowd_fixed=(
  "search-results.csv|main json triz search search_list ilist"
  "search-targets.txt|main json triz search search_list ilist"
  "query-with-target.pdb|main json triz search search_list"
  "PDB-lists.txt|main json triz search search_list ilist"
  "valid-mutations.dat|main json triz mutate composite"
  "vask-rebuildPars.txt|main json triz analyze analyze_more composite"
  "vask-circular.pdb|main json triz composite"
)
# crowd_fill CASE FILE INDEX: the users' files in the working folder, their
# checksums kept (crowd_sums, crowd_link); crowd_input: the input's name.
crowd_fill() {
  local n e cases
  crowd_list=("${crowd_names[@]}")
  for e in "${crowd_fixed[@]}"; do
    cases=" ${e#*|} "
    [[ $cases == *" $1 "* ]] || crowd_list+=("${e%%|*}")
  done
  for n in "${crowd_list[@]}"; do printf "a user's file named %s\n" "$n" >"$n"; done
  crowd_input=-
  if [ "$2" != - ]; then
    crowd_input=${crowd_inputs[$(($3 % ${#crowd_inputs[@]}))]}.${2##*.}
    cp "$2" "$crowd_input"
    ln -s "$crowd_input" "A-x.${2##*.}"
    crowd_list+=("$crowd_input")
    crowd_link=A-x.${2##*.}
  fi
  crowd_sums=$(md5sum -- "${crowd_list[@]}")
}
# crowd_check: one verdict line, FAIL naming each user's file that changed,
# went or (the link) points elsewhere.
crowd_check() {
  local bad="" n
  while IFS= read -r n; do
    if [ -e "$n" ]; then bad+="$n (changed) "; else bad+="$n (gone) "; fi
  done < <(md5sum -c --quiet - <<<"$crowd_sums" 2>/dev/null | sed -n 's/: FAILED.*//p' | sort -u)
  if [ "$crowd_input" != - ] && [ "$(readlink "$crowd_link")" != "$crowd_input" ]; then bad+="$crowd_link "; fi
  if [ -n "$bad" ]; then
    echo "FAIL check crowd-files@crowd $case_file | users' files touched: $bad| cd $PWD"
  else
    echo "ok check crowd-files@crowd $case_file | | cd $PWD"
  fi
}

# run_case NAME FILE INDEX VARIANT: one case in a fresh folder under the
# scratch folder, as it is or in a variant (long, crowd); prints its
# verdicts.
run_case() {
  local name=$1 file=$2 dir t
  dir=$(mktemp -d "$scratch/case.XXXXXX")
  cd "$dir" || exit 1
  run_no=0
  case_file=-
  [ "$file" = - ] || case_file=$(basename "$file")
  variant=$4 crowd_log=""
  case $variant in
    long)
      if [ "$file" != - ]; then
        file=$(deep_copy "$file")
      else
        for t in "${!search_targets[@]}"; do search_targets[t]=$(deep_copy "${search_targets[t]}"); done
        [ -z "$bind_template" ] || bind_template=$(deep_copy "$bind_template")
      fi
      ;;
    crowd)
      crowd_fill "$name" "$file" "$3"
      [ "$file" = - ] || file=$crowd_input
      crowd_log=AT-run.pdb
      ;;
  esac
  {
    "case_$name" "$file" "$3"
    [ "$variant" != crowd ] || crowd_check
  } >"$dir/verdicts.txt"
  cat "$dir/verdicts.txt"
  if [ "$keep" = 1 ] && grep -q '^FAIL ' "$dir/verdicts.txt"; then
    echo "kept $dir"
  else
    cd "$scratch" && rm -rf "$dir"
  fi
}

# A worker: this script again, for one case of the plan
# ("name|file|index|variant").
if [ "${1:-}" = --run-case ]; then
  IFS='|' read -r name file idx variant <<<"$2"
  declare -A want_status=()
  for e in "${expected[@]}"; do
    read -r l f st <<<"$e"
    want_status["$l $f"]=$st
  done
  mapfile -t search_targets <<<"$SWEEP_SEARCH_TARGETS"
  exe=$SWEEP_EXE limit=$SWEEP_LIMIT keep=$SWEEP_KEEP scratch=$SWEEP_SCRATCH bind_template=$SWEEP_BIND
  run_case "$name" "$file" "$idx" "$variant"
  exit 0
fi

exe=$(readlink -f "${1:?usage: sweep_commands.sh EXE DATA_DIR [MAX_BYTES]}")
data=$(readlink -f "${2:?usage: sweep_commands.sh EXE DATA_DIR [MAX_BYTES]}")
max_bytes=${3:-0}
jobs=${JOBS:-$(nproc)}
[ -x "$exe" ] || { echo "sweep_commands.sh: no executable $exe" >&2; exit 2; }
[ -d "$data" ] || { echo "sweep_commands.sh: no folder $data" >&2; exit 2; }
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vask-sweep.XXXXXX")
[ "${KEEP:-0}" = 1 ] || trap 'rm -rf "$scratch"' EXIT
self=$(readlink -f "$0")

# ---- the plan --------------------------------------------------------------
files=()
large=()
for f in "$data"/*.pdb "$data"/*.cif "$data"/*.PDB "$data"/*.CIF "$data"/*.ent "$data"/*.mmcif; do
  [ -f "$f" ] || continue
  if [ "$max_bytes" -gt 0 ] && [ "$(stat -c %s "$f")" -gt "$max_bytes" ]; then large+=("$f"); else files+=("$f"); fi
done
[ $((${#files[@]} + ${#large[@]})) -gt 0 ] || { echo "sweep_commands.sh: no structure in $data" >&2; exit 1; }
is_ensemble() {
  grep -qm1 '^MODEL ' "$1" ||
    awk '/^_atom_site\.pdbx_PDB_model_num/ {m=1} m && /^(ATOM|HETATM) / && $NF ~ /^[0-9]+$/ && $NF > 1 {found=1; exit} END {exit !found}' "$1"
}
# a few structures of each kind for the costly cases, where present
pick() {
  local n out=()
  for n in "$@"; do [ -f "$data/$n" ] && out+=("$data/$n"); done
  printf '%s\n' "${out[@]}"
}
mapfile -t search_targets < <(pick 1bna.pdb 1ehz.pdb 2hy9.cif 1kx5.pdb 355d.pdb 3siu.pdb)
[ ${#search_targets[@]} -gt 0 ] || search_targets=("${files[0]}")
mapfile -t render_files < <(pick 1ehz.pdb 1bna.pdb)
[ ${#render_files[@]} -gt 0 ] || render_files=("${files[0]}")
bind_template=$(pick 1a73-assembly-1.cif | head -1)
# the variants' structures: a tRNA, a DNA duplex, a protein-DNA complex (for
# triz's per-contact files) and an mmCIF one
mapfile -t variant_files < <(pick 1ehz.pdb 1bna.pdb 1d66.pdb 1a73-assembly-1.cif)
[ ${#variant_files[@]} -gt 0 ] || variant_files=("${files[0]}")
# Debian's pymol runs the first python3 on the path: the system one here,
# whatever else the path holds. Without PyMOL the renders are left out.
if /usr/bin/python3 -c 'import pymol' >/dev/null 2>&1; then
  mkdir "$scratch/bin"
  printf '#!/bin/sh\nexec /usr/bin/python3 -m pymol "$@"\n' >"$scratch/bin/pymol"
  chmod +x "$scratch/bin/pymol"
  export PATH="$scratch/bin:$PATH"
else
  echo "note: no PyMOL (/usr/bin/python3 -m pymol): the renders are left out"
  render_files=()
fi
export SWEEP_EXE=$exe SWEEP_LIMIT=${RUN_TIMEOUT:-300} SWEEP_KEEP=${KEEP:-0} SWEEP_SCRATCH=$scratch \
  SWEEP_BIND=$bind_template SWEEP_SEARCH_TARGETS
SWEEP_SEARCH_TARGETS=$(printf '%s\n' "${search_targets[@]}")

plan=$scratch/plan.txt
{
  k=0
  for f in "${large[@]}"; do echo "main|$f|$k"; k=$((k + 1)); done
  for f in "${files[@]}"; do
    for c in main json pairs blocks oneshots triz analyze mutate project task; do echo "$c|$f|$k"; done
    # the readers of view files and the other frames of analyze depend
    # little on the structure: a share of the structures
    case $((k % share)) in 0) echo "analyze_more|$f|$k" ;; 1) echo "views|$f|$k" ;; esac
    if is_ensemble "$f"; then
      echo "nmr|$f|$k"
      echo "triz_nmr|$f|$k"
      echo "task_model|$f|$k"
    fi
    k=$((k + 1))
  done
  for f in "${search_targets[@]}"; do echo "search|$f|0"; done
  for f in "${render_files[@]+"${render_files[@]}"}"; do echo "render|$f|0"; done
  echo "search_list|-|0"
  echo "fiber|-|0"
  echo "composite|-|0"
  echo "ilist|-|0"
  # the variants: every command over a few structures, each structure taking
  # its own share of the one-shot tasks and project's analyses
  for v in long crowd; do
    k=0
    for f in "${variant_files[@]}"; do
      for c in main json pairs blocks oneshots triz analyze mutate project task; do echo "$c|$f|$k|$v"; done
      if is_ensemble "$f"; then printf '%s\n' "nmr|$f|$k|$v" "triz_nmr|$f|$k|$v" "task_model|$f|$k|$v"; fi
      k=$((k + 1))
    done
    # the renders of one structure (PyMOL takes seconds a run)
    for r in "${render_files[@]+"${render_files[@]}"}"; do
      case " ${variant_files[*]} " in *" $r "*) echo "render|$r|0|$v"; break ;; esac
    done
    echo "search|${variant_files[0]}|0|$v"
    for c in search_list composite ilist; do echo "$c|-|0|$v"; done
    [ "$v" = long ] || echo "fiber|-|0|$v"
  done
} >"$plan"

start=$SECONDS
# the costliest cases first, so that no long one starts last
{ grep -E '^(main|json)[|]' "$plan"; grep -vE '^(main|json)[|]' "$plan"; } |
  xargs -P "$jobs" -d '\n' -n 1 "$self" --run-case >"$scratch/results.txt"
took=$((SECONDS - start))

results=$scratch/results.txt
[ "${KEEP:-0}" = 1 ] && echo "results and kept folders: $scratch"
runs=$(grep -E '^(ok|FAIL) ' "$results" | grep -cvE '^[a-zA-Z]+ check ')
checks=$(grep -cE '^(ok|FAIL) check ' "$results")
fails=$(grep -c '^FAIL ' "$results")
echo "sweep_commands.sh: $runs runs and $checks checks of a crowded folder in ${took}s on $jobs jobs ($(wc -l <"$plan") cases, ${#files[@]} structures, ${#large[@]} over $max_bytes bytes run by the main command only), $fails failed"
echo "runs per command: $(awk '($1 == "ok" || $1 == "FAIL") && $2 != "check" {print $2}' "$results" | sort | uniq -c |
  awk '{printf "%s%s %d", (NR > 1 ? ", " : ""), $2, $1}')"
echo "of which with the input under a long path (${#variant_files[@]} structures): $(grep -cE '^(ok|FAIL) [^ ]+ [^ ]+@long ' "$results"), in a crowded folder: $(grep -E '^(ok|FAIL) [^ ]+ [^ ]+@crowd ' "$results" | grep -cvE '^[a-zA-Z]+ check ')"
# the failures by command and run label: the structures, then each distinct
# message once with a command line that shows it
if [ "$fails" -gt 0 ]; then
  echo "failures:"
  grep '^FAIL ' "$results" | sort -k2,3 -k4,4 | awk -F' [|] ' '
    { split($1, w, " "); key = w[2] " " w[3]
      if (key != last) { flush(); last = key; n = 0; files = ""; m = 0 }
      n++
      if (n <= 10) files = files (files == "" ? "" : ",") w[4]
      msg = $2; gsub(/\047[^\047]*\047/, "\047...\047", msg); gsub(/[^ ]*\/[^ ]*/, "...", msg)
      if (!(msg in seen) && m < 3) { seen[msg] = 1; m++; ex[m] = $2 "\n      " $3 } }
    function flush(   i) {
      if (last == "") return
      printf "  %s: %d run%s (%s%s)\n", last, n, (n > 1 ? "s" : ""), files, (n > 10 ? ", ..." : "")
      for (i = 1; i <= m; i++) printf "    %s\n", ex[i]
      delete seen }
    END { flush() }'
fi
[ "$runs" -gt 0 ] || { echo "sweep_commands.sh: no run made" >&2; exit 1; }
[ "$fails" -eq 0 ]
