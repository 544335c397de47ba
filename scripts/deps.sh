#!/usr/bin/env bash
# Installs whatever Debian package of the project's list is missing.
# Quiet when everything is present; runs apt-get update only when it must install.
set -euo pipefail

packages=(
  # build
  cmake g++ make pkg-config nodejs ccache
  nlohmann-json3-dev libboost-url1.81-dev libgcrypt20-dev libcurl4-openssl-dev libzip-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev libnotify-dev
  # tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth xdotool x11-utils imagemagick minisign trayer dbus-daemon dbus-x11
  # a window manager for the full-screen test's own display (full screen is the desktop's to do)
  openbox
  procps
  # xmllint: the Group Policy templates are well-formed XML
  libxml2-utils
  # fuzz targets and sanitized unit tests (libFuzzer, ASan, UBSan; clang 16 compiles libstdc++
  # 12's std::expected); llvm-16 has the symbolizer that puts file and line into their reports
  clang-16 libclang-rt-16-dev llvm-16
  # a CJK font, so the demo page's Chinese renders under Xvfb
  fonts-wqy-microhei
  # Windows cross build, tested under Wine
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 libgcrypt-mingw-w64-dev libz-mingw-w64-dev
  wine64
  # the Windows installers: per user (NSIS) and per machine (wixl and msibuild of msitools)
  nsis wixl msitools
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "deps: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq >/dev/null
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
