#!/usr/bin/env bash
# Runs every benchmark under bench/ and prints its ratios.
set -euo pipefail
cd "$(dirname "$0")/.."
# A desktop session has a message bus, and the accessibility bus it starts once. Without one every
# GTK program measured would launch a bus of its own as it starts (D-Bus autolaunch, then the
# accessibility bus), which no desktop does: about 100 ms more for each GTK program.
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then exec dbus-run-session -- "$0" "$@"; fi
# The start-up benchmark's third baseline, Debian's Chromium; needed here only, not by the tests.
if ! dpkg-query -W -f='${Status}' chromium 2>/dev/null | grep -q 'install ok installed'; then
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "bench: installing chromium" >&2
  DEBIAN_FRONTEND=noninteractive $sudo apt-get update -qq >/dev/null
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends chromium >/dev/null
fi
scripts/build.sh build -DMVN_WERROR=ON -DCMAKE_BUILD_TYPE=Release
export MVN_BUILD_DIR="$PWD/build"
for b in bench/*.sh bench/*.mjs; do
  [ -e "$b" ] || continue
  echo "== $b"
  case "$b" in *.mjs) node "$b" ;; *) bash "$b" ;; esac
done
