#!/usr/bin/env bash
# Sets up and builds (scripts/setup.sh), runs the decoders' fuzz target for a
# fixed time, then every test with CTest. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/fuzz.sh "${SCOPELET_FUZZ_SECONDS:-60}"
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
ctest --test-dir build --output-on-failure --timeout 300 -j "$(nproc)"
