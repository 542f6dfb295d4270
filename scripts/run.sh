#!/usr/bin/env bash
# The demo: sets up and builds, starts the virtual instrument on a private
# pseudo-terminal with its generator looped back, and starts the program
# attached to it. Closing the program ends the instrument.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "run: no display found (DISPLAY is unset); start it from a desktop session" >&2
  exit 1
fi

work=$(mktemp -d)
portdir="$work/ports"
mkdir "$portdir"
ipid=""
cleanup() {
  if [[ -n "$ipid" ]]; then kill "$ipid" 2>/dev/null || true; wait "$ipid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

build/instrument/scopelet-instrument --port-dir "$portdir" --name scope --model 3 \
  >"$work/instrument.out" 2>"$work/instrument.err" &
ipid=$!
for _ in $(seq 100); do
  grep -q '^READY ' "$work/instrument.out" 2>/dev/null && break
  kill -0 "$ipid" 2>/dev/null || { cat "$work/instrument.err" >&2; exit 1; }
  sleep 0.1
done
grep -q '^READY ' "$work/instrument.out" || { echo "run: the virtual instrument did not start" >&2; exit 1; }

echo "run: virtual instrument on $portdir/scope; starting the program"
SCOPELET_PORT_DIR="$portdir" build/scopelet
