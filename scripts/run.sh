#!/usr/bin/env bash
# The demo: sets up and builds what it needs (the program and the virtual
# instrument, not the tests), then starts the instrument on a private
# pseudo-terminal with its generator looped back, and the program attached
# to it, through the demo's launcher (app/scopelet-demo.sh, as the package
# installs it). Closing the program ends the instrument.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh scopelet scopelet-instrument

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "run: no display found (DISPLAY is unset); start it from a desktop session" >&2
  exit 1
fi

exec build/app/scopelet-demo --program build/scopelet --instrument build/instrument/scopelet-instrument
