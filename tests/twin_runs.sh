#!/usr/bin/env bash
# Every everyday run against its hostile twins: the same run with one thing
# changed about where it runs. The cases come from the command sweep's own
# runs (tests/sweep_commands.sh --list-runs: the everyday cases over a tRNA
# and an ensemble of tests/data, fiber and composite; the main command's
# again with --debug, which adds the plane-contact files) and from each two
# words of an option of the manual's table "| option | words |"
# (tests/option_table.sh: the option-pair check's runs) on a G-quadruplex,
# a tRNA and an ensemble (the main report's options again with --nmr),
# so that a new run or word is
# covered without a new test. A run that reads what an earlier run of its
# case wrote (its -o) has that run made first in each folder, and so have
# the rebuilds from analyze's files, which the sweep's list leaves out;
# mutate --entry takes the first entry mutate --enum lists; a clean-up,
# which needs an earlier run's files, is left out.
#
# For each case, first the plain run in a fresh folder, as an ordinary user
# (as root: the user nobody, through setpriv, with copies of the program and
# the inputs that user can read), recording its status and the files it
# makes. A case whose plain run does not end 0 has no twins, and fails the
# check unless it is allowed (twins.plain:CASE). Then:
#   ro          the folder not writable, the report (-o) in another folder,
#               made beforehand;
#   occupied    a sticky folder where each file the plain run made is
#               already another user's (made by root: as an ordinary user,
#               a skip);
#   neighbour-free  a sticky folder where each name of the program's own
#               table (src/files/own_names.hpp: under the case's prefix, the
#               fixed names, each .pdb with its .cif; the locks aside) the
#               plain run did not make and its plan does not write is
#               already another user's file (made by root: as an ordinary
#               user, a skip): the run ends as the plain run did, never
#               refused. The planned names are found on the way: each
#               occupied, a refusal over one (before any change, not over a
#               name the run only removes, "cannot remove") takes it out,
#               and the run goes again, until it is not refused;
#   neighbour-plan  each planned name of a run of the main command made by
#               the same options on a structure of the kit that yields it
#               with every finder (TWIN_RICH, default
#               sweep:sections@1ehz.pdb, with --debug, the producers; a
#               group I intron and a k-turn of tests/data among them): a
#               name none of them yields under these options is no name
#               this run writes (a name no producer yields, or a witness
#               run that fails, is not judged);
#   neighbour-planned  another user's files under the planned names alone:
#               refused before any change, or left as they were;
#   neighbour-folder  the free names as folders of the user's own (as
#               root, another user's in a sticky folder in every other
#               case; as an ordinary user, who makes no other user's files,
#               these folders find the planned names);
#   neighbour-free-root, neighbour-planned-root  as root, the same with
#               root's run among the ordinary user's files: root too leaves
#               them (as an ordinary user, a skip);
#   fifo        the folder holding a FIFO under the last file of its own
#               the plain run made (not its report): still a FIFO after;
#   stdin       -o=- with standard input open and never closed;
#   pipe        -o=/dev/stdout into a pipe;
#   null        -o=/dev/null;
#   dev-stdout  as root, in a private mount namespace whose /dev is a folder
#               of the case's, -o=/dev/stdout where that is a link to a file:
#               the link must stay that link (the machine's /dev is never
#               touched; as an ordinary user or without namespaces, a skip);
#   one-file    -o=/dev/stdout with standard output and error on one file:
#               the report and the log both whole in it;
#   log-pipe    -o=- --run-log=/dev/stdout into a pipe: both whole in it;
#   full        -o=/dev/full: refused (where the report has any content);
#   closed      standard output closed: refused where the plain run wrote
#               anything there;
#   folder-input  each file an option names for reading a folder: refused;
#   format      the run with --cif-output (without it where the case has it;
#               a report named .pdb then named .cif, and the other way):
#               every structure file of both runs read by gemmi as its name
#               says (.cif mmCIF, else PDB), and the program, which reads
#               some back, warning of nothing the plain run did not.
# search's report is its --trx-file. Each twin either ends as the plain run
# did (status 0, the same files made in its folder but the report, the
# report written where it went) or is refused with an "[e]" line before it
# changes anything (its folder, the report made beforehand, another user's
# files). A refusal is an answer only where the twin took away something the
# plain run used: the read-only folder of a run that wrote in its folder
# beside the report; a format twin's over a file of its folder it names;
# never a stream's (stdin, pipe, null, one-file, log-pipe) nor a free
# neighbour's, which must leave the other names as they were; an occupied,
# full, closed or folder-input twin must be refused. A twin over its time
# (TWIN_TIMEOUT seconds of wall time, default 60), killed by a signal, with
# a status above 1, "internal error" or a sanitizer report fails.
#
#   tests/twin_runs.sh EXE SOURCE_DIR
#
# Environment: JOBS (parallel cases, default nproc), TWIN_SHARE (one case
# in TWIN_SHARE of the plan, default 1: all), TWIN_ROTATION (which one: the
# cases whose place in the plan is TWIN_ROTATION modulo TWIN_SHARE; default
# the number of first-parent commits of SOURCE_DIR's HEAD, so that
# successive mains take successive shares and every case runs within
# TWIN_SHARE of them; printed, to run the same share again). Every command
# and sub-command has a case in every share (a command the share missed
# gets its case of the rotation too), and so have the cases of TWIN_ALWAYS
# (names, one a line; default twin_always below). TWIN_CASES (an extended
# regular expression: only the cases whose names match, whatever the share;
# the names are SOURCE:LABEL@INPUT[+MODE], e.g.
# words:--cartoon-block=view,nt-only@1ehz.pdb), TWIN_ALLOWED_SKIPS (the
# twins this machine may skip, as twins.NAME, and the cases whose plain run
# may fail, as twins.plain:CASE), TWIN_VERBOSE=1 (every verdict, not only
# the failures), TWIN_ONLY (an extended regular expression: only the twins
# it names, e.g. one-file|log-pipe; the planned twins take their names
# from neighbour-free's run), TWIN_RICH (the case whose options are every
# finder's), TWIN_LIST=1 (the names of the cases
# selected, nothing run),
# KEEP=1 (keep the scratch folder). It prints the cases per command, the
# twins run, passed (refusals among them), failed and skipped by reason,
# and each failure with a command line.
set -uo pipefail
usage='usage: twin_runs.sh EXE SOURCE_DIR'
exe=$(readlink -f "${1:?$usage}")
src=$(readlink -f "${2:?$usage}")
jobs=${JOBS:-$(nproc)}
share=${TWIN_SHARE:-1}
limit=${TWIN_TIMEOUT:-60}
[ -x "$exe" ] || { echo "twin_runs.sh: no executable $exe" >&2; exit 2; }
# TWIN_ONLY names twins of this script (those it takes by name, want_twin
# and neighbour_twin): a pattern that names none would run no twin at all
if [ -n "${TWIN_ONLY:-}" ]; then
  mapfile -t twin_names < <(grep -oE '\b(want_twin|neighbour_twin) [a-z][a-z0-9-]*' "$(readlink -f "$0")" | cut -d' ' -f2 | sort -u)
  named=0
  for t in "${twin_names[@]}"; do [[ ! $t =~ ^($TWIN_ONLY)$ ]] || named=$((named + 1)); done
  [ "$named" -gt 0 ] || { echo "twin_runs.sh: TWIN_ONLY=$TWIN_ONLY names no twin (the twins: ${twin_names[*]})" >&2; exit 2; }
fi
data=$src/tests/data
for f in 1ehz.pdb 2koc.pdb 2hy9.cif.gz 1a73-assembly-1.cif; do
  [ -f "$data/$f" ] || { echo "twin_runs.sh: no $data/$f" >&2; exit 2; }
done
/usr/bin/python3 -c 'import gemmi' 2>/dev/null || { echo "twin_runs.sh: no gemmi for /usr/bin/python3" >&2; exit 2; }
# the program's own names (its table; the locks aside: another user's lock
# is another user's run), for the neighbour twins
own_names=$src/src/files/own_names.hpp
own_rows=$([ -f "$own_names" ] && tr '\n' ' ' <"$own_names" |
  grep -oE 'own_rows::(listed|prefixed|fixed)\("[^"]+"' | sed -E 's/own_rows::([a-z]+)\("([^"]+)"/\1 \2/')
[ -n "$own_rows" ] || { echo "twin_runs.sh: no name of the program's own in $own_names" >&2; exit 2; }

# The names whose writing the structure decides (the analysis' files, those
# an option asks for where the run asks, the
# pieces and debug files their writer removes first and writes where it has
# content, the files runs append what they find to): a run that may write
# one is refused before its first write where it could not, since the
# claims come before the structure is read. Such a refusal protects the
# file, and a read-only twin may end so (the neighbour twins find the
# planned names by asking the run, and take no such excuse).
content_names=$(/usr/bin/python3 - "$own_names" <<'EOF'
import re, sys
text = open(sys.argv[1]).read()
for m in re.finditer(r'own_rows::(listed|prefixed|fixed)\((.*?)\),\n', text, re.S):
    kind, body = m.group(1), m.group(2)
    name = re.match(r'\s*"([^"]+)"', body).group(1)
    if (kind == 'listed' and 'own_writer::' not in body) or 'own_writer::analysis)' in body \
            or 'own_writer::analysis_option)' in body or 'removed_by::writer,' in body or 'appended' in body:
        print(('' if kind == 'fixed' else '-') + name)
EOF
)
# of them, the fixed names runs add their findings to (project's, triz's)
appended_names=$(/usr/bin/python3 - "$own_names" <<'EOF'
import re, sys
text = open(sys.argv[1]).read()
for m in re.finditer(r'own_rows::fixed\((.*?)\),\n', text, re.S):
    if 'appended' in m.group(1):
        print(re.match(r'\s*"([^"]+)"', m.group(1)).group(1))
EOF
)

