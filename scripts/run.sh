#!/usr/bin/env bash
# Builds the development variant and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh build-dev -DMVN_DEV=ON -DMVN_TESTS=OFF
echo "make run: the shell has no window yet; starting build-dev/murmelvane, which exits at once" >&2
exec build-dev/murmelvane "$@"
