#!/usr/bin/env bash
# tests/twin_runs.sh takes its cases from the command sweep's runs and from
# the option-pair table, a share of them with every command in it that
# rotates with the commit, and fails on what a hostile twin shows: a run
# that hangs with -o=- and standard input open, one that writes before it
# refuses, one that replaces /dev/stdout's link (as root, in a private mount
# namespace) or a FIFO, one that writes mmCIF into a .pdb, one that plans a
# file it does not write (refused in a read-only folder), one that warns,
# or refuses naming no file, only with --cif-output, a stream twin refused,
# an occupied twin ending 0, a refusal over another user's file under a
# name no run of its options writes on any structure, a leftover of
# another user's refusing the run (or removed by root's), an empty share,
# a report that overwrites the log on one
# file or refuses the log in its pipe, a run that writes before it finds
# standard output closed, /dev/full or a folder as its input; and on a plain
# run that fails, a skip not allowed and lost result lines. It passes a
# sound program. The program is a stand-in (a shell script) that writes its
# report and one auxiliary file, and breaks where told; the sweep's list of
# runs and the program's table of names are stand-ins too. As root the
# check runs once more as the user nobody, whose skips must be said.
#
# Usage: tests/twin_runs_test.sh SOURCE_DIR
set -u
src=$(cd "${1:-$(dirname "$0")/..}" && pwd)
. "$(dirname "$(readlink -f "$0")")/run_files.sh"
scratch_dir work
trap 'chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT
chmod 755 "$work"
failures=0

# a source tree every user reads (the check runs as nobody too): the check,
# the real test data and option table, a manual with a one-row table, a
# table of names, and a sweep that lists four runs of each structure, one
# of them refused by every program
mkdir -p "$work/src/docs" "$work/src/tests/data" "$work/src/src/files" "$work/bin"
cp "$src/tests/data/1ehz.pdb" "$src/tests/data/2koc.pdb" "$src/tests/data/2hy9.cif.gz" \
  "$src/tests/data/1a73-assembly-1.cif" "$work/src/tests/data/"
cp "$src/tests/option_table.sh" "$src/tests/twin_runs.sh" "$src/tests/run_files.sh" "$work/src/tests/"
printf '%s\n' '| option | words |' '|---|---|' '| `--g4` | `stem`, `pymol` |' >"$work/src/docs/manual.md"
printf '%s\n' '#!/bin/bash' '[ "$1" = --list-runs ] && [ "$2" != - ] && printf "%s\n" "main|report|-i=$2 -o=out.txt" \' \
  '  "analyze|an|analyze -i=$2 -o=a.txt" "triz|tz|triz -i=$2 -o=t.txt" "main|broken|-i=$2 -o=out.txt --broken"' \
  'exit 0' >"$work/src/tests/sweep_commands.sh"
chmod 755 "$work/src/tests/sweep_commands.sh"
printf '%s\n' '    own_rows::listed("aux.pdb", "the stand-in'"'"'s file"),' \
  '    own_rows::listed("other.txt", "a file the stand-in never writes", own_writer::analyze),' \
  '    own_rows::fixed("vask-shared.sh", removed_by::each_run, claimed_by_main, "a name every prefix shares"),' \
  '    own_rows::lock("lock", true, "a lock"),' >"$work/src/src/files/own_names.hpp"
# a cat that loses the last line of a case's results on their way
printf '%s\n' '#!/bin/bash' 'case ${1:-} in */case.[0-9]*) sed "\$d" "$1" ;; *) exec /bin/cat "$@" ;; esac' >"$work/bin/cat"
chmod 755 "$work/bin/cat"
chmod -R a+rX "$work/src"