# The cases that once showed a fault, run in every share: composite read
# its model back from its report; --cif-output put mmCIF into the
# nucleotides' view .pdb; the plane-contact files were planned under
# --pair-only and --nmr, and the helical axes written for an ensemble.
twin_always=(
  'sweep:composite@-' 'sweep:circular@-' 'words:--cartoon-block=view,nt-only@1ehz.pdb'
  'sweep:pair-only@1ehz.pdb+debug' 'sweep:nmr@2koc.pdb+debug' 'words:--helix-axis=stem,all@2koc.pdb+nmr'
)
[ -z "${TWIN_ALWAYS+x}" ] || mapfile -t twin_always < <(grep . <<<"$TWIN_ALWAYS")

. "$(dirname "$(readlink -f "$0")")/run_files.sh" || exit 2
scratch_dir scratch "" vask-twins
# (the read-only folders first made writable again)
[ "${KEEP:-0}" = 1 ] || trap 'chmod -R u+w "$scratch" 2>/dev/null; rm -rf "$scratch"' EXIT
chmod 711 "$scratch"

# ---- who runs the cases -----------------------------------------------------
# As root, the user nobody runs every run but the dev-stdout twin's, with a
# kit of copies that user reads: the checkout and the data may lie in folders
# only root enters.
root=0 as_user=() skip_occupied="" skip_dev="" skip_root="" other_user=""
[ "$(id -u)" -ne 0 ] || root=1
kit=$scratch/kit
mkdir -m 755 "$kit" "$kit/in"
install -m 755 "$exe" "$kit/belqo-vask"
gunzip -c "$data/2hy9.cif.gz" >"$kit/in/2hy9.cif"
cp "$data/1ehz.pdb" "$data/2koc.pdb" "$data/1a73-assembly-1.cif" "$kit/in/"
# (a group I intron domain and a k-turn in an internal loop, with the
# motifs the others lack: producers for the planned names' witnesses alone)
for f in 1gid.pdb 3siu.pdb; do [ ! -f "$data/$f" ] || cp "$data/$f" "$kit/in/"; done
chmod 644 "$kit/in"/*
# Debian's pymol runs the first python3 on the path, which for root may be
# one of its own without PyMOL (nobody cannot enter it and gets the
# system's): every user's runs take the system's
if /usr/bin/python3 -c 'import pymol' >/dev/null 2>&1; then
  mkdir -m 755 "$kit/bin"
  printf '#!/bin/sh\nexec /usr/bin/python3 -m pymol "$@"\n' >"$kit/bin/pymol"
  chmod 755 "$kit/bin/pymol"
  export PATH="$kit/bin:$PATH"
fi
user=$(id -un) group=$(id -gn)
mkdir "$scratch/work" "$scratch/home"
if [ "$root" = 1 ]; then
  if ! id -u nobody >/dev/null 2>&1 || ! command -v setpriv >/dev/null; then
    echo "SKIP as-user: run as root without setpriv or a user nobody: no run here is an ordinary user's"
    if [[ " ${TWIN_ALLOWED_SKIPS:-} " == *" twins.as-user "* ]]; then exit 0; fi
    echo "twin_runs.sh: skip not allowed (TWIN_ALLOWED_SKIPS does not name twins.as-user)" >&2
    exit 1
  fi
  user=nobody group=$(id -gn nobody)
  other_user=$user:$group
  chmod 711 "$scratch/work"
  chown "$user:$group" "$scratch/home"
  as_user=(setpriv --reuid="$user" --regid="$group" --clear-groups)
  if [ -n "${BELQO_VASK:-}" ]; then
    cp -R "$BELQO_VASK" "$kit/home" && chmod -R a+rX "$kit/home" && export BELQO_VASK=$kit/home
  fi
else
  skip_occupied="run as an ordinary user, who cannot make another user's files"
  skip_dev="run as an ordinary user, who writes into no /dev"
  skip_root="run as an ordinary user, who runs nothing as root"
fi
ns=0
if [ "$root" = 1 ]; then
  if unshare -m true 2>/dev/null; then ns=1; else skip_dev="no private mount namespace here (unshare -m)"; fi
fi
export HOME=$scratch/home TMPDIR=$scratch/home

# ---- the plan ---------------------------------------------------------------
# one case a line: NAME, SETUP and ARGS, separated by \x1e (no blank: an
# empty SETUP stays a field), the arguments quoted for the
# shell, SETUP the runs made first (each quoted so, separated by \x1f)
plan=$scratch/plan.txt
left_out=0
# sweep_cases INPUT: the sweep's runs of INPUT (a path in the kit, or -)
sweep_cases() {
  local name=$1 c label args prev=() k
  local -A by_out=() seen=()
  while IFS='|' read -r c label args; do
    [ -n "$label" ] || continue
    local -a a=()
    eval "a=($args)"
    # a clean-up needs an earlier run's files
    if printf '%s\n' "${a[@]}" | grep -x -- '--cleanup' >/dev/null; then left_out=$((left_out + 1)); continue; fi
    local setup="" x v
    for x in "${a[@]}"; do
      [[ $x != -o=* ]] || continue
      v=${x#*=}
      [ -z "${by_out["$c|$v"]+x}" ] || setup+=${by_out["$c|$v"]}$'\x1f'
    done
    for x in "${a[@]}"; do
      case $x in -o=*) by_out["$c|${x#-o=}"]=$setup$args ;; esac
    done
    k=sweep:$label@$name
    listed[$k]=1
    [ -z "${seen[$k]+x}" ] || k+="#$((${seen[$k]} + 1))"
    seen[$k]=$((${seen[$k]:-0} + 1))
    printf '%s\x1e%s\x1e%s\n' "$k" "${setup%$'\x1f'}" "$args"
    # the main command's runs of a structure again with --debug
    if [[ ${a[0]} == -i=* && $label != one-shot:* ]]; then
      printf '%s\x1e%s\x1e%s\n' "$k+debug" "${setup%$'\x1f'}" "$args --debug"
    fi
  done < <(SWEEP_SHARE=1 SWEEP_BIND="$kit/in/1a73-assembly-1.cif" "$src/tests/sweep_commands.sh" --list-runs "$2" 0)
}
# earlier_cases INPUT PATH: the runs that read what an earlier run of their
# case wrote, which the sweep's list leaves out (it cannot know whether that
# run writes them): the rebuilds from analyze's parameter files and frames,
# each with the runs it reads made first in each folder, and mutate with the
# first entry mutate --enum lists (made here once), where the sweep lists
# the run they follow
declare -A listed=()
earlier_cases() {
  local name=$1 in=$2 an ss steps entry to base
  if [ -n "${listed[sweep:analyze@$name]+x}" ]; then
    printf -v an '%q ' analyze "-i=$in" --rebuild -o=a.par
    printf -v ss '%q ' analyze "-i=$in" --ss --rebuild -o=s.par
    steps='rebuild --par-file=vask-dsStepPars.txt --backbone=B -o=r.pdb'
    printf '%s\x1e%s\x1e%s\n' "earlier:rebuild-steps@$name" "${an% }" "$steps" \
      "earlier:rebuild-heli@$name" "${an% }" 'rebuild --par-file=vask-dsHeliPars.txt --par-type=helical --backbone=R --conn -o=rh.pdb' \
      "earlier:rebuild-frames@$name" "${an% }"$'\x1f'"$steps" 'rebuild --frame-file=vask-frames.txt -o=rf.pdb'
  fi
  if [ -n "${listed[sweep:analyze-ss@$name]+x}" ]; then
    printf -v ss '%q ' analyze "-i=$in" --ss --rebuild -o=s.par
    printf '%s\x1e%s\x1e%s\n' "earlier:rebuild-ss@$name" "${ss% }" 'rebuild --par-file=vask-ssStepPars.txt --backbone=N -o=rs.pdb'
  fi
  [ -n "${listed[sweep:mutate-enum@$name]+x}" ] || return 0
  mkdir -p "$scratch/enum"
  entry=$(cd "$scratch/enum" && "$kit/belqo-vask" mutate "-i=$in" --enum -o="$name.txt" </dev/null >/dev/null 2>&1 &&
    sed -n '/^# Empty or comment/,$ s/^#  *\(\(model=[^ ]* \)\{0,1\}chain=[^#]*[^ #]\) *#.*/\1/p' "$name.txt" | head -1)
  [ -n "$entry" ] || { echo "twin_runs.sh: mutate --enum lists no entry of $name: no case of mutate --entry" >&2; return 0; }
  base=$(sed 's/.*name=\([^ ]*\).*/\1/' <<<"$entry")
  case $base in *G*) to=A ;; *) to=G ;; esac
  printf -v entry '%q ' mutate "-i=$in" "--entry=$entry to=$to" -o=m.pdb
  printf '%s\x1e\x1e%s\n' "earlier:mutate-entry@$name" "${entry% }"
}
{
  sweep_cases 1ehz.pdb "$kit/in/1ehz.pdb"
  sweep_cases 2koc.pdb "$kit/in/2koc.pdb"
  sweep_cases - -
  earlier_cases 1ehz.pdb "$kit/in/1ehz.pdb"
  earlier_cases 2koc.pdb "$kit/in/2koc.pdb"
  . "$src/tests/option_table.sh"
  while IFS='|' read -r command option words; do
    extra_args "$option"
    read -ra w <<<"$words"
    for ((i = 0; i < ${#w[@]}; i++)); do
      for ((j = i + 1; j < ${#w[@]}; j++)); do
        for input in 2hy9.cif 1ehz.pdb 2koc.pdb; do
          a=()
          [ "$command" = main ] || a+=("$command")
          # PyMOL runs a script only by a .pml name (the manual): the pair
          # that has it run is given one
          ex=("${extra[@]}")
          [[ " ${w[i]} ${w[j]} " != *" run "* || " ${w[i]} ${w[j]} " != *" pymol "* ]] || ex=("${ex[@]/%.txt/.pml}")
          a+=("-i=$kit/in/$input" "$option=${w[i]},${w[j]}" "${ex[@]}")
          printf -v line '%q ' "${a[@]}"
          printf '%s\x1e\x1e%s\n' "words:$option=${w[i]},${w[j]}@$input" "${line% }"
          [ "$input" != 2koc.pdb ] || [ "$command" != main ] || [ "$nmr" != 1 ] ||
            printf '%s\x1e\x1e%s\n' "words:$option=${w[i]},${w[j]}@$input+nmr" "${line% } --nmr"
        done
      done
    done
  done < <(option_table_rows "$src/docs/manual.md")
} >"$plan.all"
cases_all=$(wc -l <"$plan.all")
[ "$cases_all" -gt 0 ] || { echo "twin_runs.sh: no case in the plan" >&2; exit 2; }
for n in "${twin_always[@]}"; do
  # (grep reads all of cut's output: -q would end it early, a broken pipe
  # that pipefail takes for a failure)
  [ -z "${TWIN_CASES:-}" ] || break
  cut -d$'\x1e' -f1 "$plan.all" | grep -xF -- "$n" >/dev/null || { echo "twin_runs.sh: no case $n in the plan (twin_always)" >&2; exit 2; }
done
# the share: the rotation's cases, then for each command the share missed
# its case of the rotation, and the cases that run in every share; each
# selected case with why (share, command or always) after its name
if [ -n "${TWIN_ROTATION:-}" ]; then
  rotation=$TWIN_ROTATION rotation_from="TWIN_ROTATION"
elif rotation=$(git -C "$src" rev-list --count --first-parent HEAD 2>/dev/null); then
  rotation_from="the first-parent commits of $(git -C "$src" rev-parse --short HEAD)"
else
  rotation=0 rotation_from="no git history in $src"
fi
[[ $rotation =~ ^[0-9]+$ ]] || { echo "twin_runs.sh: TWIN_ROTATION is not a number: $rotation" >&2; exit 2; }
if [ -n "${TWIN_CASES:-}" ]; then
  awk -F'\x1e' -v re="$TWIN_CASES" '$1 ~ re { print $0 "\x1enamed" }' "$plan.all" >"$plan"
else
  awk -F'\x1e' -v share="$share" -v rot="$rotation" -v always="$(printf '%s\n' "${twin_always[@]}")" '
    BEGIN { n = split(always, a, "\n"); for (i = 1; i <= n; i++) keep[a[i]] = 1 }
    { split($3, w, " ")
      c = w[1] ~ /^(analyze|rebuild|mutate|fiber|composite|triz|search|project|task)$/ ? w[1] : "main"
      line[NR] = $0; cmd[NR] = c; place[NR] = ++of[c]
      if ((NR - 1) % share == rot % share) { why[NR] = "share"; has[c] = 1 }
    }
    END {
      for (i = 1; i <= NR; i++)
        if (!(cmd[i] in has) && place[i] == rot % of[cmd[i]] + 1) why[i] = "command"
      for (i = 1; i <= NR; i++) {
        split(line[i], f, "\x1e")
        if (!(i in why) && (f[1] in keep)) why[i] = "always"
        if (i in why) print line[i] "\x1e" why[i] "\x1e" cmd[i]
      }
    }' "$plan.all" >"$plan"
fi
[ -s "$plan" ] || { echo "twin_runs.sh: no case selected (TWIN_CASES=${TWIN_CASES:-})" >&2; exit 2; }
per_command="per command (chosen by the share, for the command, always): $(awk -F'\x1e' '{n[$5]++; w[$5 " " $4]++} END {for (c in n) printf "%s %d (%d, %d, %d), ", c, n[c], w[c " share"], w[c " command"], w[c " always"]}' "$plan" | sed 's/, $//')"
selection="share $share, rotation $((rotation % share)) ($rotation, from $rotation_from; TWIN_ROTATION=$rotation runs this share again)"
[ -z "${TWIN_CASES:-}" ] || selection="TWIN_CASES=$TWIN_CASES"
if [ "${TWIN_LIST:-0}" = 1 ]; then
  echo "twin_runs.sh: $(wc -l <"$plan") of $cases_all cases ($selection)" >&2
  [ -n "${TWIN_CASES:-}" ] || echo "$per_command" >&2
  cut -d$'\x1e' -f1 "$plan"
  exit 0
fi

# The producers: what the case TWIN_RICH (default the main command with
# every section, sweep:sections@1ehz.pdb), with --debug, makes on each
# structure of the kit, one "NAME STRUCTURE" a line, the prefix taken off;
# the witnesses of the names the neighbour twins find planned
producers=$scratch/producers.txt
: >"$producers"
rich=$(awk -F'\x1e' -v n="${TWIN_RICH:-sweep:sections@1ehz.pdb}" '$1 == n { print $3 }' "$plan.all")
if [ -n "$rich" ]; then
  eval "rich_args=($rich)"
  if [[ ${rich_args[0]} == -i=* ]]; then
    # (the smallest first: a name's witnesses are tried in this order)
    for w in $(ls -Sr "$kit/in"); do
      w=$kit/in/$w
      d=$scratch/rich/${w##*/}
      mkdir -p "$d" && { [ "$root" = 0 ] || chown "$user:$group" "$d"; }
      (cd "$d" && "${as_user[@]}" timeout -s KILL "$limit" "$kit/belqo-vask" "-i=$w" "${rich_args[@]:1}" --debug) \
        </dev/null >/dev/null 2>&1
      (cd "$d" && find . -mindepth 1 -maxdepth 1 -printf '%P\n') | sed -n "s/^vask-//p" | sed "s|\$| ${w##*/}|" >>"$producers"
    done
  fi
fi

# ---- one run ----------------------------------------------------------------
# run_in DIR OUT ERR IN ARGS...: the program in DIR as the user, its status;
# OUT "-" for a pipe into standard output, "closed" for none; ERR "+" for
# standard error on OUT (a file of the user's, as a scheduler makes it).
run_in() {
  local dir=$1 out=$2 err=$3 in=$4
  shift 4
  local -a run=("${as_user[@]}" timeout -s KILL "$limit" "$kit/belqo-vask" "$@")
  if [ "$out" = - ]; then
    # the pipe the user's own, as it is where a user pipes a run: its
    # /dev/stdout opens only for the pipe's owner
    (cd "$dir" && exec "${as_user[@]}" bash -c 'set -o pipefail; "$@" | cat' - timeout -s KILL "$limit" "$kit/belqo-vask" "$@" <"$in" 2>"$err")
  elif [ "$out" = closed ]; then
    (cd "$dir" && exec "${run[@]}" <"$in" >&- 2>"$err")
  elif [ "$err" = + ]; then
    : >"$out" && { [ "$root" = 0 ] || chown "$user:$group" "$out"; }
    (cd "$dir" && exec "${run[@]}" <"$in" >"$out" 2>&1)
  else
    (cd "$dir" && exec "${run[@]}" <"$in" >"$out" 2>"$err")
  fi
}
# user_dir DIR...: folders of the user's
user_dir() { mkdir -p -- "$@" && { [ "$root" = 0 ] || chown "$user:$group" -- "$@"; }; }
# want_twin NAME: whether TWIN_ONLY (an extended regular expression) names it
want_twin() { [ -z "${TWIN_ONLY:-}" ] || [[ $1 =~ ^($TWIN_ONLY)$ ]]; }
# setup DIR: the runs the case makes first
setup() {
  local s k=0
  for s in "${setups[@]+"${setups[@]}"}"; do
    k=$((k + 1))
    local -a a=()
    eval "a=($s)"
    run_in "$1" /dev/null "$base/setup.$k.err" /dev/null "${a[@]}" || return 1
  done
}
# state DIR [FILE...]: what a refusal must leave as it was: DIR's entries
# (recursively) with their type, owner and link, each file's checksum, and
# the FILEs'; the case's run log aside, which a refused run writes too
state() {
  local d=$1
  shift
  (cd "$d" && find . -mindepth 1 ! -path "./$log_file" -printf '%P %y %u %l\n' | sort &&
    find . -type f ! -path "./$log_file" -exec md5sum {} + | sort -k2)
  [ $# -eq 0 ] || md5sum "$@" 2>&1
}
# new_names BEFORE AFTER: the names in AFTER's listing not in BEFORE's
names() { (cd "$1" && find . -mindepth 1 -printf '%P\n' | sort); }
# args_with OPTION VALUE: the case's arguments with its report option set to
# VALUE (into targs)
args_with() {
  local x
  targs=()
  for x in "${args[@]}"; do
    if [ "$x" = "$rep_arg" ]; then targs+=("${rep_opt}=$1"); else targs+=("$x"); fi
  done
}
# fresh TWIN [REPORT]: the twin's folder D, the user's, with the runs its
# case makes first; the arguments with the report REPORT (into targs); what
# was there before it runs
fresh() {
  D=$base/$1
  user_dir "$D" && setup "$D"
  if [ $# -gt 1 ]; then args_with "$2"; else targs=("${args[@]}"); fi
  names_before=$(names "$D") protect=()
  st_before=$(state "$D")
}
# verdict TWIN STATUS DETAIL: one line
verdict() {
  local line
  printf -v line '%q ' "${targs[@]}"
  line=${line//"$kit/in/"/}
  echo "$1 $2 $name | $3 | belqo-vask ${line% }"
}
# judge TWIN DIR ERR MAY_REFUSE EXTRA: a twin's verdict (MAY_REFUSE 0: a
# refusal fails; 1: it passes; 2: only over a file of DIR it names), from rc, the state
# before it ran (st_before, of DIR and the files in protect) and what it
# made in DIR (against want_names). EXTRA: a fault seen already when it ran.
judge() {
  local twin=$1 dir=$2 err=$3 may=$4 extra=${5:-} now st_after
  twins_run=$((twins_run + 1))
  # the case's run log holds what standard error would
  if [ -n "$log_file" ] && [ -f "$dir/$log_file" ]; then
    cat "$err" "$dir/$log_file" >"$err.all"
    err=$err.all
  fi
  if grep -qE 'internal error|ERROR: (Address|Leak|Thread|Memory)Sanitizer|runtime error:|Uncaught exception|terminate called' "$err"; then
    verdict FAIL "$twin" "$(grep -hE 'internal error|ERROR: |runtime error:|Uncaught|terminate' "$err" | head -2 | tr '\n' ' ')"
    return
  fi
  case $rc in
    137) verdict FAIL "$twin" "still running after ${limit}s: killed"; return ;;
    0 | 1) ;;
    *) verdict FAIL "$twin" "status $rc: $(tail -c 200 "$err" | tr '\n' ' ')"; return ;;
  esac
  if [ "$rc" -eq 1 ]; then
    st_after=$(state "$dir" "${protect[@]+"${protect[@]}"}")
    if [[ $twin == neighbour* ]] && grep -q '^\[e\] cannot remove ' "$err"; then
      verdict FAIL "$twin" "refused over a leftover it cannot remove, which it must leave: $(grep -m1 '^\[e\] ' "$err" | cut -c1-200)"
    elif ! grep -q '^\[e\] ' "$err"; then
      verdict FAIL "$twin" "status 1 without an \"[e]\" line: $(grep -v '^$' "$err" | tail -1 | cut -c1-200)"
    elif [ "$st_after" != "$st_before" ]; then
      verdict FAIL "$twin" "refused after it changed: $(diff <(echo "$st_before") <(echo "$st_after") | sed -n 's/^[<>] //p' |
        awk '{ print (length($1) == 32 && $1 ~ /^[0-9a-f]+$/) ? $2 : $1 }' | sort -u | head -6 | tr '\n' ' ')($(grep -m1 '^\[e\] ' "$err" | cut -c1-160))"
    elif [ "$may" = 0 ] && grep -q '^\[e\] PyMOL cannot run a script written to .*which is no regular file' "$err"; then
      # the manual's rule: PyMOL runs only a script it can read back by name
      verdict ok "$twin" "refused as the manual says: $(grep -m1 '^\[e\] ' "$err" | cut -c1-200)"
    elif [ "$may" = 3 ]; then
      # a refusal over a name the plan may write, before any change
      local q
      q=$(grep -m1 '^\[e\] ' "$err" | grep -oE "'[^']+'" | head -1 | tr -d "'")
      # (grep reads all of printf's output: -q would end it early, a broken
      # pipe that pipefail takes for no match)
      if [ -n "$q" ] && printf '%s\n' "${planned[@]}" | grep -xF -- "$q" >/dev/null; then
        verdict ok "$twin" "refused: $(grep -m1 '^\[e\] ' "$err" | cut -c1-200)"
      else
        verdict FAIL "$twin" "refused over no name the plan may write: $(grep -m1 '^\[e\] ' "$err" | cut -c1-200)"
      fi
    elif [ "$twin" = ro ] && content_decided "$err"; then
      verdict ok "$twin" "refused over a name the structure decides: $(grep -m1 '^\[e\] ' "$err" | cut -c1-200)"
    elif [ "$may" = 0 ]; then
      verdict FAIL "$twin" "refused though the plain run needs nothing it takes away: $(grep -m1 '^\[e\] ' "$err" | cut -c1-200)"
    elif [ "$may" = 2 ] && ! names_a_file "$err" "$dir"; then
      verdict FAIL "$twin" "refused by a message that names no file in its folder: $(grep -m1 '^\[e\] ' "$err" | cut -c1-200)"
    elif [ -n "$(unmade_name "$err")" ]; then
      verdict FAIL "$twin" "refused over '$(unmade_name "$err")', which the plain run did not write: $(grep -m1 '^\[e\] ' "$err" | cut -c1-200)"
    else
      verdict ok "$twin" "refused: $(grep -m1 '^\[e\] ' "$err" | cut -c1-200)"
    fi
    return
  fi
  now=$(comm -13 <(echo "$names_before") <(names "$dir"))
  case "$twin $name" in
    # what the manual says of composite's output to a stream: the model is
    # sealed in final-sealed.pdb, and -o=- takes the circle's parameters
    # alone (as -o=stdout), so nothing is rebuilt from them
    "stdin sweep:circular@"* | "pipe sweep:circular@"* | "one-file sweep:circular@"* | "log-pipe sweep:circular@"*)
      want_names="" ;;
    "stdin sweep:composite"* | "pipe sweep:composite"* | "null sweep:composite"* | "one-file sweep:composite"* | \
      "log-pipe sweep:composite"*)
      now=$(grep -vx 'final-sealed.pdb' <<<"$now") ;;
  esac
  if [ -n "$extra" ]; then
    verdict FAIL "$twin" "$extra"
  elif [ "$now" != "$want_names" ]; then
    verdict FAIL "$twin" "ended 0 but made otherwise than the plain run: $(diff <(echo "$want_names") <(echo "$now") | sed -n 's/^</lacks/p; s/^>/new/p' | head -6 | tr '\n' ' ')"
  else
    verdict ok "$twin" "${ok_note:-}"
  fi
}
# content_decided ERR: whether the name a refusal quotes first is one whose
# writing the structure decides (content_names), in a run whose plain twin
# wrote files of the program's own (a run that writes none, an ensemble
# say, has no such name to protect)
content_decided() {
  local q n p=vask a
  case ${args[0]} in search | triz) p=${args[0]} ;; esac
  for a in "${args[@]}"; do [[ $a != --prefix=* ]] || p=${a#--prefix=}; done
  q=$(grep -m1 '^\[e\] ' "$1" | grep -oE "'[^']+'" | head -1 | tr -d "'")
  [ -n "$q" ] || return 1
  q=${q%.cif}
  # a file runs add their findings to is planned by the run that looks for
  # them (project's, triz's), whatever the plain run found
  grep -qxF -- "$q" <<<"$appended_names" && return 0
  # so is a block schematic's G4 trace, written where the structure is a G4
  # of four strands
  [[ $q != *-G4modelBBLkg.pdb ]] || return 0
  # analyze writes nothing where it finds no pairs: what it planned, the
  # structure decided against
  if [ "${args[0]}" = analyze ] && [ -z "$made" ]; then
    grep -qxF -- "$q" <(own_table_names "$p") && return 0
  fi
  grep -qxF -f <(own_table_names "$p") <<<"$made" || return 1
  while IFS= read -r n; do
    if [[ $n == -* ]]; then [[ $q == *"$n" || $q == *"${n%.pdb}" ]] && return 0
    else [[ $q == "$n" || $q == "${n%.pdb}" ]] && return 0; fi
  done <<<"$content_names"
  return 1
}
# unmade_name ERR: the name a refusal quotes first where it is a file of
# the folder the plain run neither made nor was given: a refusal over a
# file the run would not write comes from a plan made before its settings
# were final
unmade_name() {
  local q
  q=$(grep -m1 '^\[e\] ' "$1" | grep -oE "'[^']+'" | head -1 | tr -d "'")
  case $q in "" | . | /* | */*) return 0 ;; esac
  grep -qxF -- "$q" <<<"$made"$'\n'"$names_before" || [ "$q" = "$rep" ] || echo "$q"
}
# own_table_names PREFIX: every name of the table under PREFIX, with the
# mmCIF twin of each .pdb
own_table_names() {
  local kind n
  while read -r kind n; do
    [ "$kind" = fixed ] || n=$1-$n
    echo "$n"
    [[ $n != *.pdb ]] || echo "${n%.pdb}.cif"
  done <<<"$own_rows" | sort -u
}
# listing DIR: DIR's entries (recursively) with their type, owner, inode,
# size and time, the case's run log aside: a refusal that changed nothing
# leaves it as it was
listing() { (cd "$1" && find . -mindepth 1 ! -path "./$log_file" -printf '%P %y %u %i %s %T@\n' | sort); }
# changed_entries BEFORE AFTER: the names whose entries_state differs (a
# few), each gone one so marked
changed_entries() {
  diff <(echo "$1") <(echo "$2") | sed -n 's/^> //p' |
    sed -E "s/^(stat: cannot statx?|find:) '([^']+)'.*/\2 (gone)/; s/^[0-9a-f]{32}  //; s/^([^ ]+) [a-z].*/\1/" |
    sort -u | awk '{ if ($2 == "(gone)") gone[$1] = 1; else n[$1] = 1 } END { for (k in gone) print k " (gone)"; for (k in n) if (!(k in gone)) print k }' |
    sort | head -4 | tr '\n' ' '
}
# entries_state DIR NAME...: each entry's type, owner, inode, size, time and
# content
entries_state() {
  local d=$1
  shift
  [ $# -gt 0 ] || return 0
  (cd "$d" && stat -c '%n %F %U %i %s %Y' -- "$@" 2>&1 && find "$@" -maxdepth 0 -type f -exec md5sum {} + 2>&1)
}
# whole FILE REF...: what FILE lacks or holds beyond the REFs' text (the
# report and the log of a run that wrote them apart); nothing when both
# texts are there whole. Compared byte for byte as a multiset, since on one
# stream the log's lines fall between the report's parts (a JSON report is
# one line written model by model): a lost, doubled or overwritten byte
# shows, an interleaving does not. The command line's report and log names,
# dates and run times aside. FILE may be FILE1+FILE2 (a pipe and the
# messages said before the run log opened, which go to standard error).
whole() {
  /usr/bin/python3 - "$@" <<'EOF'
import re, sys
from collections import Counter
subs = [(r'(-o|--trx-file)=[^ "]*', r'\1=...'), (r' ?--run-log=[^ "]*', ''),
        (r'[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9]{2} [0-9:]{8} [0-9]{4}', 'DATE'),
        (r'(Time used: |"time_used":")[0-9:]+', r'\1...')]
def text(names):
    t = b''.join(open(n, 'rb').read() for n in names)
    t = t.decode('latin-1')
    for a, b in subs:
        t = re.sub(a, b, t)
    return Counter(t)
got, want = text(sys.argv[1].split('+')), text(sys.argv[2:])
holds, lacks = got - want, want - got
out = []
if lacks: out.append('lacks %d bytes (%s)' % (sum(lacks.values()), ''.join(sorted(lacks.elements()))[:40].replace('\n', '\\n')))
if holds: out.append('holds %d bytes more (%s)' % (sum(holds.values()), ''.join(sorted(holds.elements()))[:40].replace('\n', '\\n')))
print(' '.join(out), end='')
EOF
}
# names_a_file ERR DIR: whether the refusal quotes a name of DIR's entries
names_a_file() {
  local q
  while IFS= read -r q; do
    [ -n "$q" ] && [[ $q != /* ]] && { [ -e "$2/$q" ] || [ -L "$2/$q" ]; } && return 0
  done < <(grep -m1 '^\[e\] ' "$1" | grep -oE "'[^']+'" | tr -d "'")
  return 1
}
skip_twin() { echo "SKIP $1 $name | $2"; }

# structure_check FILE...: each structure file (.pdb, .ent, .cif) read by
# gemmi as its name says; what fails, one line each
structure_check() {
  [ $# -gt 0 ] || return 0
  /usr/bin/python3 - "$@" <<'EOF'
import sys, gemmi
import os
for f in sys.argv[1:]:
    cif = f.endswith('.cif') and not os.environ.get('STRUCTURES_AS_PDB')
    try:
        st = gemmi.read_structure(f, format=gemmi.CoorFormat.Mmcif if cif else gemmi.CoorFormat.Pdb)
        n = sum(len(r) for m in st for c in m for r in c)
    except Exception as e:
        print(f"{f.rsplit('/', 1)[-1]} not read as {'mmCIF' if cif else 'PDB'}: {str(e)[:100]}")
        continue
    text = open(f, errors='replace').read()
    # (an empty selection writes a file without atoms: no row, nothing lost)
    if n == 0 and any(l.startswith(('ATOM', 'HETATM')) for l in text.splitlines()):
        print(f"{f.rsplit('/', 1)[-1]}: no atom read as {'mmCIF' if cif else 'PDB'}")
EOF
}
structures() { local d=$1 p; shift; for p in "$@"; do [[ $p == *.pdb || $p == *.ent || $p == *.cif ]] && [ -f "$d/$p" ] && echo "$d/$p"; done; true; }
# the program's warnings and refusals, file names set aside
warnings() { grep -E '^\[[we]\] ' "$1" | sed -E "s/'[^']*'/'...'/g; s/[^ ]+\.(pdb|cif)\b/FILE/g" | sort -u; }

# neighbour_twin TWIN MODE OWNER [ITERATE]: in a sticky folder of root's
# (the user's own folder for folders), entries of OWNER's (files or folders,
# MODE) under the names of the case's prefix the plain run did not make,
# those of planned aside, and the run's verdict; ITERATE 1: a refusal over
# one of them before any change takes it into planned and the run goes
# again without it. Without ITERATE, entries under the planned names alone
# (none planned, no run).
neighbour_twin() {
  local twin=$1 mode=$2 owner=$3 iterate=${4:-} N=$base/$1 p q line nb_before nb_after
  local -a nb=()
  want_twin "$twin" || return 0
  [ -n "$iterate" ] || [ ${#planned[@]} -gt 0 ] || return 0
  # (another user's entries in a sticky folder of root's, as in /tmp)
  if [ -z "$owner" ] || [ "$owner" = "$user:$group" ]; then user_dir "$N"; else mkdir -m 1777 "$N"; fi
  setup "$N"
  if [ -n "$iterate" ]; then
    mapfile -t nb < <(own_table_names "$pfx" | grep -vxF -f <(echo "$made"; printf '%s\n' "${planned[@]+"${planned[@]}"}") |
      while IFS= read -r p; do [ -e "$N/$p" ] || [ -L "$N/$p" ] || echo "$p"; done)
  else
    nb=("${planned[@]}")
  fi
  # (made in a few processes: a case meets some 200 names)
  local -a at=()
  for p in "${nb[@]}"; do [[ $p != */* ]] || at+=("$N/${p%/*}"); done
  [ ${#at[@]} -eq 0 ] || user_dir "${at[@]}"
  if [ ${#nb[@]} -gt 0 ]; then
    if [ "$mode" = file ]; then
      for p in "${nb[@]}"; do printf "another user's file %s\n" "$p" >"$N/$p"; done
      (cd "$N" && chmod 644 -- "${nb[@]}")
    else
      (cd "$N" && mkdir -- "${nb[@]}")
    fi
    [ -z "$owner" ] || (cd "$N" && chown "$owner" -- "${nb[@]}")
  fi
  local -A in_nb=()
  for p in "${nb[@]}"; do in_nb[$p]=1; done
  nb_before=$(entries_state "$N" "${nb[@]}")
  names_before=$(names "$N") want_names=$made protect=()
  st_before=$(state "$N")
  local listed_before=""
  while :; do
    [ "$iterate" != 1 ] || listed_before=$(listing "$N")
    run_in "$N" "$base/$twin.out" "$base/$twin.err" /dev/null "${targs[@]}"
    rc=$?
    [ "$iterate" = 1 ] && [ "$rc" -eq 1 ] || break
    # the refusal's first "[e]" line, in a few processes (a case meets some
    # twenty planned names); a crash, a refusal over a leftover or over no
    # neighbour's name, or a change is the verdict's
    line="" q=""
    local crash=0 l
    while IFS= read -r l; do
      [[ $l =~ internal\ error|Sanitizer|runtime\ error:|Uncaught|terminate\ called ]] && crash=1
      [ -n "$line" ] || [[ $l != '[e] '* ]] || line=$l
    done < <(cat "$base/$twin.err" ${log_file:+"$N/$log_file"} 2>/dev/null)
    [[ $line =~ \'([^\']+)\' ]] && q=${BASH_REMATCH[1]}
    [ "$crash" = 0 ] && [[ $line != '[e] cannot remove '* ]] && [ -n "$q" ] && [ -n "${in_nb[$q]+x}" ] &&
      [ "$(listing "$N")" = "$listed_before" ] || break
    planned+=("$q")
    unset "in_nb[$q]"
    rm -rf -- "${N:?}/$q"
  done
  # what the last run found there: the names taken out gone
  if [ ${#planned[@]} -gt 0 ] && [ "$iterate" = 1 ]; then
    local gone
    gone=$(printf '%s\n' "${planned[@]}")
    st_before=$(awk 'NR == FNR { g[$0] = 1; g["./" $0] = 1; next } !($1 in g) && !($2 in g)' - <(echo "$st_before") <<<"$gone")
    nb_before=$(awk 'NR == FNR { g[$0] = 1; next } !($1 in g) && !($2 in g)' - <(echo "$nb_before") <<<"$gone")
    names_before=$(grep -vxF -f - <(echo "$names_before") <<<"$gone")
  fi
  local -a left=()
  for p in "${nb[@]}"; do [ -z "${in_nb[$p]+x}" ] || left+=("$p"); done
  nb=("${left[@]+"${left[@]}"}")
  nb_after=$(entries_state "$N" "${nb[@]}")
  fault=""
  [ "$nb_before" = "$nb_after" ] ||
    fault="changed what was there: $(changed_entries "$nb_before" "$nb_after")"
  ok_note=""
  [ -z "$iterate" ] || [ ${#planned[@]} -eq 0 ] || ok_note="${#nb[@]} names; $(printf '%s\n' "${planned[@]}" | sort -u | grep -c .) the plan may write left out"
  judge "$twin" "$N" "$base/$twin.err" "$([ -n "$iterate" ] && echo 0 || echo 3)" "$fault"
  ok_note=""
}
# plan_witness: each name the neighbour twins found planned in a run of the
# main command is made by the same options on a structure of the kit whose
# analysis with every finder makes it (the producers): a name those
# structures never yield under these options is no name this run's plan
# writes, and its refusal, another user's file refusing a run that would
# never write it, fails. A name no producer makes, or a witness run that
# fails, is not judged.
plan_witness() {
  want_twin neighbour-plan || return 0
  [ ${#planned[@]} -gt 0 ] && [[ ${args[0]} == -i=* ]] && [ -s "$producers" ] || return 0
  local q key w W unjudged="" witnessed=0
  local -a bad=() wargs=()
  local producers_of=""
  local -A made_by=()
  for q in "${planned[@]}"; do
    key=${q#"$pfx-"}
    key=${key%.cif}
    [[ $key == *.* ]] || key=$key.pdb
    local -a ws=()
    mapfile -t ws < <(awk -v k="$key" '$1 == k { print $2 }' "$producers")
    [ ${#ws[@]} -gt 0 ] || { unjudged+="$q "; continue; }
    local seen=0 failed=0
    for w in "${ws[@]}"; do
      if [ -z "${made_by[$w]+x}" ]; then
        W=$base/witness-$w
        user_dir "$W"
        wargs=("-i=$kit/in/$w" "${args[@]:1}")
        if run_in "$W" /dev/null "$base/witness.err" /dev/null "${wargs[@]}"; then
          made_by[$w]=$(names "$W")
        else
          made_by[$w]=-
        fi
      fi
      [ "${made_by[$w]}" != - ] || { failed=1; continue; }
      grep -qxF -- "$q" <<<"${made_by[$w]}" && { seen=1; break; }
    done
    if [ "$seen" = 1 ]; then
      witnessed=$((witnessed + 1))
    elif [ "$failed" = 1 ]; then
      unjudged+="$q "
    else
      bad+=("'$q'")
      producers_of+=" ${ws[*]}"
    fi
  done
  twins_run=$((twins_run + 1))
  targs=("${args[@]}")
  if [ ${#bad[@]} -gt 0 ]; then
    verdict FAIL neighbour-plan "refused over names these options make on none of the structures where every finder yields them ($(tr ' ' '\n' <<<"$producers_of" | sort -u | grep . | tr '\n' ' '| sed 's/ $//')): ${bad[*]:0:8}$([ ${#bad[@]} -le 8 ] || echo ' ...')"
  else
    verdict ok neighbour-plan "$witnessed planned names made by these options on another structure${unjudged:+; not judged: $unjudged}"
  fi
}

# ---- one case ---------------------------------------------------------------
# run_case NAME SETUP ARGS: the plain run, then each twin; prints the
# verdicts and "CASE NAME ok|FAIL|none lines=N"
run_case() {
  name=$1
  local -a setups=() args=() targs=() protect=()
  [ -z "$2" ] || mapfile -t -d $'\x1f' setups < <(printf '%s' "$2")
  eval "args=($3)"
  base=$scratch/work/c$case_no
  mkdir -m 755 "$base"
  rep_arg="" rep_opt="" rep="" log_file=""
  local x
  for x in "${args[@]}"; do
    case $x in
      -o=one:*) ;;
      -o=* | --trx-file=*) rep_arg=$x rep_opt=${x%%=*} rep=${x#*=}; break ;;
    esac
  done
  targs=("${args[@]}")
  # plain
  local P=$base/plain
  user_dir "$P"
  setup "$P" || { echo "NOTWINS $name | a run it needs first failed |"; return; }
  names_before=$(names "$P")
  # the files the options name for reading: those there before the run
  local -a inputs=()
  local i v
  for ((i = 0; i < ${#args[@]}; i++)); do
    [[ ${args[i]} == -*=* ]] && [ "${args[i]}" != "$rep_arg" ] || continue
    v=${args[i]#*=}
    [[ $v == /* ]] || v=$P/$v
    [ ! -f "$v" ] || inputs+=("$i")
    [[ ${args[i]} != --run-log=* ]] || log_file=${args[i]#*=}
  done
  run_in "$P" "$base/plain.out" "$base/plain.err" /dev/null "${args[@]}"
  rc=$?
  plain_rc=$rc
  local made extras newest
  made=$(comm -13 <(echo "$names_before") <(names "$P"))
  if [ "$rc" -ne 0 ]; then
    echo "NOTWINS $name | the plain run ended $rc: $(grep -m1 "^\[e\] " "$base/plain.err" | cut -c1-160) |"
    return
  fi
  extras=$(grep -vxF -- "$rep" <<<"$made" || true)
  local rep_size=0 D
  if [ -n "$rep" ] && [ -f "$P/$rep" ]; then rep_size=$(stat -c %s "$P/$rep"); fi
  # what the run adds to an earlier report there: project adds its rows,
  # its header going into a new report only, so one that found nothing
  # adds nothing
  local rep_adds=$rep_size
  [ "${args[0]}" != project ] || [ "$rep_size" -eq 0 ] || [ "$(wc -l <"$P/$rep")" -gt 1 ] || rep_adds=0
  # the last file of its own the plain run made (a FIFO the user names, as
  # the report or another option's output, holds a run until a reader
  # comes, as it should)
  local -a cands=() named=()
  local a
  for a in "${args[@]}"; do [[ $a != -*=* ]] || named+=("${a#*=}"); done
  mapfile -t cands < <(grep . <<<"$extras" | grep -vxF -f <(printf '%s\n' "${named[@]+"${named[@]}"}") || true)
  newest=""
  [ ${#cands[@]} -eq 0 ] || newest=$(cd "$P" && find "${cands[@]}" -maxdepth 0 -type f -printf '%T@ %p\n' | sort -n | tail -1 | cut -d' ' -f2-)

  if want_twin ro; then
    local fault
  # ro: the folder not writable, the report elsewhere and made beforehand
    local R=$base/ro O=$base/ro-out
    user_dir "$R" && user_dir "$O"
    setup "$R"
    protect=()
    targs=("${args[@]}")
    if [ -n "$rep" ]; then
      printf 'an earlier report\n' >"$O/report" && { [ "$root" = 0 ] || chown "$user:$group" "$O/report"; }
      args_with "$O/report"
      protect=("$O/report")
    fi
    names_before=$(names "$R") want_names=$(grep -vxF -- "$rep" <<<"$made" | grep . || true)
    chmod a-w "$R"
    st_before=$(state "$R" "${protect[@]+"${protect[@]}"}")
    run_in "$R" "$base/ro.out" "$base/ro.err" /dev/null "${targs[@]}"
    rc=$?
    fault=""
    if [ "$rc" -eq 0 ] && [ "$rep_adds" -gt 0 ] && [ "$(cat "$O/report")" = "an earlier report" ]; then fault="ended 0 without writing its report"; fi
    judge ro "$R" "$base/ro.err" "$([ -n "$extras" ] && echo 1 || echo 0)" "$fault"
    chmod u+w "$R"
  fi

  if want_twin occupied; then
    # occupied: each file the plain run made another user's, in a sticky folder
    targs=("${args[@]}")
    if [ -z "$made" ]; then
      :
    elif [ "$root" = 0 ]; then
      skip_twin occupied "$skip_occupied"
    else
      local S=$base/occ p
      mkdir -m 1777 "$S"
      setup "$S"
      while IFS= read -r p; do
        mkdir -p "$S/$(dirname "$p")"
        [ -d "$P/$p" ] && { mkdir -p "$S/$p"; continue; }
        printf "another user's file %s\n" "$p" >"$S/$p"
        chmod 644 "$S/$p"
      done <<<"$made"
      protect=()
      names_before=$(names "$S") want_names=""
      st_before=$(state "$S")
      run_in "$S" "$base/occ.out" "$base/occ.err" /dev/null "${targs[@]}"
      rc=$?
      fault=""
      [ "$rc" -ne 0 ] || fault="ended 0 though each file it writes is another user's"
      judge occupied "$S" "$base/occ.err" 1 "$fault"
    fi
  fi

  # The neighbour twins: another user's files in a sticky folder under the
  # program's own names the plain run did not make. The names this run's
  # plan may write are found by asking it: every such name occupied, a
  # refusal over one of them (before any change) takes it into the planned
  # set, and the run goes again without it, until it is not refused (each
  # refused run stops at the claim step; a refusal over a name it only
  # removes, a leftover, fails). What is left, the names no predicate of
  # this run writes, is the neighbour-free twin, which must end as the
  # plain run did and leave each of them as it was: no excuse. The planned
  # names, each made by these options on some structure (neighbour-plan),
  # are the neighbour-planned twin's, refused before any change or left as
  # they were. As root, each again with root's run among the ordinary
  # user's files (-root): root too leaves them. Then the user's own folders
  # (or, as root, every other case, another user's) under the free names
  # (neighbour-folder); as an ordinary user, who makes
  # no other user's files, these folders find the planned set.
  local pfx=vask
  for a in "${args[@]}"; do [[ $a != --prefix=* ]] || pfx=${a#--prefix=}; done
  local -a planned=()
  if [ "$root" = 1 ]; then
    neighbour_twin neighbour-free file root:root 1
    plan_witness
    neighbour_twin neighbour-planned file root:root
    # (the folders another user's in every other case: a folder the run
    # cannot remove either)
    neighbour_twin neighbour-folder folder "$([ $((case_no % 2)) = 0 ] && echo "$user:$group" || echo root:root)" 0
    (as_user=() user=root group=$(id -gn root)
      neighbour_twin neighbour-free-root file "$other_user" 1
      neighbour_twin neighbour-planned-root file "$other_user")
  else
    local t
    for t in neighbour-free neighbour-planned; do want_twin "$t" && skip_twin "$t" "$skip_occupied"; done
    for t in neighbour-free-root neighbour-planned-root; do want_twin "$t" && skip_twin "$t" "$skip_root"; done
    neighbour_twin neighbour-folder folder "" 1
    plan_witness
  fi

  if want_twin fifo; then
    # fifo: a FIFO under the last file the plain run made
    if [ -n "$newest" ]; then
      local F=$base/fifo
      user_dir "$F"
      setup "$F"
      mkdir -p "$F/$(dirname "$newest")"
      mkfifo "$F/$newest" && { [ "$root" = 0 ] || chown "$user:$group" "$F/$newest"; }
      names_before=$(names "$F") want_names=$(grep -vxF -- "$newest" <<<"$made" | grep . || true)
      protect=()
      st_before=$(state "$F")
      run_in "$F" "$base/fifo.out" "$base/fifo.err" /dev/null "${targs[@]}"
      rc=$?
      fault=""
      [ -p "$F/$newest" ] || fault="replaced the FIFO: now $(stat -c %F "$F/$newest" 2>&1)"
      if [ -n "$fault" ] && [ "$rc" -eq 1 ]; then
        verdict FAIL fifo "$fault"
      else
        judge fifo "$F" "$base/fifo.err" 1 "$fault"
      fi | sed "s/^\([a-zA-Z]* fifo [^|]*| \)/\1a FIFO as $newest: /"
    fi
  fi

  if [ -n "$rep" ]; then
    local D want=$(grep -vxF -- "$rep" <<<"$made" | grep . || true) fd
    if want_twin stdin; then
      # stdin: the report to standard output, standard input open
      fresh stdin -
      want_names=$want
      mkfifo "$base/in.fifo"
      exec {fd}<>"$base/in.fifo"
      run_in "$D" "$base/stdin.out" "$base/stdin.err" "/dev/fd/$fd" "${targs[@]}"
      rc=$?
      exec {fd}>&-
      fault=""
      [ "$rc" -ne 0 ] || [ "$rep_size" -eq 0 ] || [ -s "$base/stdin.out" ] || fault="nothing reached standard output"
      judge stdin "$D" "$base/stdin.err" 0 "$fault"
    fi
    if want_twin pipe; then
      # pipe: -o=/dev/stdout into a pipe
      fresh pipe /dev/stdout
      want_names=$want
      run_in "$D" - "$base/pipe.err" /dev/null "${targs[@]}" >"$base/pipe.out"
      rc=$?
      fault=""
      [ "$rc" -ne 0 ] || [ "$rep_size" -eq 0 ] || [ -s "$base/pipe.out" ] || fault="nothing reached the pipe"
      judge pipe "$D" "$base/pipe.err" 0 "$fault"
    fi
    if want_twin null; then
      # null: -o=/dev/null
      fresh null /dev/null
      want_names=$want
      run_in "$D" "$base/null.out" "$base/null.err" /dev/null "${targs[@]}"
      rc=$?
      # (composite --circular-dna reads its parameters back from its
      # report, as the manual says: /dev/null it refuses)
      judge null "$D" "$base/null.err" "$([[ $name == sweep:circular@* ]] && echo 1 || echo 0)"
    fi
    if want_twin dev-stdout; then
      # dev-stdout: as root, /dev/stdout a link to a file, in a private mount
      # namespace whose /dev is a folder of the case's
      if [ "$root" = 1 ] && [ "$ns" = 1 ]; then
        local V=$base/dev T=$base/target
        D=$base/link
        mkdir -m 755 "$D" "$V"
        (as_user=() && setup "$D")
        printf 'an earlier report\n' >"$T"
        ln -s "$T" "$V/stdout" && ln -s /proc/self/fd/2 "$V/stderr" && ln -s /proc/self/fd/0 "$V/stdin" &&
          ln -s /proc/self/fd "$V/fd" && : >"$V/null"
        args_with /dev/stdout
        names_before=$(names "$D") want_names=$want protect=("$T")
        st_before=$(state "$D" "$T")
        (cd "$D" && exec unshare -m sh -c 'mount --bind /dev/null "$1/null" && mount --bind "$1" /dev && shift &&
          exec timeout -s KILL "$0" "$@"' "$limit" "$V" "$kit/belqo-vask" "${targs[@]}") </dev/null >"$base/link.out" 2>"$base/link.err"
        rc=$?
        fault=""
        if [ ! -L "$V/stdout" ] || [ "$(readlink "$V/stdout")" != "$T" ]; then
          fault="replaced /dev/stdout (a link to a file): now $(stat -c %F "$V/stdout" 2>&1)"
        elif [ "$rc" -eq 0 ] && [ "$rep_adds" -gt 0 ] && [ "$(cat "$T")" = "an earlier report" ]; then
          fault="ended 0 without writing through /dev/stdout"
        fi
        # a replaced link fails whatever the status
        if [ -n "$fault" ] && [ "$rc" -eq 1 ]; then
          twins_run=$((twins_run + 1))
          verdict FAIL dev-stdout "$fault"
        else
          judge dev-stdout "$D" "$base/link.err" 1 "$fault"
        fi
      else
        skip_twin dev-stdout "$skip_dev"
      fi
    fi
    if want_twin one-file; then
      # one-file: standard output and error on one file, -o=/dev/stdout: both
      # texts whole in it, as the plain run wrote them apart (with what it
      # wrote to standard output besides, as search does beside its
      # --trx-file)
      fresh one-file /dev/stdout
      want_names=$want
      run_in "$D" "$base/one-file.out" + /dev/null "${targs[@]}"
      rc=$?
      fault=""
      [ "$rc" -ne 0 ] || [[ $name == sweep:circular@* ]] || fault=$(whole "$base/one-file.out" "$P/$rep" "$base/plain.out" "$base/plain.err")
      [ -z "$fault" ] || fault="the report and the log not both whole in the one file: $fault"
      judge one-file "$D" "$base/one-file.out" 0 "$fault"
    fi
    if want_twin log-pipe; then
      # log-pipe: -o=- --run-log=/dev/stdout into a pipe: both texts whole in it
      fresh log-pipe -
      local -a t2=()
      for a in "${targs[@]}"; do [[ $a == --run-log=* ]] || t2+=("$a"); done
      targs=("${t2[@]}" --run-log=/dev/stdout)
      want_names=$(grep -vxF -- "$log_file" <<<"$want" || true)
      run_in "$D" - "$base/log-pipe.err" /dev/null "${targs[@]}" >"$base/log-pipe.out"
      rc=$?
      fault=""
      [ "$rc" -ne 0 ] || [[ $name == sweep:circular@* ]] || fault=$(whole "$base/log-pipe.out+$base/log-pipe.err" "$P/$rep" "$base/plain.out" "$base/plain.err" ${log_file:+"$P/$log_file"})
      [ -z "$fault" ] || fault="the report and the log not both whole in the pipe: $fault"
      judge log-pipe "$D" "$base/log-pipe.err" 0 "$fault"
    fi
    if want_twin full; then
      # full: -o=/dev/full, refused before anything changes
      fresh full /dev/full
      want_names=$want
      run_in "$D" "$base/full.out" "$base/full.err" /dev/null "${targs[@]}"
      rc=$?
      fault=""
      [ "$rc" -ne 0 ] || [ "$rep_size" -eq 0 ] || fault="ended 0 though its report went to /dev/full"
      judge full "$D" "$base/full.err" 1 "$fault"
    fi
  fi

  if want_twin format; then
    # format: with and without --cif-output, every structure file read back
    local cif=0 a
    for a in "${args[@]}"; do [ "$a" != --cif-output ] || cif=1; done
    # (a structure the user names, the report, named for its format too)
    targs=()
    for a in "${args[@]}"; do
      if [ "$a" = --cif-output ]; then
        continue
      elif [ -n "$rep_arg" ] && [ "$a" = "$rep_arg" ] && [ "$cif" = 1 ] && [[ $a == *.cif ]]; then
        a=${a%.cif}.pdb
      elif [ -n "$rep_arg" ] && [ "$a" = "$rep_arg" ] && [ "$cif" = 0 ] && [[ $a == *.pdb ]]; then
        a=${a%.pdb}.cif
      fi
      targs+=("$a")
    done
    [ "$cif" = 1 ] || targs+=(--cif-output)
    local mine
    mapfile -t mine < <(structures "$P" $made)
    if [ "${#mine[@]}" -gt 0 ] || [ "$cif" = 1 ]; then
      local C=$base/cif bad new_w
      user_dir "$C" && setup "$C"
      names_before=$(names "$C")
      st_before=$(state "$C") protect=()
      run_in "$C" "$base/cif.out" "$base/cif.err" /dev/null "${targs[@]}"
      rc=$?
      want_names=$(comm -13 <(echo "$names_before") <(names "$C"))
      local -a theirs=()
      mapfile -t theirs < <(structures "$C" $want_names)
      # a command that says it writes PDB whatever --cif-output (composite)
      # writes PDB under the report's name too
      local as_pdb=
      grep -q 'PDB files are generated' "$base/cif.err" && as_pdb=1
      bad=$({ structure_check "${mine[@]+"${mine[@]}"}" | sed 's/^/plain run: /'
              STRUCTURES_AS_PDB=$as_pdb structure_check "${theirs[@]+"${theirs[@]}"}" | sed 's/^/this run: /'; } | head -4 | tr '\n' ' ')
      new_w=$(comm -13 <(warnings "$base/plain.err") <(warnings "$base/cif.err") | head -2 | tr '\n' ' ')
      fault=""
      if [ -n "$bad" ]; then
        fault="$bad"
      elif [ "$rc" -eq 0 ] && [ -n "$new_w" ]; then
        fault="warns what the plain run did not: $new_w"
      fi
      if [ -n "$bad" ] && [ "$rc" -ne 0 ]; then
        twins_run=$((twins_run + 1))
        verdict FAIL format "$bad"
      else
        judge format "$C" "$base/cif.err" 2 "$fault"
      fi
    fi
  fi

  if want_twin closed; then
    # closed: standard output closed: refused before anything changes, or,
  # where the plain run wrote nothing there, as the plain run
    fresh closed
    want_names=$made
    run_in "$D" closed "$base/closed.err" /dev/null "${targs[@]}"
    rc=$?
    fault=""
    [ "$rc" -ne 0 ] || [ ! -s "$base/plain.out" ] || fault="ended 0 though what it writes to standard output ($(stat -c %s "$base/plain.out") bytes in the plain run) had nowhere to go"
    judge closed "$D" "$base/closed.err" 1 "$fault"
  fi

  # folder-input: each file an option names for reading (there before the
  # run) a folder, refused before anything changes
  local opt
  want_twin folder-input || inputs=()
  for i in "${inputs[@]+"${inputs[@]}"}"; do
    opt=${args[i]%%=*}
    D=$base/folder-input$i
    user_dir "$D" && setup "$D"
    v=${args[i]#*=}
    if [[ $v == /* ]]; then v=$D/${v##*/}; fi
    rm -f "$D/${v#"$D/"}" && user_dir "$D/${v#"$D/"}"
    targs=("${args[@]}")
    targs[i]=$opt=$v
    names_before=$(names "$D") want_names=$made protect=()
    st_before=$(state "$D")
    run_in "$D" "$base/folder-input.out" "$base/folder-input.err" /dev/null "${targs[@]}"
    rc=$?
    fault=""
    [ "$rc" -ne 0 ] || fault="ended 0"
    judge folder-input "$D" "$base/folder-input.err" 1 "$fault" | sed "s/^\([a-zA-Z]* folder-input [^|]*| \)/\1$opt a folder: /"
  done
}

# ---- the workers ------------------------------------------------------------
# worker K: every JOBS-th case from the K-th on
worker() {
  local k=$1 n=0 line
  case_no=0
  while IFS= read -r line; do
    n=$((n + 1))
    [ $(((n - 1) % jobs)) -eq "$k" ] || continue
    case_no=$n twins_run=0
    IFS=$'\x1e' read -r cname csetup cargs _ <<<"$line"
    run_case "$cname" "$csetup" "$cargs" >"$scratch/case.$n" 2>"$scratch/case.$n.stderr"
    cat "$scratch/case.$n"
    local t=ok
    grep -q '^FAIL ' "$scratch/case.$n" && t=FAIL
    grep -q '^NOTWINS ' "$scratch/case.$n" && t=none
    echo "CASE $cname $t lines=$(wc -l <"$scratch/case.$n")"
    if [ "$t" != FAIL ] || [ "${KEEP:-0}" != 1 ]; then
      chmod -R u+w "$scratch/work/c$n" 2>/dev/null
      rm -rf "$scratch/work/c$n" "$scratch/case.$n" "$scratch/case.$n.stderr"
    fi
  done <"$plan"
}

start=$SECONDS
for ((k = 0; k < jobs; k++)); do worker "$k" >"$scratch/results.$k" & done
wait
cat "$scratch"/results.* >"$scratch/results.txt"
results=$scratch/results.txt
[ "${KEEP:-0}" != 1 ] || echo "results and the failed cases' folders: $scratch"
cases=$(grep -c '^CASE ' "$results")
notwins=$(grep -c '^NOTWINS ' "$results")
passed=$(grep -c '^ok ' "$results")
refused=$(grep -c '^ok [^|]*| refused: ' "$results")
failed=$(grep -c '^FAIL ' "$results")
echo "twin_runs.sh: $cases of $cases_all cases ($selection; $left_out clean-ups left out) in $((SECONDS - start))s on $jobs jobs as $user: $((passed + failed)) twins run, $passed passed ($refused of them refused), $failed failed; $notwins cases whose plain run did not end 0 (no twins)"
[ -n "${TWIN_CASES:-}" ] || echo "$per_command"
echo "per twin: $(grep -E '^(ok|FAIL) ' "$results" | awk '{n[$2]++; if ($1 == "FAIL") f[$2]++} END {for (t in n) printf "%s %d (%d failed), ", t, n[t], f[t] + 0}' | sed 's/, $//')"
# the skips, by reason: one not allowed fails the check
bad_skips=0
skip_lines=$(grep '^SKIP ' "$results" | awk -F' [|] ' '{split($1, w, " "); print w[2] "|" $2}' | sort | uniq -c)
echo "skipped: $(grep -c '^SKIP ' "$results") twins"
while read -r count rest; do
  [ -n "$rest" ] || continue
  twin=${rest%%|*}
  if [[ " ${TWIN_ALLOWED_SKIPS:-} " == *" twins.$twin "* ]]; then
    echo "  $count x $twin: ${rest#*|} (allowed)"
  else
    echo "  $count x $twin: ${rest#*|}: not allowed (TWIN_ALLOWED_SKIPS does not name twins.$twin)"
    bad_skips=$((bad_skips + 1))
  fi
done <<<"$skip_lines"
# a plain run that fails hides every twin of its case: listed, or a failure
bad_plain=0
if [ "$notwins" -gt 0 ]; then
  echo "cases without twins:"
  while IFS= read -r line; do
    n=${line#NOTWINS } n=${n%% | *}
    if [[ " ${TWIN_ALLOWED_SKIPS:-} " == *" twins.plain:$n "* ]]; then
      echo "  ${line#NOTWINS } (allowed)" | sed 's/ | (allowed)$/ (allowed)/'
    else
      echo "  ${line#NOTWINS }: not allowed (TWIN_ALLOWED_SKIPS does not name twins.plain:$n)" | sed 's/ |: not/: not/'
      bad_plain=$((bad_plain + 1))
    fi
  done < <(grep '^NOTWINS ' "$results" | sort)
fi
if [ "${TWIN_VERBOSE:-0}" = 1 ]; then
  echo "every verdict:"
  grep -E '^(ok|SKIP) ' "$results" | sort -k3,3 -k2,2 | sed 's/^/  /'
fi
if [ "$failed" -gt 0 ]; then
  echo "failures:"
  grep '^FAIL ' "$results" | sort -k3,3 -k2,2 | sed 's/^FAIL /  /'
fi
# a case or a line lost on the way would hide its failures
lines_said=$(awk '$1 == "CASE" && match($0, / lines=[0-9]+$/) { s += substr($0, RSTART + 7) } END { print s + 0 }' "$results")
lines_got=$(grep -cvE '^CASE ' "$results" || true)
if [ "$cases" -ne "$(wc -l <"$plan")" ] || [ "$lines_said" -ne "$lines_got" ]; then
  echo "twin_runs.sh: $cases of $(wc -l <"$plan") cases reported, $lines_got of their $lines_said lines: the results are incomplete" >&2
  exit 1
fi
[ "$bad_skips" -eq 0 ] || { echo "twin_runs.sh: $bad_skips skips not allowed" >&2; exit 1; }
[ "$bad_plain" -eq 0 ] || { echo "twin_runs.sh: $bad_plain plain runs failed, not listed as allowed" >&2; exit 1; }
# no twin run judges nothing (every plain run failed, every twin skipped)
[ $((passed + failed)) -gt 0 ] || { echo "twin_runs.sh: no twin run: nothing judged" >&2; exit 1; }
[ "$failed" -eq 0 ]
