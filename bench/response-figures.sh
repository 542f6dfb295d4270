#!/usr/bin/env bash
# The speed of a frequency-response run: 31 Hz to 20 kHz, 10 points a
# decade, one sweep a point, against the virtual instrument (model 3, an RC
# low-pass at 1 kHz) on a private port directory. Prints the duration
# measured, the plan's least time on the line and their ratio (target
# <= 1.2). Needs build/response_bench and the instrument:
#   cmake --build build --target response_bench scopelet-instrument
# Usage: bash bench/response-figures.sh [BUILD_DIR] [-- BENCH ARGS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
bench=$build/bench/response_bench
instrument=$build/instrument/scopelet-instrument
for f in "$bench" "$instrument"; do
  [[ -x $f ]] || { echo "response-figures: $f missing; build it first" >&2; exit 2; }
done
shift $(($# > 0 ? 1 : 0)) || true
[[ ${1:-} == -- ]] && shift

work=$(mktemp -d)
instrument_pid=
cleanup() {
  if [[ -n $instrument_pid ]] && kill -0 "$instrument_pid" 2>/dev/null; then
    kill -TERM "$instrument_pid" 2>/dev/null || true
    wait "$instrument_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
mkdir "$work/ports"
"$instrument" --port-dir "$work/ports" --model 3 --circuit lowpass:1000 >"$work/instrument.out" 2>&1 &
instrument_pid=$!
for _ in $(seq 100); do
  grep -q READY "$work/instrument.out" && break
  sleep 0.1
done
grep -q READY "$work/instrument.out" || { echo "response-figures: the instrument did not start" >&2; exit 1; }

SCOPELET_PORT_DIR=$work/ports "$bench" "$@"
