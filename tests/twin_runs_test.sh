#!/usr/bin/env bash
# tests/twin_runs.sh takes its cases from the command sweep's runs and from
# the option-pair table, and fails on what a hostile twin shows: a run that
# hangs with -o=- and standard input open, one that writes before it
# refuses, one that replaces /dev/stdout's link (as root, in a private mount
# namespace), one that writes mmCIF into a .pdb, one that plans a file it
# does not write (refused in a read-only folder), one that warns only with
# --cif-output; it passes a sound one. The program is a stand-in (a shell
# script) that writes its report and one auxiliary file, and breaks where
# told; the sweep's list of runs is a stand-in too.
#
# Usage: tests/twin_runs_test.sh SOURCE_DIR
set -u
src=$(cd "${1:-$(dirname "$0")/..}" && pwd)
work=$(mktemp -d)
trap 'chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT
chmod 755 "$work"
failures=0

# a source tree: the real test data and option table, a manual with a
# one-row table, and a sweep that lists one run of each structure
mkdir -p "$work/src/docs" "$work/src/tests"
ln -s "$src/tests/data" "$work/src/tests/data"
cp "$src/tests/option_table.sh" "$work/src/tests/"
cat >"$work/src/docs/manual.md" <<'EOF'
| option | words |
|---|---|
| `--g4` | `stem`, `pymol` |
EOF
cat >"$work/src/tests/sweep_commands.sh" <<'EOF'
#!/bin/bash
[ "$1" = --list-runs ] && [ "$2" != - ] && echo "main|report|-i=$2 -o=out.txt"
exit 0
EOF
chmod +x "$work/src/tests/sweep_commands.sh"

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

# stand_in NAME BREAK...: a program that writes its report (-o: in place,
# through a link; - for standard output) and vask-aux.pdb (.cif under
# --cif-output; none under --nmr), each checked first, the folder and the
# report before anything is written; BREAK lists the faults it has:
#   hang-stdin     reads standard input to its end under -o=-
#   write-first    writes its report before its checks
#   anew           makes its report anew (unlink, then create)
#   cif-in-pdb     writes mmCIF into vask-aux.pdb under --cif-output
#   plan-early     checks the folder for the auxiliary file under --nmr too,
#                  and for vask-debug.pdb under --debug, which it never writes
#   warn-cif       warns under --cif-output
stand_in() {
  local name=$1
  shift
  cat >"$work/$name" <<EOF
#!/bin/bash
breaks=" $* "
pdb_text='$pdb_text'
cif_text='$cif_text'
EOF
  cat >>"$work/$name" <<'EOF'
rep="" cif=0 nmr=0 debug=0
for a; do
  case $a in
    -o=*) rep=${a#-o=} ;;
    --cif-output) cif=1 ;;
    --nmr) nmr=1 ;;
    --debug) debug=1 ;;
  esac
done
has() { [[ $breaks == *" $1 "* ]]; }
aux=vask-aux.pdb text=$pdb_text
[ "$cif" = 0 ] || { text=$cif_text; has cif-in-pdb || aux=vask-aux.cif; }
write_report() {
  if [ "$rep" = - ]; then
    has hang-stdin && cat >/dev/null
    echo "a report"
  else
    has anew && rm -f "$rep" 2>/dev/null
    echo "a report" >"$rep"
  fi
}
refuse() { echo "[e] $*" >&2; exit 1; }
has write-first && write_report
if [ "$nmr" = 0 ] || has plan-early; then
  [ "$debug" = 0 ] || ! has plan-early || [ -w . ] || refuse "cannot write the debug file 'vask-debug.pdb': the folder '.' is not writable"
  [ -w . ] || refuse "cannot write the auxiliary file '$aux': the folder '.' is not writable"
  if [ -e "$aux" ] || [ -L "$aux" ]; then
    [ -f "$aux" ] && [ ! -L "$aux" ] || refuse "'$aux' is not a regular file"
    [ -O "$aux" ] || refuse "cannot replace the auxiliary file '$aux'"
  fi
fi
case $rep in
  "" | - | /dev/stdout | /dev/null) ;;
  *) if [ -e "$rep" ]; then [ -w "$rep" ]; else [ -w "$(dirname "$rep")" ]; fi ||
       refuse "cannot write the output file '$rep'" ;;
esac
[ "$cif" = 0 ] || ! has warn-cif || echo "[w] 3 atoms with an unreadable residue number" >&2
has write-first || write_report
if [ "$nmr" = 0 ]; then rm -f "$aux" && echo "$text" >"$aux"; fi
exit 0
EOF
  chmod 755 "$work/$name"
}
stand_in sound
stand_in hang hang-stdin
stand_in early write-first
stand_in anew anew
stand_in cifpdb cif-in-pdb
stand_in planner plan-early
stand_in warner warn-cif

