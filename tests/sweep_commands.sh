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
# structures they came from and a command line for each message. It fails
# too when its results are incomplete: a case of the plan that reported no
# verdicts, or fewer verdict lines than the case counted (a worker lost, or
# two workers' lines written over each other).
#
# As an ordinary user: root writes in any folder, so the cases that depend
# on permissions, and every case of every SWEEP_SHARE-th structure, every
# other search target, search's list, fiber, composite and the list run are
# an ordinary user's. Where the sweep runs as root they run as the user
# nobody (through setpriv), with copies of the program, of its data home
# (BELQO_VASK) and of their inputs that nobody can read, in a scratch folder
# of nobody's (the checkout and the data set may lie in folders only root
# enters); each of their runs is marked ~USER in its verdict, and every
# command must have such runs. The permission cases: from a working folder
# the user cannot write (ro-folder), the main command and analyze with their
# reports elsewhere; and each command's report sent to /dev/stdout, to
# /dev/null and to the user's existing file in a folder they cannot write
# (user-outputs), each of which must succeed. A check that cannot be made
# here (a permission case as root, runs meant for an ordinary user without
# one) is a SKIP, which fails the sweep unless SWEEP_ALLOWED_SKIPS names it
# (sweep.NAME, as .ci/expected-skips lists it).
#
# A few small structures (the variant picks below; the first every command,
# the others those whose files come from what the input holds, see
# variant_plan) run twice more:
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
#           untouched (same checksum; the link still that link). Beside
#           them lie earlier runs' files under every name of the program's
#           own (src/files/own_names.hpp) that no run's clean-up removes
#           (the prefixed ones under each prefix the cases use): a run that
#           is not a clean-up may write them again, but removes none but
#           those its plan removes, and its report lists none it did not
#           write.
#
# The same structures (as variant_plan shares them) run six times more,
# with names at their limits and odd folders (see run_case): a base name of
# 247-250 bytes, a --prefix of 245 bytes, --prefix=pdir/p, a --prefix of a
# 200-byte folder and a 100-byte name, the report in a folder that does not
# exist, the input in a folder of an odd name ('p(1', 'd$x', ...). There a
# run either ends as the table expects, or is refused with a line starting
# "[e]" and leaves nothing new in the folder (recursively) but its logs;
# where the folder's name is one PyMOL (or Jmol) loads, a run that writes
# its scripts is not refused, and each script it writes loads the input in
# PyMOL (Jmol) where installed; a run under a long prefix writes nothing
# under a cut one. It prints the cases and runs per variant, the refusals
# and the failures.
#
#   tests/sweep_commands.sh EXE DATA_DIR [MAX_BYTES]
#
# MAX_BYTES (default 0: no limit): larger files get the main command's case
# only, to bound the time. Environment: JOBS (parallel cases, default nproc),
# RUN_TIMEOUT (seconds of processor time per run, default 300), SWEEP_SHARE (the one-shot
# tasks, project's analyses, view files and analyze's other frames run on
# every SWEEP_SHARE-th structure or take that share each; default 3),
# SWEEP_CASE_SHARE (the everyday cases but the one-shot tasks and
# project's analyses run on every SWEEP_CASE_SHARE-th
# structure, every structure an ordinary user's among them; a divisor of
# SWEEP_SHARE, default 1), SWEEP_ROTATION (which of those shares each
# structure takes, and which structures run as an ordinary user, turn with
# it: CI passes its rotation, so that every pairing comes round over
# successive mains; default 0), SWEEP_VARIANT_SHARE (the variants but
# plain run one of that many each, by SWEEP_ROTATION; default 1), KEEP=1
# (keep the scratch folder: the results and the folders of failed cases),
# SWEEP_VARIANTS (the parts to run, default all: plain long crowd longbase
# prefix prefix-dir prefix-longdir nodir odd; plain is the sweep over every
# structure), SWEEP_ALLOWED_SKIPS (the skips allowed, as above).
set -uo pipefail
# scratch_dir (the ordinary user's copy of this script has its own copy)
. "$(dirname "$(readlink -f "$0")")/run_files.sh" || exit 2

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
  # an alignment of the amino acids on the bases: none in a structure without protein
  "align-str 1ehz.pdb 1" "align-str 4gqj-assembly1.cif 1"
)

# ---- one run ---------------------------------------------------------------
# v LABEL ARGS...: one run of the executable in the case's folder; prints
# "ok|FAIL <command> <label> <file> ..." and returns 0 when it ended as
# expected (so a case stops at its first failed step). The variants change
# the arguments first (variant_args), and the folder checks look at what the
# run left (folder_checks).
v() {
  local label=$1
  shift
  # listing the runs (--list-runs): the label and the arguments, no run
  if [ "${list_runs:-0}" = 1 ]; then
    local line
    printf -v line '%q ' "$@"
    echo "$label|${line% }"
    return 0
  fi
  run_no=$((run_no + 1))
  local n=$run_no cmd=main
  case ${1:-} in analyze | rebuild | mutate | fiber | composite | triz | search | project | task) cmd=$1 ;; esac
  local -a args=()
  variant_args "$@"
  local before="" after=""
  [ "$snapshots" != 1 ] || before=$(listing)
  local t0=${EPOCHREALTIME/./}
  # processor time bounds a run, which a loaded machine does not stretch; the
  # wall clock, at ten times as long, only stops a run that waits for ever
  (ulimit -S -t "$limit" && exec timeout -s KILL "$((limit * 10))" "$exe" "${args[@]}") </dev/null >"$cap/out.$n" 2>"$cap/err.$n"
  local rc=$? ms=$(((${EPOCHREALTIME/./} - t0) / 1000)) verdict=ok detail="" logs=("$cap/out.$n" "$cap/err.$n") a
  [ "$snapshots" != 1 ] || after=$(listing)
  local want=${want_here:-${want_status["$label $case_file"]:-0}} script=""
  for a in "${args[@]}"; do
    case $a in
      --run-log=* | -run-log=*) [ -f "${a#*=}" ] && logs+=("${a#*=}") ;;
      -o=*.pml | -o=*.jmol | -o=*.scr | -o=*.spt) script=${a#-o=} ;;
    esac
  done
  if grep -qE 'internal error|ERROR: (Address|Leak|Thread)Sanitizer|WARNING: ThreadSanitizer|runtime error:|Uncaught exception' "${logs[@]}"; then
    verdict=FAIL
    detail=$(grep -hE 'internal error|ERROR: |WARNING: ThreadSanitizer|runtime error:|Uncaught' "${logs[@]}" | head -2 | tr '\n' ' ')
  elif [ "$rc" -eq 152 ]; then
    verdict=FAIL detail="over ${limit}s of processor time"
  elif [ "$rc" -eq 137 ]; then
    verdict=FAIL detail="killed (still waiting after $((limit * 10))s, or signal 9)"
  elif [ "$rc" -gt 1 ]; then
    verdict=FAIL detail="status $rc: $(tail -c 300 "$cap/err.$n" | tr '\n' ' ')"
  elif [ "$must_refuse" = 1 ] && { [ "$rc" -ne 1 ] || ! grep -q '^\[e\] ' "$cap/err.$n" || [ "$before" != "$after" ]; }; then
    verdict=FAIL detail="status $rc, not refused with an \"[e]\" line before its first write: $(grep -v '^$\|Time used\|Processing' "$cap/err.$n" | tail -1); new or changed: $(diff <(echo "$before") <(echo "$after") | sed -n 's/^> //p' | cut -f1 | head -5 | tr '\n' ' ')"
  elif [ "$rc" -ne "$want" ] && ! may_refuse "$@"; then
    verdict=FAIL detail="status $rc, expected $want: $(grep -v '^$\|Time used\|Processing' "$cap/err.$n" | tail -1)"
  elif [ "$rc" -eq 0 ] && [ -n "$script" ] && a=$(missing_load "$script") && [ -n "$a" ]; then
    verdict=FAIL detail="$script loads a file that is not there: ${a:0:80}... (${#a} bytes)"
  elif [ "$snapshots" = 1 ] && folder_checks "$rc" "${logs[@]}" && [ -n "$fc_out" ]; then
    verdict=FAIL detail=$fc_out
  elif [ "$rc" -eq 0 ] && [ -n "$odd_dir" ] && scripts_load "$script" && [ -n "$fc_out" ]; then
    verdict=FAIL detail=$fc_out
  fi
  # a refusal the variant allows: its cause
  [ "$verdict" != ok ] || [ "$rc" -eq "$want" ] || detail="refused: $(grep -m1 '^\[e\]' "$cap/err.$n" | cut -c1-300)"
  local line where=$PWD
  printf -v line '%q ' "${args[@]}"
  # the case's folder goes at its end unless kept: the command line shown
  # then runs in a fresh one, never in the folder it is pasted in (a run
  # there leaves its files in a checkout)
  [ "$keep" = 1 ] || where='"$(mktemp -d)"'
  echo "$verdict $cmd $label${variant:+@$variant}$as_mark $case_file rc=$rc ${ms}ms | $detail | cd $where && belqo-vask ${line% }"
  [ "$verdict" = ok ] || return 1
  # a report sent to a missing folder wrote no input for the case's next
  # steps: the run as the case has it, unchecked, writes them
  if [ "$nodir" = 1 ] && [ "${args[*]}" != "$*" ]; then
    (ulimit -S -t "$limit" && exec timeout -s KILL "$((limit * 10))" "$exe" "$@") </dev/null >"$cap/out.$n.as-is" 2>"$cap/err.$n.as-is"
    rc=$?
  fi
  # a refused run made nothing the case's next steps read
  [ "$rc" -eq "$want" ]
}

