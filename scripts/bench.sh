#!/usr/bin/env bash
# Runs every benchmark under bench/ and prints its ratios.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh build -DMVN_WERROR=ON
export MVN_BUILD_DIR="$PWD/build"
for b in bench/*.sh bench/*.mjs; do
  [ -e "$b" ] || continue
  echo "== $b"
  case "$b" in *.mjs) node "$b" ;; *) bash "$b" ;; esac
done
