#!/usr/bin/env bash
# The update package benchmark: a 256 MiB package signed by minisign, served on 127.0.0.1,
# downloaded and verified by the update component (see updater_bench.cpp).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${MVN_BUILD_DIR:-build}
cmake --build "$build" --target updater_bench -- --no-print-directory >/dev/null

work=$(mktemp -d /tmp/mvn-bench-updater.XXXXXX)
server=""
cleanup() { [ -n "$server" ] && kill "$server" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

head -c $((256 << 20)) /dev/urandom >"$work/package.exe"
minisign -G -W -p "$work/key.pub" -s "$work/key.sec" </dev/null >/dev/null
minisign -S -s "$work/key.sec" -m "$work/package.exe" </dev/null >/dev/null

# A static server for the one file; it prints its port once it listens.
node -e '
  const http = require("http"), fs = require("fs");
  const file = process.argv[1], size = fs.statSync(file).size;
  const s = http.createServer((req, res) => {
    res.writeHead(200, {"Content-Type": "application/octet-stream", "Content-Length": size});
    fs.createReadStream(file).pipe(res);
  });
  s.listen(0, "127.0.0.1", () => console.log(s.address().port));
' "$work/package.exe" >"$work/port" &
server=$!
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.1; done
port=$(cat "$work/port")

"$build/bench/updater_bench" "$work/package.exe" "$work/key.pub" "$work/package.exe.minisig" \
  "http://127.0.0.1:$port/package.exe"
