#!/usr/bin/env bash
# The README and the manual say only what the program does.
#
#   tests/docs_examples_test.sh EXE SOURCE_DIR [options|examples]
#   tests/docs_examples_test.sh EXE SOURCE_DIR promises TESTS_EXE
#
# options: every option the documents show, in code blocks (the words after
#   "belqo-vask [sub-command]" up to a shell operator) and in inline code
#   (`--key[=val]`, `sub-command --key`, `belqo-vask sub-command ...`), is put
#   through the option parser of its command: "belqo-vask [cmd] OPTION --help"
#   (triz answers --help before it reads anything else, so there a missing
#   input stands in for it) must not end in "unrecognized option". An inline
#   option belongs to the sub-command its heading starts with, or to the last
#   "belqo-vask <sub-command>" span before it; otherwise to the main command.
#   So is every option a help text names, but for those that the manual names
#   as listed by a help text and not taken (below): these must be refused,
#   and must still be named.
# examples: every code block tagged "sh run" ("sh run in DIR": run in DIR) is
#   run, in order, by bash -e in a scratch folder holding a copy of examples/,
#   with the built belqo-vask first on the path and SLURM_ARRAY_TASK_ID=1. A
#   line whose comment starts with a number ("jq .num_pairs x.json  # 34 base
#   pairs") must print that number as the first number of its last output
#   line. The lines of a block tagged "text FILE" must appear in FILE (blanks
#   squeezed) once the blocks before it have run. A block that needs a tool
#   this machine lacks (jq, sqlite3, GNU parallel) is left out and the test
#   reports a skip (status 77).
# promises: every row of the table "| Promise | Held by |" of
#   docs/reliability.md names at least one test in backquotes, and every
#   name is a test the suite runs: a GoogleTest case of TESTS_EXE
#   (Suite.Name, as --gtest_list_tests gives it, not DISABLED_) or a script
#   test of CMakeLists.txt (add_test NAME).
# options and examples run when no part is named.
set -uo pipefail
exe=$(readlink -f "${1:?usage: docs_examples_test.sh EXE SOURCE_DIR [options|examples]}")
src=$(readlink -f "${2:?usage: docs_examples_test.sh EXE SOURCE_DIR [options|examples]}")
part=${3:-all}
docs=(README.md docs/manual.md)
# subcommands, refused and extract_options: the options the documents show
. "$(dirname "$(readlink -f "$0")")/doc_options.sh"
. "$(dirname "$(readlink -f "$0")")/run_files.sh"
scratch_dir tmp
trap 'rm -rf "$tmp"' EXIT
failed=0 skipped=0

