#!/usr/bin/env bash
# The suites themselves: the unit tests (CTest), then the Node.js suites (the agent, the
# stand-in service and the end-to-end tests of the real shell, murmelvane.exe under Wine
# included). Run by test.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
ctest --test-dir build --output-on-failure
# The same unit tests under the sanitizers (build-fuzz): a memory error, undefined behaviour or
# a leak (a reference cycle included) fails them.
ASAN_SYMBOLIZER_PATH=/usr/lib/llvm-16/bin/llvm-symbolizer ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-fuzz -R '^unit_tests$' --output-on-failure

# Windows: a throw-away Wine prefix, so the tests' registry writes touch nothing else.
WINEPREFIX=$(mktemp -d /tmp/mvn-wine.XXXXXX)
export WINEPREFIX WINEDEBUG=-all
trap '/usr/lib/wine/wineserver64 -k >/dev/null 2>&1 || true; rm -rf "$WINEPREFIX"' EXIT
/usr/lib/wine/wine64 wineboot --init >/dev/null 2>&1 || true
# Reported as Windows 10, which Node.js for Windows and the shell's tests expect.
/usr/lib/wine/wine64 reg add 'HKCU\Software\Wine' /v Version /d win10 /f >/dev/null 2>&1
ctest --test-dir build-win --output-on-failure
mapfile -t node_tests < <(find tests tools -name '*.test.mjs' -not -path '*/node_modules/*' | sort)
node --test "${node_tests[@]}"
