#!/bin/sh
# The demo for a user without the board: starts the virtual instrument on a
# private port directory and the program attached to it, and ends the
# instrument when the program ends. Exits with the program's status.
#
#   scopelet-demo [--program PATH] [--instrument PATH]
#
# By default both are the installed ones: the instrument beside this script,
# the program in the installation's bin directory.
set -eu

here=$(dirname "$(readlink -f "$0")")
program=$here/@SCOPELET_DEMO_TO_BINDIR@/scopelet
instrument=$here/scopelet-instrument
while [ $# -gt 0 ]; do
  case $1 in
    --program) program=$2; shift 2 ;;
    --instrument) instrument=$2; shift 2 ;;
    *) echo "scopelet-demo: unknown option $1" >&2; exit 2 ;;
  esac
done

work=$(mktemp -d "${TMPDIR:-/tmp}/scopelet-demo.XXXXXX")
mkdir "$work/ports"
ipid=
cleanup() {
  if [ -n "$ipid" ]; then
    kill "$ipid" 2>/dev/null || true
    wait "$ipid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

"$instrument" --port-dir "$work/ports" --name scope --model 3 \
  >"$work/instrument.out" 2>"$work/instrument.err" &
ipid=$!
# The instrument prints READY once its link is in the port directory.
tries=0
until grep -q '^READY ' "$work/instrument.out" 2>/dev/null; do
  if ! kill -0 "$ipid" 2>/dev/null || [ "$tries" -ge 300 ]; then
    echo "scopelet-demo: the virtual instrument did not start" >&2
    cat "$work/instrument.err" >&2
    exit 1
  fi
  tries=$((tries + 1))
  sleep 0.1
done

echo "scopelet-demo: virtual instrument on $work/ports/scope; starting the program" >&2
status=0
SCOPELET_PORT_DIR="$work/ports" "$program" || status=$?
exit "$status"