# variant_args ARGS...: the arguments of a run in this variant (into args):
# the variant's prefix for every run (in place of the case's own), a report
# (-o) in a folder that does not exist.
variant_args() {
  local a has_prefix=0
  for a in "$@"; do
    case $a in
      --prefix=*) [ -z "$set_prefix" ] || a=--prefix=$set_prefix has_prefix=1 ;;
      -o=one:*) [ "$nodir" != 1 ] || a=-o=one:nodir/${a#-o=one:} ;;
      -o=*) [ "$nodir" != 1 ] || a=-o=nodir/${a#-o=} ;;
    esac
    args+=("$a")
  done
  [ -z "$set_prefix" ] || [ "$has_prefix" = 1 ] || args+=("--prefix=$set_prefix")
}

# may_refuse ARGS...: whether a run of this variant (ARGS as the case gives
# them, args as run) may end with status 1 (a refusal, which folder_checks
# then holds to its rule) where the table wants 0: with names at their
# limits, its report in a missing folder, or a folder a script the run
# writes cannot load; not where the scripts load that folder.
may_refuse() {
  # a case that checks a refusal itself (its folder and its "[e]" line)
  [ "$refusable" != 1 ] || return 0
  [ "$rules" = 1 ] || return 1
  # a report of its own in a missing folder (the others: as the table says)
  [ "$nodir" != 1 ] || [ "${args[*]}" != "$*" ] || return 1
  [ -n "$odd_dir" ] || return 0
  local a
  for a in "$@"; do
    case $a in
      --g4=*pymol* | --get-hbond=*pymol* | --blocview* | --cartoon-block* | --stacking-diagram* | -o=*.pml)
        [ "$odd_pymol" = breaks ] && return 0 ;;
      --get-hbond=*jmol* | -o=*.jmol | -o=*.spt | -o=*.scr)
        [ "$odd_jmol" = breaks ] && return 0 ;;
    esac
  done
  return 1
}

# listing: the working folder's entries, recursively, one "path<TAB>type
# size mtime" a line.
listing() {
  find . -mindepth 1 -printf '%P\t%y %s %T@\n' 2>/dev/null
}