# the structure files the stand-ins write: one atom, in PDB and in mmCIF
pdb_text='ATOM      1  P     G A   1       0.000   0.000   0.000  1.00  0.00           P
END'
cif_text="data_one
_atom_site.id 1
_atom_site.type_symbol P
_atom_site.label_atom_id P
_atom_site.label_alt_id .
_atom_site.label_comp_id G
_atom_site.label_asym_id A
_atom_site.label_entity_id 1
_atom_site.label_seq_id 1
_atom_site.Cartn_x 0
_atom_site.Cartn_y 0
_atom_site.Cartn_z 0
_atom_site.occupancy 1
_atom_site.B_iso_or_equiv 0
_atom_site.auth_seq_id 1
_atom_site.auth_asym_id A
_atom_site.pdbx_PDB_model_num 1"

# stand_in NAME BREAK...: a program that logs a line (to standard error, or
# --run-log), writes its report (-o: in place, through a link; through
# standard output for - or a name of standard output's own file) and
# vask-aux.pdb (.cif under --cif-output; none under --nmr), each checked
# first: standard output open, its input a file, the folder, the auxiliary
# file, the report before anything is written; --broken is refused. BREAK
# lists the faults it has:
#   hang-stdin     reads standard input to its end under -o=-
#   write-first    writes its report before its checks
#   anew           makes its report anew (unlink, then create)
#   reopen         opens standard output's own file anew, at its start
#   cif-in-pdb     writes mmCIF into vask-aux.pdb under --cif-output
#   plan-early     checks the folder for the auxiliary file under --nmr too,
#                  and for vask-debug.pdb under --debug, which it never writes
#   warn-cif       warns under --cif-output
#   cif-refuse     refuses --cif-output, naming no file
#   null-refuse    refuses -o=/dev/null
#   log-refuse     refuses -o=- with --run-log=/dev/stdout
#   fifo-replace   takes anything under its auxiliary file's name for its own
#   ignore-owner   takes another user's files for its own
#   claims-all     refuses over another user's file (or a folder) under a
#                  name of the table it never writes (it writes vask-other.txt
#                  under --debug alone)
#   late-claim     refuses over another user's vask-other.txt after it wrote
#                  its auxiliary file
#   leftover       removes vask-other.txt, an earlier run's leftover, whoever's
#                  it is, and is refused where it cannot
#   late-stdout    finds standard output closed after it wrote
#   late-full      finds /dev/full full after it wrote
#   late-folder    finds its input a folder after it wrote
stand_in() {
  local name=$1
  shift
  {
    printf '#!/bin/bash\nbreaks=" %s "\n' "$*"
    printf "pdb_text='%s'\ncif_text='%s'\n" "$pdb_text" "$cif_text"
    /bin/cat <<'EOF'
rep="" cif=0 nmr=0 debug=0 log="" input=""
for a; do
  case $a in
    -o=*) rep=${a#-o=} ;;
    -i=*) input=${a#-i=} ;;
    --run-log=*) log=${a#--run-log=} ;;
    --cif-output) cif=1 ;;
    --nmr) nmr=1 ;;
    --debug) debug=1 ;;
  esac
