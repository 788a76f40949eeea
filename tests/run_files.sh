# What a run of the program left in its folder, for the checks that run it
# in many shapes (tests/grid_runs.sh, tests/sequence_runs.sh): the
# program's own names (its table, src/files/own_names.hpp), the files a
# report or JSON lists as written, and what in a run's output fails a check
# whatever its status; and the scratch folder of every script under tests/,
# .ci/, bench/ and fuzz/. Sourced; sets nothing until called.

# scratch_dir VAR [PARENT [NAME]]: makes a private folder NAME.XXXXXX
# (mktemp -d; NAME vask) under PARENT (default TMPDIR, else /tmp) and sets
# VAR to its path. When it cannot (TMPDIR missing, /tmp full), it says
# which script and line asked and ends the script, or the subshell it runs
# in, with status 2: a script that went on would make its files, and
# remove them, at the root or in the folder it was started from. It sets a
# variable rather than printing the path, since x=$(scratch_dir) would end
# only the command substitution's subshell.
scratch_dir() {
  local scratch_dir_path scratch_dir_parent=${2:-${TMPDIR:-/tmp}}
  if [[ ! $1 =~ ^[A-Za-z_][A-Za-z0-9_]*$ ]]; then
    echo "${BASH_SOURCE[1]:-$0}:${BASH_LINENO[0]}: scratch_dir: no variable name '$1'" >&2
    exit 2
  fi
  if ! scratch_dir_path=$(mktemp -d "$scratch_dir_parent/${3:-vask}.XXXXXX") || [ ! -d "$scratch_dir_path" ]; then
    echo "${BASH_SOURCE[1]:-$0}:${BASH_LINENO[0]}: cannot make a scratch folder in '$scratch_dir_parent': stopped" >&2
    exit 2
  fi
  printf -v "$1" '%s' "$scratch_dir_path"
}