# check WHAT EXPECTED [ENV...] -- EXE: runs the check; EXPECTED is pass or
# fail (status 1), and out holds its output
check() {
  local what=$1 expected=$2 got rc
  shift 2
  local -a env_args=()
  while [ "$1" != -- ]; do env_args+=("$1"); shift; done
  shift
  env JOBS=2 TWIN_TIMEOUT=5 TWIN_CASES=. TWIN_ALLOWED_SKIPS="twins.occupied twins.dev-stdout" "${env_args[@]}" \
    bash "$src/tests/twin_runs.sh" "$1" "$work/src" >"$work/out" 2>&1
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

# both tables: the sweep's run of each structure, with and without --debug,
# and the table's one pair on each input, the ensemble's again with --nmr
check "the cases" pass TWIN_LIST=1 -- "$work/sound"
want="sweep:report@1ehz.pdb sweep:report@1ehz.pdb+debug sweep:report@2koc.pdb sweep:report@2koc.pdb+debug
words:--g4=stem,pymol@1ehz.pdb words:--g4=stem,pymol@2hy9.cif words:--g4=stem,pymol@2koc.pdb words:--g4=stem,pymol@2koc.pdb+nmr"
if [ "$(sort "$work/out" | tr '\n' ' ')" != "$(tr ' \n' '\n\n' <<<"$want" | sort | tr '\n' ' ')" ]; then
  echo "FAIL: the cases are not the sweep's runs and the table's pairs:"
  sed 's/^/    /' "$work/out"
  failures=$((failures + 1))
fi
check "a sound program" pass TWIN_CASES='^(sweep:report@1ehz.pdb|words:--g4=stem,pymol@2koc.pdb\+nmr)$' -- "$work/sound"
# an ordinary user makes no other user's files and no /dev: those four
# twins are its allowed skips
if [ "$(id -u)" -eq 0 ]; then sound_twins=14; else sound_twins=10; fi
must_show "a sound program" "^twin_runs.sh: 2 of 8 cases .*: $sound_twins twins run, $sound_twins passed .*, 0 failed; 0 cases"
must_show "a sound program" "per twin: .*ro 2 \(0 failed\)"
check "a hang under -o=- with standard input open" fail TWIN_CASES='^sweep:report@1ehz.pdb$' -- "$work/hang"
must_show "a hang under -o=- with standard input open" "^  stdin sweep:report@1ehz.pdb \| still running after 5s: killed \| belqo-vask -i=1ehz.pdb -o=-$"
check "a write before the refusal" fail TWIN_CASES='^sweep:report@1ehz.pdb$' -- "$work/early"
must_show "a write before the refusal" "^  ro sweep:report@1ehz.pdb \| refused after it changed: [^|]*ro-out/report "
check "mmCIF in a .pdb" fail TWIN_CASES='^sweep:report@1ehz.pdb$' -- "$work/cifpdb"
must_show "mmCIF in a .pdb" "^  format sweep:report@1ehz.pdb \| this run: vask-aux.pdb not read as PDB"
check "a plan made before the settings" fail TWIN_CASES='^(sweep:report@1ehz.pdb\+debug|words:.*\+nmr)$' -- "$work/planner"
must_show "a plan made before the settings" "^  ro words:--g4=stem,pymol@2koc.pdb\+nmr \| refused though the plain run needs nothing it takes away"
must_show "a plan made before the settings" "^  ro sweep:report@1ehz.pdb\+debug \| refused over 'vask-debug.pdb', which the plain run did not write"
check "a warning only with --cif-output" fail TWIN_CASES='^sweep:report@1ehz.pdb$' -- "$work/warner"
must_show "a warning only with --cif-output" "^  format sweep:report@1ehz.pdb \| warns what the plain run did not"
if [ "$(id -u)" -eq 0 ] && unshare -m true 2>/dev/null; then
  check "/dev/stdout's link replaced" fail TWIN_CASES='^sweep:report@1ehz.pdb$' -- "$work/anew"
  must_show "/dev/stdout's link replaced" "^  dev-stdout sweep:report@1ehz.pdb \| replaced /dev/stdout \(a link to a file\): now regular file"
else
  echo "note: not root, or no private mount namespace: the replaced /dev/stdout is not tried here"
fi

if [ "$failures" -gt 0 ]; then
  echo "$failures checks failed"
  exit 1
fi
echo "all checks passed"