done
has() { [[ $breaks == *" $1 "* ]]; }
refuse() { echo "[e] $*" >&2; exit 1; }
# a name of standard output's own file is written through it
own_stdout() { [ "$1" = - ] || { [ -e "$1" ] && [ "$1" -ef /dev/fd/1 ] && ! has reopen; }; }
say() { if [ -z "$log" ]; then echo "$*" >&2; elif own_stdout "$log"; then echo "$*"; else echo "$*" >>"$log"; fi; }
aux=vask-aux.pdb text=$pdb_text
[ "$cif" = 0 ] || { text=$cif_text; has cif-in-pdb || aux=vask-aux.cif; }
write_aux() { if [ "$nmr" = 0 ]; then { has ignore-owner || rm -f "$aux"; } && echo "$text" >"$aux"; fi; }
# an earlier run's leftover: removed where it is a file of the user's, else left
clear_leftover() {
  if has leftover; then
    [ ! -e vask-other.txt ] || rm -f vask-other.txt 2>/dev/null || refuse "cannot remove 'vask-other.txt': Operation not permitted"
  elif [ -f vask-other.txt ] && [ -O vask-other.txt ]; then
    rm -f vask-other.txt
  fi
}
write_report() {
  if own_stdout "$rep"; then
    has hang-stdin && [ "$rep" = - ] && /bin/cat >/dev/null
    echo "a report"
  else
    has anew && rm -f "$rep" 2>/dev/null
    echo "a report" >"$rep"
  fi
}
for a; do [ "$a" != --broken ] || refuse "unknown option --broken"; done
has late-stdout || [ -e /dev/fd/1 ] || refuse "cannot write standard output"
has late-folder || [ ! -d "$input" ] || refuse "'$input' is a folder, not a file"
[ "$rep" != /dev/full ] || has late-full || refuse "cannot write the output file '/dev/full': no space left on device"
[ "$rep" != /dev/null ] || ! has null-refuse || refuse "cannot write the output file '/dev/null'"
[ "$rep" != - ] || [ "$log" != /dev/stdout ] || ! has log-refuse || refuse "the output file '-' and the run log '/dev/stdout' are the same file"
[ "$cif" = 0 ] || ! has cif-refuse || refuse "--cif-output is not taken with this report"
has write-first && write_report
if has claims-all; then
  for n in vask-other.txt vask-shared.sh; do
    if [ -d "$n" ] || { [ -e "$n" ] && [ ! -O "$n" ]; }; then refuse "cannot replace the auxiliary file '$n'"; fi
  done
fi
if [ "$nmr" = 0 ] || has plan-early; then
  [ "$debug" = 0 ] || ! has plan-early || [ -w . ] || refuse "cannot write the debug file 'vask-debug.pdb': the folder '.' is not writable"
  [ -w . ] || refuse "cannot write the auxiliary file '$aux': the folder '.' is not writable"
  if [ -e "$aux" ] || [ -L "$aux" ]; then
    has fifo-replace || has ignore-owner || [ -f "$aux" ] && [ ! -L "$aux" ] || refuse "'$aux' is not a regular file"
    has ignore-owner || [ -O "$aux" ] || refuse "cannot replace the auxiliary file '$aux'"
  fi
fi
if ! own_stdout "$rep" && ! has ignore-owner; then
  case $rep in
    "" | /dev/null | /dev/full) ;;
    *) if [ -e "$rep" ]; then [ -w "$rep" ]; else [ -w "$(dirname "$rep")" ]; fi ||
         refuse "cannot write the output file '$rep'" ;;
  esac
fi
say "[i] processing $input"
[ "$debug" = 1 ] || clear_leftover
[ "$cif" = 0 ] || ! has warn-cif || echo "[w] 3 atoms with an unreadable residue number" >&2
write_aux
! has late-claim || [ ! -e vask-other.txt ] || [ -O vask-other.txt ] || refuse "cannot replace the auxiliary file 'vask-other.txt'"
[ -e /dev/fd/1 ] || refuse "cannot write standard output"
[ ! -d "$input" ] || refuse "'$input' is a folder, not a file"
[ "$rep" != /dev/full ] || refuse "an output file could not be written completely: No space left on device"
has write-first || write_report
[ "$debug" = 0 ] || echo "found" >vask-other.txt
exit 0
EOF
  } >"$work/$name"
  chmod 755 "$work/$name"
}
stand_in sound
for b in hang-stdin write-first anew reopen cif-in-pdb plan-early warn-cif cif-refuse null-refuse log-refuse \
  fifo-replace ignore-owner claims-all late-claim leftover late-stdout late-full late-folder; do
  stand_in "$b" "$b"
done