# ---- options ---------------------------------------------------------------
check_options() {
  local dir=$tmp/options
  mkdir -p "$dir"
  # the check itself: an option no command takes must be caught in each
  local c
  for c in main $subcommands; do
    if takes "$c" --no-such-option-here; then
      echo "FAIL the option check cannot tell a refused option under '$c'"
      failed=1
    fi
  done
  (cd "$src" && extract_options "${docs[@]}") >"$tmp/options.txt"
  local count
  count=$(wc -l <"$tmp/options.txt")
  [ "$count" -ge 100 ] || { echo "FAIL only $count options found in the documents"; failed=1; }
  local where command option key seen=" " named=" " r bad=0 n=0
  mkdir -p "$tmp/verdicts"
  while IFS=$'\t' read -r where command option; do
    key=${option%%=*}
    for r in "${refused[@]}"; do
      if [ "$r" = "$command|$key" ]; then
        named+="$r "
        continue 2
      fi
    done
    # a parser knows an option by its key: one value of each is enough
    case $seen in *" $command|$key "*) continue ;; esac
    seen+="$command|$key "
    n=$((n + 1))
    # four at a time, each in a folder of its own
    { takes "$command" "$option" "$n" || echo "FAIL $where: '$command' does not take $option" >"$tmp/verdicts/$n"; } &
    while [ "$(jobs -rp | wc -l)" -ge 4 ]; do wait -n; done
  done <"$tmp/options.txt"
  wait
  if [ -n "$(ls "$tmp/verdicts")" ]; then
    cat "$tmp/verdicts"/*
    bad=1
  fi
  # the help texts' options: each is taken, or is one the manual names as not
  # taken (below)
  local help_args
  for c in main $subcommands; do
    help_args=(--help)
    [ "$c" = main ] || help_args=("$c" --help)
    while read -r key; do
      for r in "${refused[@]}" "$c|--key" "$c|-key"; do [ "$r" != "$c|$key" ] || continue 2; done
      if ! takes "$c" "$key"; then
        echo "FAIL the help of '$c' names $key, which it does not take (and the manual does not say so)"
        bad=1
      fi
    done < <(cd "$tmp/options" && "$exe" "${help_args[@]}" 2>&1 </dev/null |
             grep -oE '(^|[ ([])--?[A-Za-z][A-Za-z0-9_-]*' | sed 's/^[ ([]//' | sort -u)
  done
  for r in "${refused[@]}"; do
    case $named in *" $r "*) ;; *) echo "FAIL the manual no longer names ${r#*|} as not taken by ${r%%|*}"; bad=1 ;; esac
    if takes "${r%%|*}" "${r#*|}=x"; then
      echo "FAIL ${r%%|*} takes ${r#*|}, which the manual says it refuses"
      bad=1
    fi
  done
  [ "$bad" -eq 0 ] && echo "ok   $n options of the documents (by command and key) taken by their commands"
  [ "$bad" -eq 0 ] || failed=1
}

# takes COMMAND OPTION [SLOT]: the command's parser accepts the option; an
# option named without its value (`--ilist`) is taken when KEY=x is
takes() {
  parses "$@" || { [[ $2 != *=* ]] && parses "$1" "$2=x" "${3:-0}"; }
}
parses() {
  local c=$1 o=$2 dir=$tmp/options/${3:-0} args
  mkdir -p "$dir"
  case $c in
    main) args=("$o" --help) ;;
    triz) args=(triz "$o" -i=/nonexistent/none.pdb) ;;
    *) args=("$c" "$o" --help) ;;
  esac
  (cd "$dir" && timeout 30 "$exe" "${args[@]}" </dev/null >out.txt 2>err.txt)
  ! grep -q "unrecognized option: <" "$dir/err.txt" "$dir/out.txt"
}

# ---- examples --------------------------------------------------------------
run_examples() {
  mkdir -p "$tmp/bin"
  ln -sf "$exe" "$tmp/bin/belqo-vask"
  local doc name work block where dir missing tool
  for doc in "${docs[@]}"; do
    name=$(basename "$doc" .md)
    work=$tmp/$name
    mkdir "$work"
    cp -r "$src/examples" "$work/"
    # one file per block, in document order: its kind ("run DIR" or "text
    # FILE"), where it starts, then its text; a line with a figure checks it
    awk -v dir="$tmp" -v name="$name" -v doc="$doc" '
      function open_block(kind) { isrun = (kind ~ /^run /); n++; file = sprintf("%s/%s.block%02d", dir, name, n); print kind > file; print doc ":" NR > file; inside = 1 }
      /^```sh run([ \t]+in[ \t]+[^ \t]+)?[ \t]*$/ { d = $0; sub(/^```sh run[ \t]*(in[ \t]+)?/, "", d); sub(/[ \t]*$/, "", d); open_block("run " (d == "" ? "." : d)); next }
      /^```text[ \t]+[^ \t]+[ \t]*$/ { f = $0; sub(/^```text[ \t]+/, "", f); sub(/[ \t]*$/, "", f); open_block("text " f); next }
      inside && /^```/ { inside = 0; close(file); next }
      inside && isrun && /[^ \t#][ \t]+#[ \t]*[0-9][0-9,.]*([ \t]|$)/ {
        cmdline = $0; sub(/[ \t]+#[ \t]*[0-9].*$/, "", cmdline)
        fig = $0; sub(/^.*[ \t]#[ \t]*/, "", fig); sub(/[^0-9,.].*$/, "", fig); gsub(/,/, "", fig); sub(/\.$/, "", fig)
        printf "__out=$(%s)\nprintf \"%%s\\n\" \"$__out\"\n__figure %s \"$__out\" %s:%d\n", cmdline, fig, doc, NR > file
        next
      }
      inside { print > file }' "$src/$doc"
    local blocks=("$tmp/$name".block*)
    [ -f "${blocks[0]}" ] || { echo "FAIL $doc: no \"sh run\" block"; failed=1; continue; }
    for block in "${blocks[@]}"; do
      where=$(sed -n 2p "$block")
      read -r kind arg < <(head -1 "$block")
      if [ "$kind" = text ]; then
        check_sample "$block" "$work/$arg" "$where"
        continue
      fi
      missing=""
      for tool in jq sqlite3 parallel; do
        if grep -qE "(^|[|;&(] *|\\\$\\()$tool " "$block" && ! command -v "$tool" >/dev/null; then missing+=" $tool"; fi
      done
      if [ -n "$missing" ]; then
        echo "skip $where: not installed:$missing"
        skipped=1
        continue
      fi
      # a reader that stops early (head -20) must not fail the writer, as in
      # an interactive shell, where a pipeline's status is its last command's
      { echo "trap '' PIPE"; echo "$figure_function"; tail -n +3 "$block"; } >"$block.sh"
      dir=$work/$arg
      if (cd "$dir" && SLURM_ARRAY_TASK_ID=1 PATH="$tmp/bin:$PATH" bash -e -o pipefail "$block.sh" >"$block.out" 2>&1); then
        echo "ok   $where"
      else
        echo "FAIL $where"
        tail -n +3 "$block" | sed 's/^/     | /'
        tail -20 "$block.out" | sed 's/^/     > /'
        failed=1
      fi
    done
  done
}

