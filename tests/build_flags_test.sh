#!/usr/bin/env bash
# The tool a user builds does not depend on whether the tests are built: a
# second tree is configured like the given one but without the tests, and
# the compile commands of the library and the executable must be the same.
# And each source of the library compiles alone, as in the release build:
# in a batch of sources (a unity build) file-local helpers of one name
# become overloads of each other, so a sanitizer build would check another
# program. Every test preset runs this check, the threads-only one too.
# Usage: build_flags_test.sh CMAKE BUILD_DIR SOURCE_DIR
set -euo pipefail
cmake=$1 build=$(cd "$2" && pwd) src=$3
. "$(dirname "$(readlink -f "$0")")/run_files.sh"
scratch_dir tmp
trap 'rm -rf "$tmp"' EXIT
cached() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
# the project's own settings as the given tree has them (a preset's fuzz
# targets or batched library), the tests aside
own=()
while IFS= read -r v; do
  [ "$v" = VASK_BUILD_TESTS ] || own+=("-D$v=$(cached "$v")")
done < <(sed -n 's/^\(VASK_[A-Z_]*\):[A-Z]*=.*/\1/p' "$build/CMakeCache.txt")
# (its path holds a blank, so that the comparison meets a quoted build
# folder whatever the given tree's path)
"$cmake" -S "$src" -B "$tmp/no tests" -G "$(cached CMAKE_GENERATOR)" -DVASK_BUILD_TESTS=OFF \
  -DCMAKE_BUILD_TYPE="$(cached CMAKE_BUILD_TYPE)" -DCMAKE_CXX_COMPILER="$(cached CMAKE_CXX_COMPILER)" \
  -DCMAKE_CXX_FLAGS="$(cached CMAKE_CXX_FLAGS)" "${own[@]}" >"$tmp/configure.log" 2>&1 ||
  { cat "$tmp/configure.log" >&2; exit 1; }
# the tool's commands, the build folder written as one word: CMake quotes a
# path in it (a generated source's) where the folder's path holds a blank
tool_commands() {
  local line
  grep -E '"command": .* -o CMakeFiles/(vask_core|belqo-vask)\.dir/' "$1/compile_commands.json" |
    while IFS= read -r line; do
      line=${line//"$1"/<build>}
      printf '%s\n' "$line"
    done | sed -E 's/\\"<build>([^"\\]*)\\"/<build>\1/g' | sort
}
tool_commands "$build" >"$tmp/with-tests"
tool_commands "$tmp/no tests" >"$tmp/without-tests"
[ -s "$tmp/with-tests" ] || { echo "no compile command of the tool in $build/compile_commands.json" >&2; exit 1; }
if ! diff "$tmp/with-tests" "$tmp/without-tests" >"$tmp/diff"; then
  echo "the tool is compiled differently when the tests are built (< with, > without):" >&2
  head -c 3000 "$tmp/diff" >&2
  exit 1
fi
# every source of the library (src/, main.cpp aside) compiled as itself
batched=()
while IFS= read -r f; do
  grep -qF "\"file\": \"$src/$f\"" "$build/compile_commands.json" || batched+=("$f")
done < <(cd "$src" && find src -name '*.cpp' ! -path src/main.cpp | sort)
if [ ${#batched[@]} -gt 0 ]; then
  echo "${#batched[@]} sources of the library are not compiled alone (a batch of sources?): ${batched[*]:0:5}" >&2
  exit 1
fi
# every test preset runs this check (a filter of its own lets it through):
# the sanitizer builds would otherwise go unchecked
self=build.tool_flags_same_without_tests missed=()
while IFS=$'\t' read -r preset include exclude; do
  if { [ -n "$include" ] && ! grep -qE -- "$include" <<<"$self"; } ||
     { [ -n "$exclude" ] && grep -qE -- "$exclude" <<<"$self"; }; then
    missed+=("$preset")
  fi
done < <(jq -r '.testPresets[] | "\(.name)\t\(.filter.include.name // "")\t\(.filter.exclude.name // "")"' \
           "$src/CMakePresets.json")
if [ ${#missed[@]} -gt 0 ]; then
  echo "the test presets ${missed[*]} leave out $self (CMakePresets.json)" >&2
  exit 1
fi
echo "$(wc -l <"$tmp/with-tests") compile commands of the tool are the same with and without the tests;" \
  "each source of the library compiles alone; every test preset runs this check"
