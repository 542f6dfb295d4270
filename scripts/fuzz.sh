#!/usr/bin/env bash
# Builds the decoder fuzz target with clang (build-fuzz/) and runs it for a
# fixed time on a copy of fuzz/corpus. Exits non-zero on any finding;
# the input that caused it is kept in build-fuzz/findings/.
#
# Usage: scripts/fuzz.sh [seconds]     (default 60)
# Needs clang and libFuzzer (Debian 12: clang-14, libclang-rt-14-dev), cmake, ninja.
set -euo pipefail

seconds=${1:-60}
case $seconds in
  '' | *[!0-9]*) echo "usage: $0 [seconds]" >&2; exit 2 ;;
esac

root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-fuzz

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DSCOPELET_FUZZ=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target fuzz_decoders

work=$(mktemp -d "${TMPDIR:-/tmp}/scopelet-fuzz.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/corpus" "$build/findings"
cp "$root"/fuzz/corpus/* "$work/corpus/"

echo "fuzz_decoders: ${seconds} s on $(ls "$work/corpus" | wc -l) seeds"
"$build/fuzz/fuzz_decoders" "$work/corpus" \
  -dict="$root/fuzz/decoders.dict" \
  -max_total_time="$seconds" \
  -timeout=10 \
  -max_len=8192 \
  -print_final_stats=1 \
  -artifact_prefix="$build/findings/" </dev/null
