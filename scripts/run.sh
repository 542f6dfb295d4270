#!/usr/bin/env bash
# The demo: sets up and builds what it needs (the program and the virtual
# instrument, not the tests), then starts the instrument on a private
# pseudo-terminal with its generator looped back, and the program attached
# to it, through the demo's launcher (app/scopelet-demo.sh, as the package
# installs it). Closing the program ends the instrument.
#
#   scripts/run.sh [INSTRUMENT-OPTION...]
#
# Arguments go to the virtual instrument as they are, for instance
# `scripts/run.sh --circuit lowpass:1000` to loop the generator back through
# an RC low-pass (instrument/README.md lists the options).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh scopelet scopelet-instrument

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "run: no display found (DISPLAY is unset); start it from a desktop session" >&2
  exit 1
fi

instrument=build/instrument/scopelet-instrument
if (($# == 0)); then
  exec build/app/scopelet-demo --program build/scopelet --instrument "$instrument"
fi

# The launcher starts the instrument with its own options; a small wrapper in
# a private directory adds these after them.
work=$(mktemp -d "${TMPDIR:-/tmp}/scopelet-run.XXXXXX")
trap 'rm -rf "$work"' EXIT
{
  echo '#!/usr/bin/env bash'
  printf 'exec %q "$@"' "$PWD/$instrument"
  printf ' %q' "$@"
  echo
} >"$work/scopelet-instrument"
chmod +x "$work/scopelet-instrument"
status=0
build/app/scopelet-demo --program build/scopelet --instrument "$work/scopelet-instrument" || status=$?
exit "$status"
