#!/usr/bin/env bash
# make run: the development shell on the local stand-in service.
# Builds the development variant, starts the stand-in service on 127.0.0.1:3007, then the shell.
# Without a display it starts Xvfb (and a tray host) itself and writes a screenshot of the
# window. Stopping the shell stops the service.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

scripts/build.sh build-dev -DMVN_DEV=ON -DMVN_TESTS=OFF

pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap cleanup EXIT
trap 'exit 130' INT TERM

wait_for() {  # wait_for <seconds> <command...>
  local until=$((SECONDS + $1)); shift
  until "$@" >/dev/null 2>&1; do
    [ $SECONDS -lt $until ] || return 1
    sleep 0.2
  done
}

mkdir -p artifacts/updates
node tools/dev-service/server.mjs --updates artifacts/updates &
pids+=($!)
wait_for 15 node -e "fetch('http://127.0.0.1:3007/').then(r => process.exit(r.ok ? 0 : 1), () => process.exit(1))" \
  || { echo "make run: the stand-in service did not start (is port 3007 taken?)" >&2; exit 1; }
echo "make run: stand-in service on http://127.0.0.1:3007/" >&2

headless=0
if [ -z "${DISPLAY:-}" ]; then
  headless=1
  display=:$((90 + RANDOM % 400))
  Xvfb "$display" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
  pids+=($!)
  export DISPLAY=$display
  wait_for 10 xdpyinfo || { echo "make run: Xvfb did not start" >&2; exit 1; }
  trayer --edge top --align right --widthtype request --height 28 >/dev/null 2>&1 &
  pids+=($!)
  # WebKit draws nothing into a screenshot of Xvfb without these.
  export WEBKIT_DISABLE_COMPOSITING_MODE=1 WEBKIT_DISABLE_DMABUF_RENDERER=1
  echo "make run: no display, started Xvfb on $DISPLAY" >&2
fi

build-dev/murmelvane "$@" &
shell=$!
pids+=($shell)
if [ $headless = 1 ]; then
  sleep 8
  if kill -0 "$shell" 2>/dev/null; then
    import -window root "$root/artifacts/make-run.png"
    echo "make run: screenshot of the window: $root/artifacts/make-run.png (Ctrl+C stops the shell)" >&2
  fi
fi
set +e
wait "$shell"
status=$?
echo "make run: the shell ended with status $status" >&2
exit $status
