#!/usr/bin/env bash
# Every test suite of the project, under one virtual display and a private session bus.
# Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."

# Release flags (-O3), as a packager builds it: warnings that only appear with them fail here too.
scripts/build.sh build -DMVN_WERROR=ON -DCMAKE_BUILD_TYPE=Release
# The Windows build of the portable code and the Win32 services, tested under Wine.
scripts/build.sh build-win -DMVN_WERROR=ON -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchain-mingw64.cmake" \
  -DMVN_CONTEXT_GEN="$PWD/build/context-gen"
# The unit tests once more under ASan, UBSan and LeakSanitizer, in the fuzz targets' clang tree.
scripts/build-fuzz.sh unit_tests
# Every fuzz target over its starting corpus, then 10 s of fuzzing each.
scripts/fuzz.sh 10
export MVN_BUILD_DIR="$PWD/build"
xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- scripts/test-suites.sh
echo "make test: all suites passed"