# ordinary: as root, the user nobody (the check then an ordinary user's)
ordinary=()
[ "$(id -u)" -ne 0 ] || ordinary=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
# check WHAT EXPECTED [ENV...] -- EXE: runs the check, as the user of
# ordinary (when ordinary=1 comes first) or as this one; EXPECTED is pass
# or fail (status 1), and out holds its output
check() {
  local what=$1 expected=$2 got rc
  shift 2
  local -a env_args=() as=()
  [ "$1" != ordinary=1 ] || { as=("${ordinary[@]}"); shift; }
  while [ "$1" != -- ]; do env_args+=("$1"); shift; done
  shift
  (cd "$work" && "${as[@]}" env JOBS=2 TWIN_TIMEOUT=5 TWIN_CASES=. TMPDIR=/tmp \
    TWIN_RICH=sweep:report@1ehz.pdb \
    TWIN_ALLOWED_SKIPS="twins.occupied twins.neighbour-free twins.neighbour-planned twins.neighbour-free-root twins.neighbour-planned-root twins.dev-stdout" "${env_args[@]}" \
    bash "$work/src/tests/twin_runs.sh" "$1" "$work/src") >"$work/out" 2>&1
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
one='^sweep:report@1ehz.pdb$'

# both tables: the sweep's runs of each structure, the main command's with
# and without --debug, and the table's one pair on each input, the
# ensemble's again with --nmr
check "the cases" pass TWIN_LIST=1 -- "$work/sound"
all=$(grep -v '^twin_runs.sh: ' "$work/out" | sort)
want="sweep:an@1ehz.pdb sweep:an@2koc.pdb sweep:broken@1ehz.pdb sweep:broken@1ehz.pdb+debug sweep:broken@2koc.pdb
sweep:broken@2koc.pdb+debug sweep:report@1ehz.pdb sweep:report@1ehz.pdb+debug sweep:report@2koc.pdb
sweep:report@2koc.pdb+debug sweep:tz@1ehz.pdb sweep:tz@2koc.pdb words:--g4=stem,pymol@1ehz.pdb
words:--g4=stem,pymol@2hy9.cif words:--g4=stem,pymol@2koc.pdb words:--g4=stem,pymol@2koc.pdb+nmr"
if [ "$(tr '\n' ' ' <<<"$all")" != "$(tr ' \n' '\n\n' <<<"$want" | sort | tr '\n' ' ')" ]; then
  echo "FAIL: the cases are not the sweep's runs and the table's pairs:"
  sed 's/^/    /' "$work/out"
  failures=$((failures + 1))
fi

# the share: each rotation holds every command (main, analyze, triz) and the
# cases that run always; the rotations together hold every case; the
# rotation is printed, and by default it is the commit's
always='words:--g4=stem,pymol@2koc.pdb+nmr'
union=""
for r in 0 1 2 3 4 5 6; do
  check "rotation $r of 7" pass TWIN_LIST=1 TWIN_CASES= TWIN_SHARE=7 TWIN_ROTATION=$r TWIN_ALWAYS=$always -- "$work/sound"
  must_show "rotation $r of 7" "^twin_runs.sh: [0-9]+ of 16 cases \(share 7, rotation $r \($r, from TWIN_ROTATION; TWIN_ROTATION=$r runs this share again\)\)$"
  for c in '^sweep:(report|broken)@' '^sweep:an@' '^sweep:tz@' "^$always\$"; do
    must_show "rotation $r of 7 has a case of /$c/" "${c//+/\\+}"
  done
  union+=$(grep -vE '^(twin_runs.sh|per command)' "$work/out")$'\n'
done
if [ "$(sort -u <<<"$union" | grep .)" != "$all" ]; then
  echo "FAIL: the seven rotations together do not hold every case:"
  comm -13 <(sort -u <<<"$union") <(echo "$all") | sed 's/^/    lacks /'
  failures=$((failures + 1))
fi
check "an empty share" "error 2" TWIN_CASES='^no such case$' -- "$work/sound"
must_show "an empty share" "no case selected"
check "a case that runs always and is not in the plan" "error 2" TWIN_LIST=1 TWIN_CASES= TWIN_ALWAYS=sweep:gone@1ehz.pdb -- "$work/sound"
must_show "a case that runs always and is not in the plan" "no case sweep:gone@1ehz.pdb in the plan"
git -C "$work/src" init -q && for m in one two three; do
  git -C "$work/src" -c user.name=t -c user.email=t@t commit -q --allow-empty -m "$m"
done
check "the rotation of the commit" pass TWIN_LIST=1 TWIN_CASES= TWIN_SHARE=7 TWIN_ALWAYS=$always -- "$work/sound"
must_show "the rotation of the commit" "rotation 3 \(3, from the first-parent commits of [0-9a-f]+; TWIN_ROTATION=3 runs this share again\)"
rm -rf "$work/src/.git"

check "a sound program" pass TWIN_CASES='^(sweep:report@1ehz.pdb|words:--g4=stem,pymol@2koc.pdb\+nmr)$' -- "$work/sound"
# an ordinary user makes no other user's files, runs nothing as root and
# makes no /dev: those twins are its allowed skips
if [ "$(id -u)" -eq 0 ]; then sound_twins=30; else sound_twins=22; fi
must_show "a sound program" "^twin_runs.sh: 2 of 16 cases .*: $sound_twins twins run, $sound_twins passed \([0-9]+ of them refused\), 0 failed; 0 cases"
must_show "a sound program" "per twin: .*ro 2 \(0 failed\)"
check "a plain run that fails" fail TWIN_CASES='^sweep:broken@1ehz.pdb$' -- "$work/sound"
must_show "a plain run that fails" "^  sweep:broken@1ehz.pdb \| the plain run ended 1: \[e\] unknown option --broken: not allowed \(TWIN_ALLOWED_SKIPS does not name twins.plain:sweep:broken@1ehz.pdb\)$"
check "a plain run that fails, listed" pass TWIN_CASES='^sweep:(broken|report)@1ehz.pdb$' TWIN_ONLY=ro \
  TWIN_ALLOWED_SKIPS=twins.plain:sweep:broken@1ehz.pdb -- "$work/sound"
must_show "a plain run that fails, listed" "^  sweep:broken@1ehz.pdb \| the plain run ended 1: .* \(allowed\)$"
# nothing judged: no case with a twin run, or twins named that are none
check "no twin run" fail TWIN_CASES='^sweep:broken@1ehz.pdb$' TWIN_ALLOWED_SKIPS=twins.plain:sweep:broken@1ehz.pdb -- "$work/sound"
must_show "no twin run" "^twin_runs.sh: no twin run: nothing judged$"
check "TWIN_ONLY naming no twin" "error 2" TWIN_ONLY=neighbour TWIN_CASES="$one" -- "$work/sound"
must_show "TWIN_ONLY naming no twin" "^twin_runs.sh: TWIN_ONLY=neighbour names no twin \(the twins: closed .*neighbour-free .*\)$"
check "lost result lines" fail PATH="$work/bin:$PATH" TWIN_CASES="$one" -- "$work/sound"
must_show "lost result lines" "1 of 1 cases reported, [0-9]+ of their [0-9]+ lines: the results are incomplete"
# an ordinary user's skips: said, each a failure unless allowed
check "an ordinary user's skips, not allowed" fail ordinary=1 TWIN_CASES="$one" TWIN_ALLOWED_SKIPS= -- "$work/sound"
must_show "an ordinary user's skips, not allowed" "^  1 x occupied: run as an ordinary user, who cannot make another user's files: not allowed"
must_show "an ordinary user's skips, not allowed" "^  1 x dev-stdout: run as an ordinary user, who writes into no /dev: not allowed"
must_show "an ordinary user's skips, not allowed" "^twin_runs.sh: 6 skips not allowed"
check "an ordinary user's skips, allowed" pass ordinary=1 TWIN_CASES="$one" -- "$work/sound"
must_show "an ordinary user's skips, allowed" "^  1 x dev-stdout: run as an ordinary user, who writes into no /dev \(allowed\)"

# each fault: the twin that shows it (that twin alone), and what it says
fault() {
  local exe=$1 twin=$2 cases=$3 shown=$4
  check "$exe" fail TWIN_ONLY="$twin" TWIN_CASES="$cases" -- "$work/$exe"
  must_show "$exe" "$shown"
}
fault hang-stdin stdin "$one" "^  stdin sweep:report@1ehz.pdb \| still running after 5s: killed \| belqo-vask -i=1ehz.pdb -o=-$"
fault write-first ro "$one" "^  ro sweep:report@1ehz.pdb \| refused after it changed: [^|]*ro-out/report "
fault cif-in-pdb format "$one" "^  format sweep:report@1ehz.pdb \| this run: vask-aux.pdb not read as PDB"
fault plan-early ro '^(sweep:report@1ehz.pdb\+debug|words:.*\+nmr)$' \
  "^  ro words:--g4=stem,pymol@2koc.pdb\+nmr \| refused though the plain run needs nothing it takes away"
must_show plan-early "^  ro sweep:report@1ehz.pdb\+debug \| refused over 'vask-debug.pdb', which the plain run did not write"
fault warn-cif format "$one" "^  format sweep:report@1ehz.pdb \| warns what the plain run did not"
fault cif-refuse format "$one" "^  format sweep:report@1ehz.pdb \| refused by a message that names no file in its folder: \[e\] --cif-output"
fault null-refuse null "$one" "^  null sweep:report@1ehz.pdb \| refused though the plain run needs nothing it takes away"
fault fifo-replace fifo "$one" "^  fifo sweep:report@1ehz.pdb \| a FIFO as vask-aux.pdb: replaced the FIFO: now regular file"
fault reopen one-file "$one" "^  one-file sweep:report@1ehz.pdb \| the report and the log not both whole in the one file: lacks [0-9]+ bytes"
fault log-refuse log-pipe "$one" "^  log-pipe sweep:report@1ehz.pdb \| refused though the plain run needs nothing it takes away: \[e\] the output file '-' and the run log"
fault late-stdout closed "$one" "^  closed sweep:report@1ehz.pdb \| refused after it changed: [^|]*vask-aux.pdb"
fault late-full full "$one" "^  full sweep:report@1ehz.pdb \| refused after it changed: [^|]*vask-aux.pdb"
fault late-folder folder-input "$one" "^  folder-input sweep:report@1ehz.pdb \| -i a folder: refused after it changed: [^|]*vask-aux.pdb"
fault claims-all "neighbour-.*" "$one" "^  neighbour-plan sweep:report@1ehz.pdb \| refused over names these options make on none of the structures where every finder yields them \\(1a73-assembly-1.cif 1ehz.pdb 2hy9.cif 2koc.pdb\\): 'vask-other.txt'"
if [ "$(id -u)" -eq 0 ]; then
  fault leftover "neighbour-.*" "$one" "^  neighbour-free sweep:report@1ehz.pdb \| refused over a leftover it cannot remove, which it must leave: \[e\] cannot remove 'vask-other.txt'"
  must_show leftover "^  neighbour-free-root sweep:report@1ehz.pdb \| changed what was there: vask-other.txt \(gone\)"
  # (a refusal that wrote first takes no name into the planned set)
  fault late-claim "neighbour-.*" "$one" "^  neighbour-free sweep:report@1ehz.pdb \| refused after it changed: [^|]*vask-aux.pdb"
  fault ignore-owner occupied "$one" "^  occupied sweep:report@1ehz.pdb \| ended 0 though each file it writes is another user's"
else
  fault leftover "neighbour-.*" "$one" "^  neighbour-folder sweep:report@1ehz.pdb \| refused over a leftover it cannot remove, which it must leave: \[e\] cannot remove 'vask-other.txt'"
  echo "note: not root: another user's files are not made here (the occupied twin's and the neighbour's faults)"
fi
if [ "$(id -u)" -eq 0 ] && unshare -m true 2>/dev/null; then
  fault anew dev-stdout "$one" "^  dev-stdout sweep:report@1ehz.pdb \| replaced /dev/stdout \(a link to a file\): now regular file"
else
  # (as an ordinary user, the skip is said: the checks above)
  echo "note: not root, or no private mount namespace: the replaced /dev/stdout is not tried here"
fi

if [ "$failures" -gt 0 ]; then
  echo "$failures checks failed"
  exit 1
fi
echo "all checks passed"
