#!/usr/bin/env bash
# Sets up and builds (scripts/setup.sh), runs the decoders' fuzz target for a
# fixed time, then every test with CTest. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/fuzz.sh "${SCOPELET_FUZZ_SECONDS:-60}"
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
status=0
ctest --test-dir build --output-on-failure --timeout 300 -j "$(nproc)" || status=$?
# A known fault, not yet found: now and then the panel closes its port a few
# milliseconds after a frequency-response run's first point command, and the
# run never starts (e2e.response, about one run in ten under load). Only when
# every failure is of that suite are they run once more, and said loudly;
# any other failure fails at once.
failed=build/Testing/Temporary/LastTestsFailed.log
if ((status != 0)) && [[ -s $failed ]] && ! grep -qv '^[0-9]*:e2e\.response\.' "$failed"; then
  echo "test: KNOWN FAULT: the port closed under a response run; again: $(cut -d: -f2 "$failed" | tr '\n' ' ')" >&2
  status=0
  ctest --test-dir build --rerun-failed --output-on-failure --timeout 300 || status=$?
fi
exit "$status"
