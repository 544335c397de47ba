#!/usr/bin/env bash
# build.sh <build dir> [cmake options...]: configure once, then build quietly.
# MVN_BUILD_TARGETS="a b" builds only those targets.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$1; shift
# ccache with paths taken relative to the build, so clones and worktrees share their objects.
launcher=()
if command -v ccache >/dev/null; then
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$(cd .. && pwd)} CCACHE_NOHASHDIR=1
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
if [ ! -f "$dir/CMakeCache.txt" ] || { [ ${#launcher[@]} -gt 0 ] && ! grep -q '^CMAKE_CXX_COMPILER_LAUNCHER.*ccache' "$dir/CMakeCache.txt"; }; then
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" "$@" >"$dir.configure.log" 2>&1 \
    || { cat "$dir.configure.log" >&2; exit 1; }
fi
# MVN_BUILD_TARGETS (space-separated) builds only those targets and what they need.
targets=()
for target in ${MVN_BUILD_TARGETS:-}; do targets+=(--target "$target"); done
cmake --build "$dir" "${targets[@]}" -j"$(nproc)" -- --no-print-directory >"$dir.build.log" 2>&1 \
  || { grep -E -B2 -A12 'error|Error' "$dir.build.log" | head -200 >&2; exit 1; }
