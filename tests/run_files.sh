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
run_limited() {
  local limit=$1
  shift
  (ulimit -S -t "$limit" && exec timeout -s KILL "$((limit * 10))" "$@") </dev/null
}

# default_rotation SRC: the rotation a share takes by default, the first-parent commits
# of SRC's HEAD (as CI's rotation), else 0.
default_rotation() {
  git -C "$1" rev-list --first-parent --count HEAD 2>/dev/null || echo 0
}
