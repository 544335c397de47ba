#!/usr/bin/env bash
# make dist: the Windows installer of the configured version and the per-machine MSI beside it,
# both signed, the installer's update manifest and the Group Policy templates, in dist/. See the README's "Making a release".
set -euo pipefail
cd "$(dirname "$0")/.."

loader=${MVN_WEBVIEW2_LOADER:-}
if [ -z "$loader" ] || [ ! -f "$loader" ]; then
  cat >&2 <<'TEXT'
dist: MVN_WEBVIEW2_LOADER must name the x64 WebView2Loader.dll that the installer puts beside
murmelvane.exe. It comes with Microsoft's WebView2 SDK (the NuGet package Microsoft.Web.WebView2,
file build/native/x64/WebView2Loader.dll); the build never downloads it.
TEXT
  exit 1
fi
# The release settings are checked before the long build.
if [ -z "${MVN_SIGNING_KEY:-}" ]; then
  echo "dist: MVN_SIGNING_KEY is not set: the minisign secret key file that signs the installer" >&2
  exit 1
fi
if [ -z "${MVN_RELEASE_BASE_URL:-}" ]; then
  echo "dist: MVN_RELEASE_BASE_URL is not set: the URL under which the installer will be served" >&2
  exit 1
fi

scripts/build.sh build -DMVN_WERROR=ON -DCMAKE_BUILD_TYPE=Release
scripts/build.sh build-win -DMVN_WERROR=ON -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchain-mingw64.cmake" \
  -DMVN_CONTEXT_GEN="$PWD/build/context-gen"
installer=$(node tools/installer/make-installer.mjs --exe build-win/murmelvane.exe --loader "$loader" --out-dir dist)
msi=$(node tools/installer/make-msi.mjs --exe build-win/murmelvane.exe --loader "$loader" --out-dir dist)
notes=()
[ -n "${MVN_RELEASE_NOTES:-}" ] && notes=(--notes "$MVN_RELEASE_NOTES")
node tools/release/release.mjs --installer "$installer" --msi "$msi" "${notes[@]}"
# The Group Policy templates, laid out as a PolicyDefinitions folder takes them.
rm -rf dist/policy
mkdir -p dist/policy/en-US dist/policy/zh-CN
cp tools/policy/murmelvane.admx dist/policy/
cp tools/policy/en-US/murmelvane.adml dist/policy/en-US/
cp tools/policy/zh-CN/murmelvane.adml dist/policy/zh-CN/
echo "dist: $installer, $msi, their signatures, dist/latest.json and the policy templates in dist/policy are ready"
