#!/usr/bin/env bash
# Builds the decoder fuzz target with clang (build-fuzz/) and runs it for a
# fixed time, from the seeds of fuzz/corpus and the corpus kept by earlier
# runs. Exits non-zero on any finding; the input that caused it is kept in
# build-fuzz/findings/.
#
# The corpus the runs grow is kept between them, in $SCOPELET_FUZZ_CORPUS
# (default build-fuzz/corpus; a CI cache can keep that directory), so a run
# goes on where the last one stopped instead of starting from the seeds
# again. Past kMinimiseAbove inputs it is minimised (libFuzzer's merge: the
# smallest set with the same coverage) after the run.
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

corpus=${SCOPELET_FUZZ_CORPUS:-$build/corpus}
minimise_above=2000
mkdir -p "$corpus" "$build/findings"

echo "fuzz_decoders: ${seconds} s on $(ls "$root/fuzz/corpus" | wc -l) seeds" \
  "and $(ls "$corpus" | wc -l) kept inputs ($corpus)"
# New inputs go to the first directory, the kept corpus; the seeds are read only.
"$build/fuzz/fuzz_decoders" "$corpus" "$root/fuzz/corpus" \
  -dict="$root/fuzz/decoders.dict" \
  -max_total_time="$seconds" \
  -timeout=10 \
  -max_len=8192 \
  -print_final_stats=1 \
  -artifact_prefix="$build/findings/" </dev/null

if [ "$(ls "$corpus" | wc -l)" -gt "$minimise_above" ]; then
  merged=$(mktemp -d "${TMPDIR:-/tmp}/scopelet-fuzz.XXXXXX")
  trap 'rm -rf "$merged"' EXIT
  "$build/fuzz/fuzz_decoders" -merge=1 -timeout=10 -max_len=8192 "$merged" "$corpus" \
    </dev/null >/dev/null 2>&1
  rm -rf "$corpus"
  mv "$merged" "$corpus"
  trap - EXIT
  echo "fuzz_decoders: corpus minimised to $(ls "$corpus" | wc -l) inputs"
fi
