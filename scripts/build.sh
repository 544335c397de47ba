#!/usr/bin/env bash
# build.sh <build dir> [cmake options...]: configure once, then build quietly.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$1; shift
if [ ! -f "$dir/CMakeCache.txt" ]; then
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >"$dir.configure.log" 2>&1 \
    || { cat "$dir.configure.log" >&2; exit 1; }
fi
cmake --build "$dir" -j"$(nproc)" -- --no-print-directory >"$dir.build.log" 2>&1 \
  || { grep -E -B2 -A12 'error|Error' "$dir.build.log" | head -200 >&2; exit 1; }