# folder_checks STATUS LOGS...: what is wrong with the folder after a run
# (before, after and args as v has them), into fc_out (empty when nothing),
# and the new entries into new_files:
#   - a refusal (status 1) names its cause on a line starting "[e]" and
#     leaves nothing new but its logs (the run log, the program log);
#   - a run under a long prefix writes nothing under a cut one;
#   - a run that is not a clean-up leaves the earlier runs' files (crowd)
#     but those it writes again and the removals its plan makes: the .alc
#     pieces of an --alcfile (or --mdlfile) run, mutate's
#     valid-mutations.dat and the plane-contact files of a --debug run;
#   - its report lists only files it wrote.
folder_checks() {
  local rc=$1 a p prefix="" runlog="" prglog="" cleanup=0 alc=0 debug=0 report="" out=""
  shift
  for a in "${args[@]}"; do
    case $a in
      --prefix=*) prefix=${a#*=} ;;
      --run-log=*) runlog=${a#*=} ;;
      --prg-log=*) prglog=${a#*=} ;;
      --cleanup) cleanup=1 ;;
      --alcfile* | --mdlfile*) alc=1 ;;  # a molfile is made from the Alchemy pieces
      --debug*) debug=1 ;;
      -o=one:*) report=${a#-o=one:} ;;
      -o=*) report=${a#-o=} ;;
    esac
  done
  local -A was=() now=()
  while IFS=$'\t' read -r p a; do [ -z "$p" ] || was[$p]=$a; done <<<"$before"
  while IFS=$'\t' read -r p a; do [ -z "$p" ] || now[$p]=$a; done <<<"$after"
  local new=() gone=() cut=() listed=()
  new_files=()
  for p in "${!now[@]}"; do
    [ -n "${was[$p]+x}" ] && continue
    new_files+=("$p")
    case $p in
      "$runlog" | "$prglog" | "${prefix:-vask}-prog.log" | vask-prog.log | triz-prog.log) continue ;;
    esac
    new+=("$p")
  done
  fc_out=""
  if [ "$rc" -ne 0 ]; then
    [ "$rules" = 1 ] || return 0
    # an end the status table documents (an alignment without amino acids
    # near the bases ends with its own message and its frame files) is no
    # refusal of the run's names
    [ "$rc" -ne "$want" ] || return 0
    grep -q '^\[e\] ' "$@" || out+="refused without an \"[e]\" line; "
    [ ${#new[@]} -eq 0 ] || out+="refused, left ${#new[@]} new: $(printf '%s ' "${new[@]}" | cut -c1-600)"
    fc_out=$out
    return 0
  fi
  # the prefix whole: with a folder part, every new file in that folder
  # starts with it; else every new name that begins like it
  if [ -n "$set_prefix" ] && [ ${#set_prefix} -gt 64 ]; then
    for p in "${new[@]}"; do
      if [[ $set_prefix == */* ]]; then
        [[ $p == "${set_prefix%/*}/"* && $p != "$set_prefix-"* ]] && cut+=("$p")
      else
        [[ $p == "${set_prefix:0:64}"* && $p != "$set_prefix-"* ]] && cut+=("$p")
      fi
    done
    [ ${#cut[@]} -eq 0 ] || out+="written under a cut prefix: $(printf '%s ' "${cut[@]}" | cut -c1-600); "
  fi
  if [ "$cleanup" = 0 ]; then
    for p in "${earlier[@]+"${earlier[@]}"}"; do
      [ -n "${was[$p]+x}" ] && [ -z "${now[$p]+x}" ] || continue
      case $p in
        *.alc) [ "$alc" = 1 ] && continue ;;
        valid-mutations.dat) [ "$cmd" = mutate ] && continue ;;
        *-planeCnts.??? | *-planePairs.??? | *-planeStacks.??? | *-planeTshapes.???) [ "$debug" = 1 ] && continue ;;
      esac
      gone+=("$p")
    done
    [ ${#gone[@]} -eq 0 ] || out+="removed earlier runs' files: $(printf '%s ' "${gone[@]}" | cut -c1-600); "
  fi
  if [[ $report == *.txt || $report == *.json ]] && [ -f "$report" ]; then
    while IFS= read -r p; do
      p=${p#./}
      [ -n "$p" ] && [ -n "${was[$p]+x}" ] && [ "${was[$p]}" = "${now[$p]-}" ] && listed+=("$p")
    done < <(listed_files "$report")
    [ ${#listed[@]} -eq 0 ] || out+="its report lists files it did not write: $(printf '%s ' "${listed[@]}" | cut -c1-600); "
  fi
  fc_out=$out
}

# listed_files REPORT: the additional files a report lists (text: the list
# after "List of N additional files"; JSON: "auxfiles").
listed_files() {
  if [ "$(head -c 1 "$1")" = "{" ]; then
    jq -r '.. | objects | .auxfiles? // empty | .[] | .name? // empty' "$1" 2>/dev/null
  else
    awk '/^List of [0-9]+ additional file/ {on = 1; next}
      on && /^ *[0-9]+ / {sub(/^ *[0-9]+ /, ""); if (!sub(/^-- /, "")) sub(/ -- .*/, ""); print; next}
      {on = 0}' "$1"
  fi
}

# missing_load SCRIPT: the first file a PyMOL or Jmol script loads (load
# "NAME"..., relative to the working folder) that does not exist, or nothing.
missing_load() {
  local name
  while IFS= read -r name; do
    [ -e "$name" ] || { printf '%s' "$name"; return; }
  done < <(sed -n 's/^[[:space:]]*load[[:space:]]\{1,\}"\([^"]*\)".*/\1/p' "$1" 2>/dev/null)
}

# scripts_load SCRIPT: with the input in an odd folder, the scripts the run
# wrote (SCRIPT, the -o, and the new .pml and .scr files: new_files) that
# name that folder, each one's load lines run by PyMOL or Jmol (JmolData)
# where they are installed: what failed to load into fc_out, or nothing.
scripts_load() {
  local s out="" k=0 log
  local -A seen=()
  for s in "$1" "${new_files[@]+"${new_files[@]}"}"; do
    [[ $s == *.pml || $s == *.scr || $s == *.spt || $s == *.jmol ]] || continue
    [ -f "$s" ] && [ -z "${seen[$s]+x}" ] || continue
    seen[$s]=1
    grep -qF "$odd_dir/" "$s" || continue
    k=$((k + 1))
    log=$cap/load.$run_no.$k.log
    case $s in
      *.pml)
        [ -n "$pymol_py" ] || continue
        { grep -E '^[[:space:]]*load[[:space:]]' "$s"; echo 'print("VASK_ATOMS", cmd.count_atoms("all"))'; } >"$cap/load.$k.pml"
        HOME=$cap timeout 120 "$pymol_py" -m pymol -cq "$cap/load.$k.pml" >"$log" 2>&1
        if grep -qE 'Error|unquote failed|Traceback' "$log" || ! grep -qE '^VASK_ATOMS [1-9]' "$log"; then
          out+="PyMOL cannot load what $s loads: $(grep -E 'Error|unquote|VASK' "$log" | head -2 | tr '\n' ' '); "
        fi
        ;;
      *)
        [ -n "$jmol_jar" ] || continue
        { grep -E '^[[:space:]]*load[[:space:]]' "$s"; echo 'print "VASK_ATOMS " + {*}.size;'; } >"$cap/load.$k.spt"
        # (without UsePerfData the JVM leaves no hsperfdata folder in /tmp)
        HOME=$cap timeout 120 java -XX:-UsePerfData -Djava.awt.headless=true -jar "$jmol_jar" -n -s "$cap/load.$k.spt" \
          -x >"$log" 2>&1
        if grep -q 'ERROR' "$log" || ! grep -qE '^VASK_ATOMS [1-9]' "$log"; then
          out+="Jmol cannot load what $s loads: $(grep -E 'ERROR|VASK' "$log" | head -2 | tr '\n' ' '); "
        fi
        ;;
    esac
  done
  fc_out=$out
}

# ---- the cases -------------------------------------------------------------
# case_NAME FILE: the runs of one case, in its fresh folder (the working
# folder); FILE is the structure's path, or - for a case that reads none.

# made NAME: a file a run of the case wrote, not an earlier run's file the
# crowded folder started with.
made() {
  [ "${list_runs:-0}" != 1 ] && [ -f "$1" ] && [ "$(head -c 22 "$1")" != "an earlier run's file " ]
}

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
# which share each structure takes turns with SWEEP_ROTATION (CI's rotation)
rotation=${SWEEP_ROTATION:-0}
[[ $rotation =~ ^[0-9]+$ ]] || { echo "sweep_commands.sh: SWEEP_ROTATION is not a number" >&2; exit 2; }
# the other everyday cases' share of the structures (the ordinary user's
# among them: a divisor of SWEEP_SHARE keeps it so)
case_share=${SWEEP_CASE_SHARE:-1}
[[ $case_share =~ ^[1-9][0-9]*$ ]] && [ $((share % case_share)) -eq 0 ] ||
  { echo "sweep_commands.sh: SWEEP_CASE_SHARE is not a divisor of SWEEP_SHARE ($share)" >&2; exit 2; }
case_oneshots() {
  local k=$2 i ext
  for ((i = (k + rotation) % share; i < ${#one_shots[@]}; i += share)); do
    # the scripts by their extensions, so that their loads are checked
    case ${one_shots[$i]} in *pymol*) ext=pml ;; *jmol*) ext=jmol ;; *) ext=out ;; esac
    v "one-shot:${one_shots[$i]%%=*}" -i="$1" -o="task$i.$ext" "${one_shots[$i]}"
  done
}
# The principal-axis views, then a view file read back, with and without
# --more=9 (which lists the file's tokens).
case_views() {
  v view -i="$1" -o=v.pdb --view=all || return
  made "$pfx-rotmat.txt" || return 0
  cp "$pfx-rotmat.txt" view.txt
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
# triz on 5-methyl-C beside amino acids: the files named after the input.
case_methyl() {
  v triz-methyl triz -i="$1" -o=t.txt --methyl --auxfile
}
case_triz_nmr() {
  v triz-nmr triz -i="$1" -o=t.txt --nmr --auxfile
}

# analyze, then the rebuilds from its outputs: the step and helical
# parameters, and the frames the first rebuild used.
case_analyze() {
  v analyze analyze -i="$1" --rebuild -o=a.par || return
  if made "$pfx-dsStepPars.txt"; then
    v rebuild-steps rebuild --par-file="$pfx-dsStepPars.txt" --backbone=B -o=r.pdb || return
    v rebuild-heli rebuild --par-file="$pfx-dsHeliPars.txt" --par-type=helical --backbone=R --conn -o=rh.pdb || return
    made "$pfx-frames.txt" && v rebuild-frames rebuild --frame-file="$pfx-frames.txt" -o=rf.pdb
  fi
}
# The other frames of analyze, one strand, and a rebuild of it.
case_analyze_more() {
  v analyze-curve analyze -i="$1" --duplex=stem,curve --rebuild -o=c.par || return
  v analyze-cehs analyze -i="$1" --duplex=cehs -o=e.par || return
  v analyze-ss analyze -i="$1" --ss --rebuild -o=s.par || return
  if made "$pfx-ssStepPars.txt"; then
    v rebuild-ss rebuild --par-file="$pfx-ssStepPars.txt" --backbone=N -o=rs.pdb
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
  for ((i = ($2 + rotation) % share; i < ${#project_ids[@]}; i += share)); do
    v "project:${project_ids[$i]}" project -i="$1" --id-name="${project_ids[$i]}" -o=p.txt
  done
}

# listable PATH: PATH as an option's blank-separated list or a list file can
# name it. The program splits those at blanks (a name there holds none), so a
# path with one (a checkout under "a b/") is given as a link under a plain
# name in the case's folder, beside its work folder.
listable() {
  if [[ $1 == *[[:space:]]* ]] && [ "${list_runs:-0}" != 1 ]; then
    mkdir -p "$cap/in" && ln -sfn "$1" "$cap/in/${1##*/}" && printf '%s\n' "$cap/in/${1##*/}"
  else
    printf '%s\n' "$1"
  fi
}

# task: the utilities on one structure.
case_task() {
  local in
  in=$(listable "$1")
  v frame-pair task -i="$1" --frame-pair=last --remove-pair -o=fp.pdb
  v frame-nt task -i="$1" --frame-nt=1 --remove-nt -o=fn.pdb
  v seal-backbone task -i="$1" --seal-backbone -o=sb.pdb
  v clash task -i="$1" --clash -o=cl.txt
  v o2 task -i="$1" --o2=remove -o=o2.pdb
  v stacking-diagram task -i="$1" --stacking-diagram=fill,label,hbond -o=sd.pml
  v merge-files task --merge-files="$in $in nmr" -o=merged.pdb
  v ls-fit-files task --ls-fit-files="$in $in" -o=fit.pdb
  # its frames file is named after the structure: the variants' structures
  [ -z "$variant" ] || v align-str task --align-str="$in $in" -o=al.txt
}
case_task_model() {
  v model-num task -i="$1" --model-num=2 -o=m2.pdb
}
# Every option that writes a PyMOL or Jmol script loading the input (the
# input in a folder of an odd name).
case_scripts() {
  v g4-pymol -i="$1" -o=g4.txt --g4=pymol
  v hbond-pymol -i="$1" --get-hbond=pymol -o=h.pml
  v hbond-labels -i="$1" --get-hbond=pymol,labels -o=hl.pml
  v hbond-jmol -i="$1" --get-hbond=jmol -o=h.jmol
  v blocview -i="$1" --blocview --block-file=wc -o=bv.pml
  v cartoon-block -i="$1" --cartoon-block=view --block-file=wc -o=cb.pml
  v stacking-diagram task -i="$1" --stacking-diagram=fill,label,hbond -o=sd.pml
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
  local t
  for t in "${search_targets[@]}"; do listable "$t"; done >targets.txt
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
  # the plane-contact debug files too in the variants
  v check-duplex task -i=a.cif --check-duplex ${variant:+--debug} -o=cd.pdb
}
case_composite() {
  v circular composite --circular-dna=100 -o=circ.par
  [ -n "${bind_template:-}" ] || return 0
  local site
  site=$(listable "$bind_template")
  v composite composite --bind="5:$site" --seq='(ACGT)6' --mut -o=model.pdb
  v composite-sepa composite --bind="5:$site" --seq='(ACGT)6' --sepa --cmd-file=c.sh -o=model2.pdb
}

# A list run: one report each, then all in one file.
case_ilist() {
  local t
  for t in "${search_targets[@]}"; do listable "$t"; done >files.txt
  mkdir out
  v ilist --ilist=files.txt --json -o=out/
  v ilist-one --ilist=files.txt -o=one:all.txt
}

# A working folder the runs cannot write (as an ordinary user: root writes
# in any folder): the main command without its auxiliary files and analyze,
# each with its report elsewhere, either run and write nothing there, or are
# refused with an "[e]" line before they write anything, the report too.
case_ro_folder() {
  if [ "$(id -u)" -eq 0 ]; then
    echo "SKIP check ro-folder $case_file | run as root, who writes in any folder | cd $PWD"
    return 0
  fi
  # the report's folder writable, the working folder not
  mkdir out ro && chmod 555 ro && cd ro || return
  local label run_args
  for label in main analyze; do
    if [ "$label" = main ]; then run_args=(-i="$1" -o=../out/main.txt --auxfile=no); else run_args=(analyze -i="$1" -o=../out/a.par); fi
    refusable=1
    v "ro-folder:$label" "${run_args[@]}"
    local rc=$?
    refusable=0
    if [ -n "$(ls -A .)" ]; then
      echo "FAIL check ro-folder:$label $case_file | wrote in a folder it cannot write: $(ls -A . | head -5 | tr '\n' ' ') | cd $PWD"
    elif [ "$rc" -ne 0 ] && ! grep -q '^\[e\] ' "$cap/err.$run_no"; then
      echo "FAIL check ro-folder:$label $case_file | ended with status 1 without an \"[e]\" line: $(tail -1 "$cap/err.$run_no") | cd $PWD"
    elif [ "$rc" -ne 0 ] && [ -n "$(ls -A ../out)" ]; then
      echo "FAIL check ro-folder:$label $case_file | refused after writing: $(ls -A ../out | tr '\n' ' ') | cd $PWD"
    else
      echo "ok check ro-folder:$label $case_file | $([ "$rc" -eq 0 ] && echo ran || echo refused) | cd $PWD"
    fi
    rm -f ../out/*
  done
  cd .. && chmod 755 ro
}

# Reports an ordinary user may write where the folder is not theirs to
# write: standard output and /dev/null (character devices), and the user's
# own existing file in a folder they cannot write, which the run rewrites in
# place (project adds to it). Every command's run of each succeeds: its
# report reaches standard output, or the file (which stays the folder's only
# entry). composite reads its model back, so /dev/null may be refused, with
# an "[e]" line before anything is written. (search is left out: it makes
# its fixed-name files beside its report, which needs the folder.)
case_user_outputs() {
  if [ "$(id -u)" -eq 0 ]; then
    echo "SKIP check user-outputs $case_file | run as root, who writes in any folder | cd $PWD"
    return 0
  fi
  mkdir ro && printf 'an earlier report\n' >ro/r.txt && chmod 555 ro || return
  # rebuild's parameters first: the main command's runs remove them
  v analyze analyze -i="$1" --rebuild -o=a.par || return
  local -a pars=(rebuild --par-file=vask-dsStepPars.txt)
  [ -f vask-dsStepPars.txt ] || pars=(rebuild --frame-file=vask-pairFrames.txt)
  user_outputs rebuild -o "${pars[@]}"
  user_outputs main -o -i="$1" --auxfile=no --run-log=/dev/null
  user_outputs analyze -o analyze -i="$1"
  user_outputs mutate -o mutate -i="$1" --enum
  user_outputs fiber -o fiber --b-dna
  if [ -n "$bind_template" ]; then
    user_outputs composite -o composite --bind="5:$(listable "$bind_template")" --seq='(ACGT)6'
  else
    user_outputs composite -o composite --circular-dna=60
  fi
  user_outputs triz -o triz -i="$1"
  user_outputs project -o project -i="$1" --id-name=tloop
  user_outputs task -o task -i="$1" --o2=remove
  chmod 755 ro
}
# user_outputs LABEL OPTION ARGS...: the run of ARGS with its report (OPTION)
# sent to each of the three, and what each must show.
user_outputs() {
  local label=$1 opt=$2 to tag earlier='an earlier report' text
  shift 2
  for to in /dev/stdout /dev/null ro/r.txt; do
    tag=existing
    [[ $to != /dev/* ]] || tag=${to#/dev/}
    printf '%s\n' "$earlier" >ro/r.txt || return
    [ "$label$to" != composite/dev/null ] || refusable=1 snapshots=1 rules=1
    if ! v "to-$tag:$label" "$@" "$opt=$to"; then
      refusable=0 snapshots=0 rules=0
      continue
    fi
    refusable=0 snapshots=0 rules=0
    text=$(cat ro/r.txt)
    if [ "$to" = /dev/stdout ] && [ ! -s "$cap/out.$run_no" ]; then
      echo "FAIL check to-stdout:$label $case_file | nothing reached standard output | cd $PWD"
    elif [ "$to" = ro/r.txt ] && [ "$(ls -A ro)" != r.txt ]; then
      echo "FAIL check to-existing:$label $case_file | made in a folder it cannot write: $(ls -A ro | tr '\n' ' ') | cd $PWD"
    elif [ "$to" = ro/r.txt ] && { [ "$text" = "$earlier" ] ||
        { [ "$label" = project ] && [ "${text%%$'\n'*}" != "$earlier" ]; } ||
        { [ "$label" != project ] && [ "${text%%$'\n'*}" = "$earlier" ]; }; }; then
      # (1ehz's T-loops: project adds lines)
      echo "FAIL check to-existing:$label $case_file | the file was not $([ "$label" = project ] && echo added to || echo rewritten): $(head -c 100 ro/r.txt | tr '\n' ' ') | cd $PWD"
    else
      echo "ok check to-$tag:$label $case_file | | cd $PWD"
    fi
  done
}

# Prefixes of each class a generated script cannot carry, under options whose
# scripts load a file named with the prefix: each run is refused with an
# "[e]" line before its first write, the folder as it was. The junction
# scripts of --more=9 are PyMOL's and Jmol's, so each class is refused there;
# the cartoon block's script, which loads the G4 trace <prefix>-G4modelBBLkg.pdb
# with G4 side blocks, is PyMOL's alone, which takes '|' and '::'.
refused_prefixes=('a"b' 'a|b' 'x::y' 'a(b')
pymol_refused_prefixes=('a"b' 'a(b')
case_refused_prefix() {
  local p
  snapshots=1 must_refuse=1 want_here=1
  for p in "${refused_prefixes[@]}"; do
    v "refused-prefix:more" -i="$1" -o=more.txt --more=9 --prefix="$p"
  done
  for p in "${pymol_refused_prefixes[@]}"; do
    v "refused-prefix:blocview" -i="$1" --blocview --block-file=g4,side -o=bv.pml --prefix="$p"
  done
  snapshots=0 must_refuse=0 want_here=""
}

# The program's own names as links to a user's file (the base pairs' and the
# plane contacts' files to one, the stems' and the plane stacks' to another),
# with --debug, which writes the plane-contact files: the run succeeds, each
# of those names it writes (its report lists it, or a plane-contact file) is
# a file of its own in place of the link, and the users' files are as they
# were.
case_linked_names() {
  printf "a user's file\n" >user1.pdb
  printf "another user's file\n" >user2.pdb
  ln -s user1.pdb vask-pairs.pdb && ln -s user1.pdb vask-planeCnts.pdb || return
  ln -s user2.pdb vask-stems.pdb && ln -s user2.pdb vask-planeStacks.pdb || return
  local sums listed n bad=""
  sums=$(md5sum user1.pdb user2.pdb)
  v linked-names -i="$1" -o=out.txt --debug || return
  listed=$(listed_files out.txt)
  for n in vask-pairs.pdb vask-planeCnts.pdb vask-stems.pdb vask-planeStacks.pdb; do
    [[ $n == vask-plane* ]] || grep -qxF "$n" <<<"$listed" || continue
    if [ -L "$n" ] || [ ! -f "$n" ]; then
      bad+="$n (not a file of its own) "
    elif ! grep -qE '^(ATOM|HETATM) ' "$n"; then
      bad+="$n (no atom) "
    fi
  done
  if [ "$(md5sum user1.pdb user2.pdb)" != "$sums" ]; then
    echo "FAIL check linked-names $case_file | a user's file behind a link changed | cd $PWD"
  elif [ -n "$bad" ]; then
    echo "FAIL check linked-names $case_file | written under a link's name: $bad| cd $PWD"
  else
    echo "ok check linked-names $case_file | | cd $PWD"
  fi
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
  # earlier runs' files under the names no run's clean-up removes (the
  # prefixed ones under each prefix the cases use, .pdb ones in mmCIF too):
  # folder_checks holds each run to them
  local kind name p u=" ${crowd_list[*]} "
  earlier=()
  while read -r kind name; do
    if [ "$kind" = fixed ]; then
      earlier+=("$name")
    else
      for p in vask triz j m s; do
        earlier+=("$p-$name")
        [[ $name != *.pdb ]] || earlier+=("$p-${name%.pdb}.cif")
      done
    fi
  done <<<"$earlier_rows"
  for n in "${earlier[@]}"; do
    [[ $u == *" $n "* ]] || printf "an earlier run's file named %s\n" "$n" >"$n"
  done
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

# long_name WORD LENGTH: a name of LENGTH bytes that starts with WORD.
long_name() {
  local s=$1-
  while [ ${#s} -lt "$2" ]; do s+=x; done
  printf '%s' "${s:0:$2}"
}
# long_base_copy FILE INDEX: a copy of FILE in the working folder under a base
# name (without the extension) of 250 bytes, or 247 for an odd INDEX, so that
# the names the program makes from it (<base>-5mC.pdb, tidy-<base>.pdb,
# aa2nt_frames_<base>.dat, <base>-pymol.png) pass 255 bytes or just reach it;
# prints the copy's name.
long_base_copy() {
  local base ext
  base=$(basename "$1")
  ext=${base##*.}
  base=$(long_name "${base%.*}" $((250 - $2 % 2 * 3))).$ext
  cp "$1" "$base" && printf '%s\n' "$base"
}
# The folders of odd names a generated script must load the input from, each
# with what PyMOL and Jmol do with a load of a file in it (tried with both:
# PyMOL's parser stops at an unpaired '(' or '[', a '"' and a '\'; Jmol's at
# a '"').
odd_dirs=("p(1|breaks|loads" 'd$x|loads|loads' "q'x|loads|loads" 'q"x|breaks|breaks' 'e\x|breaks|loads')
# odd_copy FILE: a copy of FILE in the case's odd folder; prints its path.
odd_copy() {
  mkdir -p "$odd_dir" && cp "$1" "$odd_dir/" && printf '%s\n' "$odd_dir/$(basename "$1")"
}

# run_case NAME FILE INDEX VARIANT: one case in a fresh folder under the
# scratch folder (its work folder w/, the captured output beside it), as it
# is or in a variant; prints its verdicts, then "CASE VARIANT NAME FILE
# ok|FAIL". The variants:
#   long, crowd     see the head of this file;
#   longbase        the input (search's targets, composite's template, a
#                   list run's files) under a base name of 247-250 bytes;
#   prefix          every run with a --prefix of 245 bytes (most names the
#                   sub-commands make from it pass 255 bytes);
#   prefix-dir      every run with --prefix=pdir/p (the folder made first);
#   prefix-longdir  every run with a --prefix of a 200-byte folder (made
#                   first) and a 100-byte name;
#   nodir           every report (-o) in a folder that does not exist (then
#                   the run as the case has it, unchecked, for its next steps);
#   odd             the input (and the others as for longbase) in a folder of
#                   an odd name (odd_dirs, by INDEX).
# In all but long each run either ends as the table expects or is refused
# (see may_refuse and folder_checks).
run_case() {
  local name=$1 file=$2 dir t
  scratch_dir dir "$scratch" case
  cap=$dir
  mkdir "$dir/w" && cd "$dir/w" || exit 1
  run_no=0
  case_file=-
  [ "$file" = - ] || case_file=$(basename "$file")
  variant=$4 crowd_log="" pfx=vask set_prefix="" rules=0 nodir=0 snapshots=0 odd_dir="" earlier=()
  want_here="" must_refuse=0 refusable=0
  case $variant in
    "" | long) ;;
    crowd) snapshots=1 ;;
    *) rules=1 snapshots=1 ;;
  esac
  case $variant in
    longbase)
      if [ "$file" != - ]; then
        file=$(long_base_copy "$file" "$3")
      else
        for t in "${!search_targets[@]}"; do search_targets[t]=$(long_base_copy "${search_targets[t]}" "$t"); done
        [ -z "$bind_template" ] || bind_template=$(long_base_copy "$bind_template" 1)
      fi
      ;;
    prefix) set_prefix=$(long_name prefix 245) ;;
    prefix-dir) mkdir pdir && set_prefix=pdir/p ;;
    prefix-longdir)
      t=$(long_name folder 200)
      mkdir "$t" && set_prefix=$t/$(long_name name 100)
      ;;
    nodir) nodir=1 ;;
    odd)
      IFS='|' read -r odd_dir odd_pymol odd_jmol <<<"${odd_dirs[$(($3 % ${#odd_dirs[@]}))]}"
      if [ "$file" != - ]; then
        file=$(odd_copy "$file")
      else
        for t in "${!search_targets[@]}"; do search_targets[t]=$(odd_copy "${search_targets[t]}"); done
        [ -z "$bind_template" ] || bind_template=$(odd_copy "$bind_template")
      fi
      ;;
  esac
  [ -z "$set_prefix" ] || pfx=$set_prefix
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
  # the results file is opened for appending (below): cat copies a file with
  # copy_file_range, which takes no lock on a shared offset, so two workers'
  # blocks could land at one place and one of them be lost
  cat "$dir/verdicts.txt"
  t=ok
  ! grep -q '^FAIL ' "$dir/verdicts.txt" || t=FAIL
  echo "CASE ${variant:-plain} $name $case_file $t lines=$(wc -l <"$dir/verdicts.txt")"
  if [ "$keep" = 1 ] && grep -q '^FAIL ' "$dir/verdicts.txt"; then
    echo "kept $dir"
  else
    cd "$scratch" && rm -rf "$dir"
  fi
}

# user_copy PATH: where the case run as the ordinary user reads PATH: its
# copy in the kit for a file of the data set (whose folders that user may
# not enter), else PATH itself.
user_copy() {
  if [[ $1 == "$SWEEP_DATA"/* ]]; then printf '%s\n' "$SWEEP_USER_KIT/inputs/${1##*/}"; else printf '%s\n' "$1"; fi
}

# the cases every structure of the plan runs
everyday_cases=(main json pairs blocks oneshots triz analyze mutate project task)
is_ensemble() {
  grep -qm1 '^MODEL ' "$1" ||
    awk '/^_atom_site\.pdbx_PDB_model_num/ {m=1} m && /^(ATOM|HETATM) / && $NF ~ /^[0-9]+$/ && $NF > 1 {found=1; exit} END {exit !found}' "$1"
}

# The runs of the everyday cases (those the plan gives each structure, and
# search with it as the target; with - those that read none), one
# "case|label|arguments" a line, the arguments quoted for the shell: what
# tests/twin_runs.sh runs again where they are run otherwise. Nothing runs;
# a run that needs what an earlier one made (made) is left out. The one-shot
# tasks and project's analyses come in every share (SWEEP_SHARE=1).
if [ "${1:-}" = --list-runs ]; then
  list_runs=1 variant="" crowd_log="" pfx=vask bind_template=${SWEEP_BIND:-}
  mapfile -t search_targets <<<"${SWEEP_SEARCH_TARGETS:-}"
  scratch_dir listing
  cd "$listing" || exit 2
  if [ "$2" = - ]; then
    list=(fiber composite)
  else
    list=("${everyday_cases[@]}" analyze_more views search)
    ! is_ensemble "$2" || list+=(nmr triz_nmr task_model)
  fi
  for c in "${list[@]}"; do "case_$c" "$2" "${3:-0}" | sed "s/^/$c|/"; done
  cd / && rm -rf "$listing"
  exit 0
fi

# A worker: this script again, for one case of the plan
# ("name|file|index|variant|as"; as "user": run by an ordinary user).
if [ "${1:-}" = --run-case ]; then
  IFS='|' read -r name file idx variant as <<<"$2"
  as_mark=""
  if [ "$as" = user ] && [ "$(id -u)" -eq 0 ] && [ -n "$SWEEP_USER" ]; then
    # the case again as that user, with its own copies of the program, the
    # inputs and this script, in a scratch folder of its own
    [ "$file" = - ] || file=$(user_copy "$file")
    targets=""
    while IFS= read -r t; do targets+=$(user_copy "$t")$'\n'; done <<<"$SWEEP_SEARCH_TARGETS"
    bind=$SWEEP_BIND
    [ -z "$bind" ] || bind=$(user_copy "$bind")
    exec env HOME="$SWEEP_USER_SCRATCH" TMPDIR="$SWEEP_USER_SCRATCH" SWEEP_EXE="$SWEEP_USER_KIT/belqo-vask" \
      SWEEP_SCRATCH="$SWEEP_USER_SCRATCH" SWEEP_SEARCH_TARGETS="${targets%$'\n'}" SWEEP_BIND="$bind" \
      ${SWEEP_USER_HOME:+BELQO_VASK="$SWEEP_USER_HOME"} \
      setpriv --reuid="$SWEEP_USER" --regid="$(id -g "$SWEEP_USER")" --clear-groups \
      "$SWEEP_USER_KIT/sweep_commands.sh" --run-case "$name|$file|$idx|$variant|$as"
  fi
  # a run made by an ordinary user is marked so in its verdict
  [ "$as" != user ] || [ "$(id -u)" -eq 0 ] || as_mark="~$(id -un)"
  declare -A want_status=()
  for e in "${expected[@]}"; do
    read -r l f st <<<"$e"
    want_status["$l $f"]=$st
  done
  mapfile -t search_targets <<<"$SWEEP_SEARCH_TARGETS"
  exe=$SWEEP_EXE limit=$SWEEP_LIMIT keep=$SWEEP_KEEP scratch=$SWEEP_SCRATCH bind_template=$SWEEP_BIND
  earlier_rows=$SWEEP_EARLIER pymol_py=$SWEEP_PYMOL_PY jmol_jar=$SWEEP_JMOL_JAR
  run_case "$name" "$file" "$idx" "$variant"
  exit 0
fi

exe=$(readlink -f "${1:?usage: sweep_commands.sh EXE DATA_DIR [MAX_BYTES]}")
data=$(readlink -f "${2:?usage: sweep_commands.sh EXE DATA_DIR [MAX_BYTES]}")
max_bytes=${3:-0}
jobs=${JOBS:-$(nproc)}
[ -x "$exe" ] || { echo "sweep_commands.sh: no executable $exe" >&2; exit 2; }
[ -d "$data" ] || { echo "sweep_commands.sh: no folder $data" >&2; exit 2; }
scratch_dir scratch "" vask-sweep
[ "${KEEP:-0}" = 1 ] || trap 'rm -rf "$scratch"' EXIT
self=$(readlink -f "$0")
# the names of the program's own that no run's clean-up removes ("prefixed
# NAME" or "fixed NAME"), from the table the program is built with
own_names=$(dirname "$self")/../src/files/own_names.hpp
[ -f "$own_names" ] || { echo "sweep_commands.sh: no $own_names" >&2; exit 2; }
SWEEP_EARLIER=$(tr '\n' ' ' <"$own_names" |
  grep -oE 'own_rows::(prefixed|fixed)\("[^"]+", *removed_by::(cleanup|none)' |
  sed -E 's/own_rows::(prefixed|fixed)\("([^"]+)".*/\1 \2/')
[ -n "$SWEEP_EARLIER" ] || { echo "sweep_commands.sh: no name of the program's own in $own_names" >&2; exit 2; }
parts=" ${SWEEP_VARIANTS:-plain long crowd longbase prefix prefix-dir prefix-longdir nodir odd} "
# SWEEP_VARIANT_SHARE: the variants other than plain take turns, one of
# that many each run, which ones turning with the rotation
variant_share=${SWEEP_VARIANT_SHARE:-1}
[[ $variant_share =~ ^[1-9][0-9]*$ ]] || { echo "sweep_commands.sh: SWEEP_VARIANT_SHARE is not a number" >&2; exit 2; }
if [ "$variant_share" -gt 1 ]; then
  kept=" " i=0
  for p in $parts; do
    if [ "$p" = plain ]; then kept+="plain "; continue; fi
    [ $(((i + rotation) % variant_share)) -ne 0 ] || kept+="$p "
    i=$((i + 1))
  done
  echo "sweep_commands.sh: variants this run (one of $variant_share by rotation $rotation):$kept"
  parts=$kept
fi

# ---- the plan --------------------------------------------------------------
files=()
large=()
for f in "$data"/*.pdb "$data"/*.cif "$data"/*.PDB "$data"/*.CIF "$data"/*.ent "$data"/*.mmcif; do
  [ -f "$f" ] || continue
  if [ "$max_bytes" -gt 0 ] && [ "$(stat -c %s "$f")" -gt "$max_bytes" ]; then large+=("$f"); else files+=("$f"); fi
done
[ $((${#files[@]} + ${#large[@]})) -gt 0 ] || { echo "sweep_commands.sh: no structure in $data" >&2; exit 1; }
# a few structures of each kind for the costly cases, where present
# (none printed when none is there: printf would print one empty name, and
# the fall-backs below would never fire)
pick() {
  local n out=()
  for n in "$@"; do [ -f "$data/$n" ] && out+=("$data/$n"); done
  [ ${#out[@]} -eq 0 ] || printf '%s\n' "${out[@]}"
}
mapfile -t search_targets < <(pick 1bna.pdb 1ehz.pdb 2hy9.cif 1kx5.pdb 355d.pdb 3siu.pdb)
[ ${#search_targets[@]} -gt 0 ] || search_targets=("${files[0]}")
mapfile -t render_files < <(pick 1ehz.pdb 1bna.pdb)
[ ${#render_files[@]} -gt 0 ] || render_files=("${files[0]}")
bind_template=$(pick 1a73-assembly-1.cif | head -1)
# the variants' structures, small ones that reach every writer (the names
# are what the variants test, not the analysis): a tRNA, a protein-DNA
# complex (for triz's per-contact files) and a DNA duplex with a drug in
# mmCIF
mapfile -t variant_files < <(pick 1ehz.pdb 1a1f.pdb 4gqj-assembly1.cif)
[ ${#variant_files[@]} -gt 0 ] || variant_files=("${files[0]}")
# the names at their limits and the odd folders: the same three; the
# scripts: the tRNA and a G-quadruplex
limit_files=("${variant_files[@]}")  # search's target in these variants
# the folders and names that must be refused or left alone: the tRNA and
# the mmCIF duplex
mapfile -t hostile_files < <(pick 1ehz.pdb 4gqj-assembly1.cif)
[ ${#hostile_files[@]} -gt 0 ] || hostile_files=("${files[0]}")
mapfile -t script_files < <(pick 1ehz.pdb 2hy9.cif)
[ ${#script_files[@]} -gt 0 ] || script_files=("${files[0]}")
# the protein-DNA complex with its cytosines made 5-methyl-C, for triz
# --methyl, which writes files named after its input
methyl_file=""
if [ -f "$data/1d66.pdb" ]; then
  methyl_file=$scratch/1d66m.pdb
  sed -E 's/^ATOM  (.{11}) DC /HETATM\1 5CM/' "$data/1d66.pdb" >"$methyl_file"
fi
# Debian's pymol runs the first python3 on the path: the system one here,
# whatever else the path holds. Without PyMOL the renders are left out.
SWEEP_PYMOL_PY="" SWEEP_JMOL_JAR=""
for j in /usr/share/jmol/JmolData.jar /usr/share/java/JmolData.jar; do
  [ -f "$j" ] && command -v java >/dev/null && SWEEP_JMOL_JAR=$j && break
done
if /usr/bin/python3 -c 'import pymol' >/dev/null 2>&1; then
  SWEEP_PYMOL_PY=/usr/bin/python3
  mkdir "$scratch/bin"
  printf '#!/bin/sh\nexec /usr/bin/python3 -m pymol "$@"\n' >"$scratch/bin/pymol"
  chmod +x "$scratch/bin/pymol"
  export PATH="$scratch/bin:$PATH"
else
  echo "note: no PyMOL (/usr/bin/python3 -m pymol): the renders are left out"
  render_files=()
fi
export SWEEP_EXE=$exe SWEEP_LIMIT=${RUN_TIMEOUT:-300} SWEEP_KEEP=${KEEP:-0} SWEEP_SCRATCH=$scratch \
  SWEEP_BIND=$bind_template SWEEP_SEARCH_TARGETS SWEEP_EARLIER SWEEP_PYMOL_PY SWEEP_JMOL_JAR
SWEEP_SEARCH_TARGETS=$(printf '%s\n' "${search_targets[@]}")

# variant_plan VARIANT CASE...: a variant's cases over its structures. The
# first takes every case, the one-shot tasks and project's analyses in
# every share; the others only the cases whose files are named after the
# input or come from what it holds (amino acids beside the bases, mmCIF):
# the main command, JSON, triz and task. A variant's runs cost the same on
# any structure: what it tests is the names.
variant_plan() {
  local v=$1 f c k=0 i
  shift
  for f in "${variant_files[@]}"; do
    for c in "$@"; do
      [ "$k" -eq 0 ] || case $c in main | json | triz | task) ;; *) continue ;; esac
      echo "$c|$f|$k|$v"
      if [ "$k" -eq 0 ]; then
        case $c in oneshots | project) for ((i = 1; i < share; i++)); do echo "$c|$f|$i|$v"; done ;; esac
      fi
    done
    if is_ensemble "$f"; then printf '%s\n' "nmr|$f|$k|$v" "triz_nmr|$f|$k|$v" "task_model|$f|$k|$v"; fi
    k=$((k + 1))
  done
}

plan=$scratch/plan.txt
{
  k=0
  for f in "${large[@]}"; do [[ $parts != *" plain "* ]] || echo "main|$f|$k"; k=$((k + 1)); done
  for f in "${files[@]}"; do
    [[ $parts == *" plain "* ]] || break
    # every case of a share of the structures as an ordinary user
    as=""
    [ $(((k + rotation) % share)) -ne 0 ] || as=user
    for c in "${everyday_cases[@]}"; do
      # the one-shot tasks and project's analyses take their own share of
      # each structure
      case $c in oneshots | project) ;; *) [ $(((k + rotation) % case_share)) -eq 0 ] || continue ;; esac
      echo "$c|$f|$k||$as"
    done
    # the readers of view files and the other frames of analyze depend
    # little on the structure: a share of the structures
    case $(((k + rotation) % share)) in 0) echo "analyze_more|$f|$k||$as" ;; 1) echo "views|$f|$k||$as" ;; esac
    if is_ensemble "$f"; then
      echo "nmr|$f|$k||$as"
      echo "triz_nmr|$f|$k||$as"
      echo "task_model|$f|$k||$as"
    fi
    k=$((k + 1))
  done
  if [[ $parts == *" plain "* ]]; then
    # every other target, search's list, fiber, composite and the list run
    # as an ordinary user
    k=0
    for f in "${search_targets[@]}"; do echo "search|$f|0||$([ $(((k + rotation) % 2)) -eq 0 ] || echo user)"; k=$((k + 1)); done
    for f in "${render_files[@]+"${render_files[@]}"}"; do echo "render|$f|0"; done
    printf '%s\n' "search_list|-|0||user" "fiber|-|0||user" "composite|-|0||user" "ilist|-|0||user"
    # folders and names that must be refused or left alone, and the reports
    # an ordinary user writes beside what they cannot write: a few structures
    k=0
    for f in "${hostile_files[@]}"; do
      for c in refused_prefix linked_names; do echo "$c|$f|$k"; done
      echo "ro_folder|$f|$k||user"
      [ "$k" -gt 0 ] || echo "user_outputs|$f|$k||user"
      k=$((k + 1))
    done
  fi
  # the variants: every command over a few structures, each structure taking
  # its own share of the one-shot tasks and project's analyses
  for v in long crowd; do
    [[ $parts == *" $v "* ]] || continue
    variant_plan "$v" main json pairs blocks oneshots triz analyze mutate project task
    # the renders of one structure (PyMOL takes seconds a run)
    for r in "${render_files[@]+"${render_files[@]}"}"; do
      case " ${variant_files[*]} " in *" $r "*) echo "render|$r|0|$v"; break ;; esac
    done
    echo "search|${variant_files[0]}|0|$v"
    for c in search_list composite ilist; do echo "$c|-|0|$v"; done
    [ "$v" = long ] || echo "fiber|-|0|$v"
  done
  # the names at their limits and the odd folders: every command over three
  # structures, view files and analyze's other frames too; the renders of
  # one; the scripts that load the input from each odd folder
  for v in longbase prefix prefix-dir prefix-longdir nodir odd; do
    [[ $parts == *" $v "* ]] || continue
    variant_plan "$v" main json pairs blocks oneshots triz analyze analyze_more views mutate project task
    for r in "${render_files[@]+"${render_files[@]}"}"; do echo "render|$r|0|$v"; break; done
    [ -z "$methyl_file" ] || printf '%s\n' "methyl|$methyl_file|0|$v" "methyl|$methyl_file|1|$v"
    echo "search|${limit_files[0]}|0|$v"
    for c in search_list composite ilist fiber; do echo "$c|-|0|$v"; done
  done
  if [[ $parts == *" odd "* ]]; then
    for ((k = 0; k < ${#odd_dirs[@]}; k++)); do
      for f in "${script_files[@]}"; do echo "scripts|$f|$k|odd"; done
    done
  fi
} >"$plan"

# ---- as an ordinary user ---------------------------------------------------
# Root writes in any folder: a case that depends on permissions proves
# nothing as root. Where the sweep runs as root, the cases the plan marks
# "user" (those, and a share of the everyday ones) run as the user nobody
# through setpriv, with a copy of the program, of its data home (BELQO_VASK)
# and of the inputs that user can read: the checkout and the data set may
# lie in folders only root enters (a clone in a mktemp folder, /root).
: >"$scratch/results.txt"
user_skip=""
export SWEEP_USER="" SWEEP_USER_KIT="" SWEEP_USER_SCRATCH="" SWEEP_USER_HOME="" SWEEP_DATA=$data
if [ "$(id -u)" -eq 0 ] && grep -q '|user$' "$plan"; then
  if id -u nobody >/dev/null 2>&1 && command -v setpriv >/dev/null; then
    SWEEP_USER=nobody SWEEP_USER_KIT=$scratch/kit SWEEP_USER_SCRATCH=$scratch/user
    # the user passes through the scratch folder, and lists nothing in it
    chmod 711 "$scratch"
    mkdir -m 755 "$SWEEP_USER_KIT" "$SWEEP_USER_KIT/inputs"
    install -m 755 "$exe" "$SWEEP_USER_KIT/belqo-vask"
    install -m 755 "$self" "$SWEEP_USER_KIT/sweep_commands.sh"
    install -m 644 "$(dirname "$self")/run_files.sh" "$SWEEP_USER_KIT/run_files.sh"
    { cut -d'|' -f2 < <(grep '|user$' "$plan"); printf '%s\n' "${search_targets[@]}" "$bind_template"; } | sort -u |
      while IFS= read -r f; do
        [[ $f != "$data"/* ]] || install -m 644 "$f" "$SWEEP_USER_KIT/inputs/"
      done
    if [ -n "${BELQO_VASK:-}" ]; then
      SWEEP_USER_HOME=$SWEEP_USER_KIT/home
      cp -R "$BELQO_VASK" "$SWEEP_USER_HOME" && chmod -R a+rX "$SWEEP_USER_HOME"
    fi
    mkdir -m 700 "$SWEEP_USER_SCRATCH"
    chown "$SWEEP_USER:$(id -g "$SWEEP_USER")" "$SWEEP_USER_SCRATCH"
  else
    user_skip="SKIP check as-user - | run as root, without setpriv or a user nobody: the cases meant for an ordinary user ran as root"
  fi
fi

start=$SECONDS
# the costliest cases first, so that no long one starts last
{ grep -E '^(main|json)[|]' "$plan"; grep -vE '^(main|json)[|]' "$plan"; } |
  xargs -P "$jobs" -d '\n' -n 1 "$self" --run-case >>"$scratch/results.txt"
took=$((SECONDS - start))

results=$scratch/results.txt
[ "${KEEP:-0}" = 1 ] && echo "results and kept folders: $scratch"
runs=$(grep -E '^(ok|FAIL) ' "$results" | grep -cvE '^[a-zA-Z]+ check ')
checks=$(grep -cE '^(ok|FAIL) check ' "$results")
fails=$(grep -c '^FAIL ' "$results")
echo "sweep_commands.sh: $runs runs and $checks checks of a crowded folder in ${took}s on $jobs jobs ($(wc -l <"$plan") cases, ${#files[@]} structures, ${#large[@]} over $max_bytes bytes run by the main command only; shares of $share and $case_share, rotation $rotation: SWEEP_ROTATION=$rotation runs them again), $fails failed"
# a check this machine cannot make, with its reason: a skip fails the sweep
# unless SWEEP_ALLOWED_SKIPS names it (sweep.NAME)
skip_lines=$({ grep '^SKIP ' "$results"; [ -z "$user_skip" ] || echo "$user_skip"; } | sed 's/ | cd .*//' | sort -u)
skips=$(grep -c . <<<"$skip_lines")
echo "skipped checks: $skips"
bad_skips=0
while read -r _ _ check rest; do
  [ -n "$check" ] || continue
  check=${check%%:*}
  if [[ " ${SWEEP_ALLOWED_SKIPS:-} " == *" sweep.$check "* ]]; then
    echo "  $check $rest (allowed)"
  else
    echo "  $check $rest: not allowed (SWEEP_ALLOWED_SKIPS does not name sweep.$check)"
    bad_skips=$((bad_skips + 1))
  fi
done <<<"$skip_lines"
# the runs an ordinary user made (marked ~USER), per command
user_runs=$(awk '($1 == "ok" || $1 == "FAIL") && $2 != "check" && $3 ~ /~/ {print $2}' "$results" | sort | uniq -c |
  awk '{printf "%s%s %d", (NR > 1 ? ", " : ""), $2, $1}')
who=$SWEEP_USER
[ -n "$who" ] || [ "$(id -u)" -eq 0 ] || who=$(id -un)
echo "runs as an ordinary user (${who:-none here}): ${user_runs:-none}"
echo "runs per command: $(awk '($1 == "ok" || $1 == "FAIL") && $2 != "check" {print $2}' "$results" | sort | uniq -c |
  awk '{printf "%s%s %d", (NR > 1 ? ", " : ""), $2, $1}')"
echo "of which with the input under a long path (${#variant_files[@]} structures): $(grep -cE '^(ok|FAIL) [^ ]+ [^ ]+@long ' "$results"), in a crowded folder: $(grep -E '^(ok|FAIL) [^ ]+ [^ ]+@crowd ' "$results" | grep -cvE '^[a-zA-Z]+ check ')"
# per variant: the cases and their failures, the runs, those refused (status
# 1) and the failures
echo "per variant: cases (failed), runs (refused, failed):"
awk '$1 == "CASE" { c[$2]++; if ($5 == "FAIL") cf[$2]++ }
  ($1 == "ok" || $1 == "FAIL") && $2 != "check" {
    v = "plain"; if (split($3, w, "@") > 1) v = w[2]
    r[v]++; if ($1 == "FAIL") rf[v]++; if ($5 == "rc=1") rr[v]++ }
  END { for (v in c) printf "  %-15s %5d cases (%d failed), %5d runs (%d refused, %d failed)\n", v, c[v], cf[v], r[v], rr[v], rf[v] }' \
  "$results" | sort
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
[ "$bad_skips" -eq 0 ] || { echo "sweep_commands.sh: $bad_skips skipped checks not allowed" >&2; exit 1; }
# where the plan holds cases for an ordinary user and they ran as one, each
# command ran so
if grep -q '|user$' "$plan" && [ -z "$user_skip" ] && [[ $parts == *" plain "* ]]; then
  for c in main analyze rebuild mutate fiber composite triz search project task; do
    [[ ", $user_runs" == *", $c "* ]] && continue
    echo "sweep_commands.sh: no run of $c as an ordinary user" >&2
    exit 1
  done
fi
# every case of the plan reported, with every line it wrote: a case or a
# line lost on the way would hide its failures
cases_done=$(grep -c '^CASE ' "$results" || true)
# (the count by its key: a field before it may be empty or hold blanks)
lines_said=$(awk '$1 == "CASE" && match($0, / lines=[0-9]+$/) { s += substr($0, RSTART + 7) } END { print s + 0 }' "$results")
lines_got=$(grep -cvE '^(CASE|kept) ' "$results" || true)
if [ "$cases_done" -ne "$(wc -l <"$plan")" ] || [ "$lines_said" -ne "$lines_got" ]; then
  echo "sweep_commands.sh: $cases_done of $(wc -l <"$plan") cases reported, $lines_got of their $lines_said lines: the results are incomplete" >&2
  exit 1
fi
[ "$fails" -eq 0 ]