# __figure WANT OUTPUT WHERE: the first number of the output's last line
figure_function='__figure() {
  local got last
  last=$(printf "%s\n" "$2" | tail -n 1)
  got=$(printf "%s\n" "$last" | grep -oE "[0-9]+(\.[0-9]+)?" | head -1)
  [ "$got" = "$1" ] || { echo "figure at $3: the document says $1, the run printed \"$last\"" >&2; exit 1; }
}'

# check_sample BLOCK FILE WHERE: each line of the sample is a line of FILE
check_sample() {
  local block=$1 file=$2 where=$3 line bad=0
  if [ ! -f "$file" ]; then
    echo "FAIL $where: no file $(basename "$file") from the blocks before the sample"
    failed=1
    return
  fi
  tr -s ' \t' '  ' <"$file" | sed 's/^ //; s/ $//' >"$block.have"
  while IFS= read -r line; do
    line=$(printf '%s' "$line" | tr -s ' \t' '  ' | sed 's/^ //; s/ $//')
    [ -n "$line" ] || continue
    if ! grep -qxF -- "$line" "$block.have"; then
      [ "$bad" -eq 1 ] || echo "FAIL $where: lines not in $(basename "$file"):"
      echo "     | $line"
      bad=1
    fi
  done < <(tail -n +3 "$block")
  [ "$bad" -eq 0 ] && echo "ok   $where (sample of $(basename "$file"))"
  [ "$bad" -eq 0 ] || failed=1
}

# ---- promises --------------------------------------------------------------
check_promises() {
  local tests_exe=${4:?promises needs the test executable}
  local known=$tmp/known-tests rows=0 names=0 line n
  # Suite.Name for each case that runs; a parameterised case also as
  # Suite.Name without its instance and index
  "$tests_exe" --gtest_list_tests | awk '
    /^[^ ]/ { suite = $1; sub(/\.$/, "", suite); off = (suite ~ /(^|\/)DISABLED_/); next }
    /^  /   { t = $1; if (off || t ~ /^DISABLED_/) next
              print suite "." t
              s = suite; sub(/^.*\//, "", s); u = t; sub(/\/[0-9]+$/, "", u); print s "." u }' >"$known"
  [ -s "$known" ] || { echo "promises: $tests_exe lists no test" >&2; failed=1; return; }
  sed -nE 's/^[[:space:]]*add_test\(NAME ([^ )]+).*/\1/p' "$src/CMakeLists.txt" >>"$known"
  while IFS= read -r line; do
    rows=$((rows + 1))
    local promise held
    promise=$(awk -F'|' '{print $2}' <<<"$line" | sed 's/^ *//; s/ *$//')
    held=$(awk -F'|' '{print $3}' <<<"$line")
    mapfile -t listed < <(grep -oE '`[^`]+`' <<<"$held" | tr -d '`')
    if [ ${#listed[@]} -eq 0 ]; then
      echo "promise without a test: \"$promise\"" >&2
      failed=1
    fi
    for n in "${listed[@]}"; do
      names=$((names + 1))
      grep -qxF -- "$n" "$known" ||
        { echo "promise \"${promise:0:60}...\" names $n, which the suite does not have" >&2; failed=1; }
    done
  done < <(awk '/^\| *Promise *\| *Held by *\|/ { on = 1; next }
                on && /^\|[- |]*$/ { next }
                on && /^\|/ { print; next }
                { on = 0 }' "$src/docs/reliability.md")
  if [ "$rows" -eq 0 ]; then
    echo "promises: docs/reliability.md has no table of promises" >&2
    failed=1
  fi
  echo "promises: $rows rows naming $names tests"
}

case $part in
  promises) check_promises "$@" ;;
  options) check_options ;;
  examples) run_examples ;;
  all) check_options; run_examples ;;
  *) echo "unknown part: $part" >&2; exit 2 ;;
esac
[ "$failed" -eq 0 ] || exit 1
[ "$skipped" -eq 0 ] || exit 77
