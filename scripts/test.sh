#!/usr/bin/env bash
# Sets up and builds (scripts/setup.sh), runs every test with CTest, then the
# decoders' fuzz target for a fixed time. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
ctest --test-dir build --output-on-failure --timeout 300 -j "$(nproc)"
bash scripts/fuzz.sh "${SCOPELET_FUZZ_SECONDS:-60}"