# load_own_names OWN_NAMES_HPP: fills own_kind (a prefixed suffix: "listed"
# for a file the report lists, else "prefixed"; a fixed name: "fixed", the
# locks aside), each_run (the names the clean-up before every run removes,
# suffixes and fixed names alike) and appended (the files runs add their
# findings to). Fails when the table holds none.
load_own_names() {
  declare -gA own_kind=() each_run=() appended=()
  local kind name removal added
  while read -r kind name removal added; do
    own_kind[$name]=$kind
    [ "$removal" != each_run ] || each_run[$name]=1
    [ "$added" != appended ] || appended[$name]=1
  done < <(/usr/bin/python3 - "$1" <<'EOF'
import re, sys
text = open(sys.argv[1]).read()
for m in re.finditer(r'own_rows::(listed|prefixed|fixed)\((.*?)\),\n', text, re.S):
    kind, body = m.group(1), m.group(2)
    name = re.match(r'\s*"([^"]+)"', body).group(1)
    removal = 'each_run' if kind == 'listed' or 'removed_by::each_run' in body else 'other'
    print(kind, name, removal, 'appended' if 'appended' in body else 'whole')
EOF
)
  [ ${#own_kind[@]} -gt 0 ] || { echo "no name of the program's own in $1" >&2; return 1; }
}

# own_kind_of NAME PREFIX...: the kind of NAME in the table under one of the
# prefixes (an ensemble's .cif as its .pdb), or nothing.
own_kind_of() {
  local name=$1 p s
  shift
  [ -z "${own_kind[$name]+x}" ] || [ "${own_kind[$name]}" != fixed ] || { echo fixed; return; }
  for p; do
    [[ $name == "$p-"* ]] || continue
    s=${name#"$p-"}
    [[ $s != *.cif ]] || [ -n "${own_kind[$s]+x}" ] || s=${s%.cif}.pdb
    if [ -n "${own_kind[$s]+x}" ] && [ "${own_kind[$s]}" != fixed ]; then echo "${own_kind[$s]}"; return; fi
  done
}

# listed_names FILE...: the names the reports and JSON among FILE list as
# the run's auxiliary files ("List of N additional files", "auxfiles").
listed_names() {
  local f
  for f; do
    [ -f "$f" ] || continue
    # "   1 vask-pairs.pdb -- what it holds", or "   1 -- triz-pairs.pdb"
    awk '/^List of [0-9]+ additional files?/ { on = 1; next }
         on && /^ +[0-9]+ [^ ]/ { print ($2 == "--" ? $3 : $2); next }
         { on = 0 }' "$f"
    grep -ao '"auxfiles":\[[^]]*\]' "$f" | grep -ao '"name":"[^"]*"' | sed 's/^"name":"//; s/"$//'
  done | sort -u
}

# broken_line FILE...: the first line of the outputs that fails a run
# whatever its status (an internal error, an uncaught exception, a
# sanitizer report), or nothing.
broken_line() {
  grep -ahE -m1 'internal error|ERROR: [A-Za-z]+Sanitizer|runtime error:|Uncaught exception|terminate called|what\(\):' "$@" |
    head -n 1 | cut -c1-200
}

# refusal_foreseen NAME REFUSAL ENTRY...: whether an entry "PATTERN | START
# | the manual's words" of a check's table of the refusals the manual
# foresees holds the run NAME refused with the "[e]" line REFUSAL: NAME
# matches PATTERN (an extended regular expression, whole) and REFUSAL
# starts with START.
refusal_foreseen() {
  local name=$1 refusal=$2 r pattern rest
  shift 2
  for r; do
    pattern=${r%% | *} rest=${r#* | }
    [[ $name =~ ^($pattern)$ && $refusal == "${rest%% | *}"* ]] && return 0
  done
  return 1
}

# first_refusal FILE: the first "[e]" line, the folders of the run shown
# as DIR (the paths a run names differ between folders).
first_refusal() { grep -a -m1 '^\[e\]' "$1" | sed "s#$2#DIR#g" | cut -c1-200; }

# run_limited LIMIT EXE ARGS...: the program in this folder, standard input
# closed, within LIMIT seconds of processor time (a busy machine does not
# stretch it; the wall clock, at ten times as long, only stops a run that
# waits for ever). Its status is the run's (above 128: a signal).
run_limited() { run_limited_stdin "$@" </dev/null; }
# run_limited_stdin LIMIT EXE ARGS...: the same with the caller's standard input
run_limited_stdin() {
  local limit=$1
  shift
  (ulimit -S -t "$limit" && exec timeout -s KILL "$((limit * 10))" "$@")
}

# default_rotation SRC: the rotation a share takes by default, the first-parent commits
# of SRC's HEAD (as CI's rotation), else 0.
default_rotation() {
  git -C "$1" rev-list --first-parent --count HEAD 2>/dev/null || echo 0
}

# copy_inputs FROM TO ARGS...: the files of FROM the arguments name (a
# word's end, after "=", ":" or a blank), and those a list among them
# names, copied to TO (copies: a run that writes an input spoils only its own)
copy_inputs() {
  local from=$1 to=$2 f b
  shift 2
  local -a want=()
  for f in "$from"/*; do
    b=${f##*/}
    [[ " $* " =~ [\ =:]"$b"[\ ,] ]] || continue
    want+=("$f")
    [[ $b != *list*.txt && $b != *.lst ]] || while read -r f _; do [ ! -f "$from/$f" ] || want+=("$from/$f"); done <"$f"
  done
  [ ${#want[@]} -eq 0 ] || cp "${want[@]}" "$to/"
}

# folder_state DIR: each entry of DIR (recursively) with its type, inode,
# size and time: a run that changed nothing leaves it as it was
folder_state() { (cd "$1" && find . -mindepth 1 -printf '%P %y %i %s %T@\n' | LC_ALL=C sort); }

# own_names_of PREFIX: the names of the program's own a command of that
# prefix may meet (after load_own_names), one a line: the table's prefixed
# names under PREFIX, each listed ensemble's .cif twin, the fixed names and
# the locks
own_names_of() {
  local n
  for n in "${!own_kind[@]}"; do
    if [ "${own_kind[$n]}" = fixed ]; then
      echo "$n"
    else
      echo "$1-$n"
      [ "${own_kind[$n]}" != listed ] || [[ $n != *.pdb ]] || echo "$1-${n%.pdb}.cif"
    fi
  done
  echo "$1-lock"
  echo vask-fixed-names.lock
}

# quiet_viewers DIR: PyMOL, Jmol's viewers and the image tools as
# stand-ins in DIR that do nothing (for DIR first on the PATH)
quiet_viewers() {
  local t
  for t in pymol convert display open xdg-open; do
    printf '#!/bin/sh\nexit 0\n' >"$1/$t" && chmod +x "$1/$t" || return 1
  done
}

# masked_text FILE DIR [NAME REPLACEMENT]: FILE's text with what differs
# between two runs of one command masked: its folder DIR, NAME (a file name
# the run was given), dates, run times and the listings of auxiliary files
# (text and JSON); nothing for a file that is not there
masked_text() {
  [ -f "$1" ] || return 0
  local dir=${2//./\\.} name=${3:-}
  name=${name//./\\.}
  sed -E -e "s#$dir#DIR#g" ${name:+-e "s#$name#${4:-NAME}#g"} \
    -e 's/[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9]{2} [0-9:]{8} [0-9]{4}/DATE/g' \
    -e 's/(Time used: |"time_used":"?)[0-9:.]+/\1.../g' \
    -e 's/"auxfiles":\[[^]]*\]/"auxfiles":LISTING/g' "$1" |
    awk '/^List of [0-9]+ additional files?/ { on = 1; print "LISTING"; next } on && /^ +[0-9]+ / { next } { on = 0; print }'
}

# masked_differs GOT GOT_DIR WANT WANT_DIR TMP [NAME WANT_NAME]: nothing
# when the files GOT and WANT (of runs in GOT_DIR and WANT_DIR; NAME, the
# name the run was given, masked in GOT as WANT_NAME is in WANT) hold the
# same text masked (masked_text), else what GOT holds and where they
# part; TMP.got and TMP.want hold the masked texts
masked_differs() {
  local got=$1 want=$3 tmp=$5 at line
  # (alike unmasked, as most are, when neither names its folder or a date)
  [ -n "${6:-}" ] || { cmp -s -- "$got" "$want" && return 0; }
  [ -f "$got" ] || [ -f "$want" ] || return 0
  masked_text "$got" "$2" ${6:+"$6"} >"$tmp.got" && masked_text "$want" "$4" ${7:+"$7"} >"$tmp.want" || return 1
  at=$(cmp -- "$tmp.got" "$tmp.want" 2>&1) && return 0
  printf '%s (%s bytes masked) where the other holds %s: ' "$([ -f "$got" ] && echo "$(wc -c <"$got") bytes" || echo 'no file')" \
    "$(wc -c <"$tmp.got")" "$(wc -c <"$tmp.want")"
  line=$(sed -nE 's/.* line ([0-9]+).*/\1/p' <<<"$at")
  if [ -n "$line" ]; then
    printf "from line %s, '%s' where it has '%s'" "$line" "$(sed -n "${line}p" "$tmp.got" | cut -c1-60)" "$(sed -n "${line}p" "$tmp.want" | cut -c1-60)"
  else
    printf '%s' "${at##*: }" | cut -c1-120
  fi
}

# check_setup NAME VAR EXE SOURCE_DIR: the set-up of a check that runs the
# program in many cases (tests/own_name_outputs.sh and its neighbours):
# sets me (NAME), exe, src, here, jobs (JOBS), limit (RUN_TIMEOUT, default
# 60), share and rotation (VAR_SHARE, default 1, and VAR_ROTATION, default
# default_rotation), data (tests/data) and scratch (a folder removed at
# the end unless KEEP=1, holding in/, runs/ and bin/ with quiet_viewers,
# first on the PATH; HOME and TMPDIR there). Fails, saying why, on a
# missing executable or a share or rotation that is not a number.
check_setup() {
  me=$1
  local var=$2 usage="usage: $1 EXE SOURCE_DIR" s r
  [ -n "${3:-}" ] && [ -n "${4:-}" ] || { echo "$usage" >&2; return 1; }
  exe=$(readlink -f "$3") src=$(readlink -f "$4")
  jobs=${JOBS:-$(nproc)} limit=${RUN_TIMEOUT:-60} data=$src/tests/data
  s=${var}_SHARE r=${var}_ROTATION
  share=${!s:-1}
  [ -x "$exe" ] || { echo "$me: no executable $exe" >&2; return 1; }
  [[ $share =~ ^[1-9][0-9]*$ ]] || { echo "$me: $s is not a positive number" >&2; return 1; }
  rotation=${!r:-$(default_rotation "$src")}
  [[ $rotation =~ ^[0-9]+$ ]] || { echo "$me: $r is not a number" >&2; return 1; }
  scratch_dir scratch "${TMPDIR:-/tmp}" "vask-$var"
  [ "${KEEP:-0}" = 1 ] || trap 'rm -rf "$scratch"' EXIT
  mkdir "$scratch/in" "$scratch/runs" "$scratch/bin" && quiet_viewers "$scratch/bin" || return 1
  export PATH="$scratch/bin:$PATH" HOME=$scratch TMPDIR=$scratch
}

# kit_inputs STRUCTURE...: copies of tests/data's STRUCTUREs in
# $scratch/in, with analyze's step parameters of 1bna (steps.par) and a
# search query (query.pdb), made by the program under check
kit_inputs() {
  local f
  for f in "$@" 1bna.pdb; do
    [ -f "$data/$f" ] || { echo "$me: no $data/$f" >&2; return 1; }
    cp "$data/$f" "$scratch/in/" || return 1
  done
  (mkdir "$scratch/runs/prep" && cd "$scratch/runs/prep" &&
    run_limited "$limit" "$exe" analyze -i="$scratch/in/1bna.pdb" --rebuild -o=a.par >/dev/null 2>&1 &&
    cp vask-dsStepPars.txt "$scratch/in/steps.par" &&
    run_limited "$limit" "$exe" fiber --seq=GCGC -o="$scratch/in/query.pdb" >/dev/null 2>&1) ||
    { echo "$me: could not make the rebuild's parameters or search's query" >&2; return 1; }
  rm -rf "$scratch/runs/prep"
}

# run_workers NAME: worker 0 .. jobs-1 side by side, their lines gathered
# in $scratch/NAME.txt
run_workers() {
  local k
  for ((k = 0; k < jobs; k++)); do worker "$k" >"$scratch/$1.$k" & done
  wait
  cat "$scratch/$1".[0-9]* >"$scratch/$1.txt"
}

# empty_share CASES: fails, saying so, when the share holds no case
empty_share() {
  [ "$1" -gt 0 ] && return 0
  echo "$me: the share holds no case" >&2
  return 1
}

# end_verdict REPORTED PLANNED JUDGED WHY FAILS [MORE_FAILS]: a check's last
# line: results incomplete (fewer reported than planned), nothing judged
# (WHY says why), or "N passed, N failed" (MORE_FAILS: failed runs that
# are no case, such as the neutral runs); status 1 but for a clean pass
end_verdict() {
  if [ "$1" -ne "$2" ]; then echo "$me: $1 of $2 runs reported: the results are incomplete" >&2; return 1; fi
  if [ "$3" -eq 0 ]; then echo "$me: $4: nothing was judged" >&2; return 1; fi
  local failed=$(($5 + ${6:-0}))
  [ "$failed" -eq 0 ] && echo "$me: $3 judged: $1 passed, 0 failed" && return 0
  echo "$me: $(($1 - $5)) passed, $failed failed"
  return 1
}
