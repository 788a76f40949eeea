#!/bin/sh
# Fails on any file under src/ outside the output layer (src/files/file.cpp,
# with its folder locks in src/files/file_locks.cpp)
# that opens a file for writing, renames or removes one by itself: fopen,
# freopen or open_file with a write mode, output streams, open(2) with write
# flags, a child's output redirected by name, rename, unlink and remove. Every
# output goes through create_file, append_file, open_output and their kin,
# which replace links, refuse FIFOs and devices and never overwrite an input
# of the run. Each offence is named by file, line and text.
#
# Usage: tests/check_output_layer.sh [src-dir]
set -u
src=${1:-$(cd "$(dirname "$0")/../src" && pwd)}
cd "$src" || exit 2
layer="files/(file|file_locks)\.cpp"

pattern='fopen\([^)]*"[^"]*[wa+]|freopen|ofstream|std::(basic_)?fstream|open_file\([^;]*"[^"]*[wa+][^"]*"\)|O_WRONLY|O_RDWR|O_CREAT|O_TRUNC|O_APPEND|posix_spawn_file_actions_addopen|(std|::)[[:space:]]*::[[:space:]]*rename[[:space:]]*\(|(^|[^a-z_])unlink(at)?[[:space:]]*\(|::remove[[:space:]]*\(|std::remove[[:space:]]*\([[:space:]]*[a-z_]*\.c_str|filesystem::(remove|rename|copy)|fs::(remove|rename|copy)|(^|[^a-z_])creat[[:space:]]*\('

status=0
found=$(grep -rnE "$pattern" --include='*.cpp' --include='*.hpp' --include='*.in' . |
  grep -vE "^\./$layer:" |
  grep -vE '^[^:]*:[0-9]+:[[:space:]]*//' || true)
if [ -n "$found" ]; then
  printf '%s\n' "$found" |
    sed 's|^\./|src/|; s|$| (write, rename or remove outside the output layer: use create_file, open_output and their kin)|'
  status=1
fi
exit $status
