#!/usr/bin/env bash
# Instructions per acquisition tick, counted by callgrind: runs tick_bench
# (one tick decoding and drawing a read of 13 frames on an offscreen window)
# under valgrind for a fixed number of ticks per benchmark, and prints the
# instructions (Ir) each tick took. A count of instructions does not depend
# on the machine's speed or load: it is the figure to compare before and
# after a change to the decoders or the drawing.
#
# How: each benchmark runs N repetitions of one iteration each (one tick in
# the timed loop); callgrind writes a profile when the timed loop starts
# (after the window's set-up) and another when it ends, so the second holds
# exactly the loop: one tick, plus a few instructions of the benchmark's own
# bookkeeping. Prints figures only.
#
#   bench/callgrind-tick.sh [--build DIR] [--ticks N] [--filter REGEX]
#     --build DIR     build tree holding bench/tick_bench (build)
#     --ticks N       ticks measured per benchmark (10)
#     --filter REGEX  benchmarks to run (all of tick_bench's)
set -euo pipefail
cd "$(dirname "$0")/.."

build=build
ticks=10
filter='.'
while (($#)); do
  case "$1" in
    --build) build=$2; shift 2 ;;
    --ticks) ticks=$2; shift 2 ;;
    --filter) filter=$2; shift 2 ;;
    -h|--help) sed -n '2,18p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "callgrind-tick: unknown option $1" >&2; exit 2 ;;
  esac
done
case $ticks in
  '' | *[!0-9]* | 0) echo "callgrind-tick: --ticks takes a count of at least 1" >&2; exit 2 ;;
esac

bench="$build/bench/tick_bench"
[[ -x "$bench" ]] || { echo "callgrind-tick: $bench not found; build it first (cmake --build $build --target tick_bench)" >&2; exit 1; }
command -v valgrind >/dev/null || { echo "callgrind-tick: valgrind is missing (bash scripts/setup.sh)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -m 700 "$work/runtime"
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work/runtime"

names=$("$bench" --benchmark_list_tests=true --benchmark_filter="$filter")
[[ -n "$names" ]] || { echo "callgrind-tick: no benchmark matches $filter" >&2; exit 1; }

echo "tick_bench under callgrind: $ticks ticks per benchmark, instructions (Ir) per tick"
printf '%-28s %14s %14s %14s\n' benchmark median min max
for name in $names; do
  out="$work/$name"
  mkdir "$out"
  # A minimum time far below one iteration's makes every repetition run
  # exactly one iteration.
  valgrind --tool=callgrind --callgrind-out-file="$out/callgrind.out" --dump-instr=no \
    --dump-after='benchmark::State::StartKeepRunning*' \
    --dump-before='benchmark::State::FinishKeepRunning*' \
    "$bench" --benchmark_filter="^$name\$" --benchmark_min_time=0.000000001 \
    --benchmark_repetitions="$ticks" --benchmark_report_aggregates_only=false \
    --benchmark_format=csv >"$out/bench.csv" 2>"$out/valgrind.log" \
    || { cat "$out/valgrind.log" >&2; echo "callgrind-tick: $name failed" >&2; exit 1; }
  # Every repetition must have run exactly one iteration.
  # (Aggregate rows are named NAME_mean, NAME_median, ...; the repetitions' own rows NAME.)
  iterations=$(awk -F, -v row="\"$name\"" '$1 == row { print $2 }' "$out/bench.csv")
  count=$(wc -w <<<"$iterations")
  if [[ "$count" -ne "$ticks" ]] || grep -qv '^1$' <<<"$iterations"; then
    echo "callgrind-tick: $name ran iterations '$(tr '\n' ' ' <<<"$iterations")', not $ticks x 1" >&2
    exit 1
  fi
  # The profiles written at the end of a timed loop, one per tick.
  loops=$(grep -l '^desc: Trigger: --dump-before=benchmark::State::FinishKeepRunning' "$out"/callgrind.out.* || true)
  if [[ $(wc -w <<<"$loops") -ne "$ticks" ]]; then
    echo "callgrind-tick: $name: $(wc -w <<<"$loops") timed loops profiled, not $ticks" >&2
    exit 1
  fi
  # shellcheck disable=SC2086
  sed -n 's/^summary: \([0-9]*\).*/\1/p' $loops | sort -n | awk -v name="$name" '
    { ir[NR] = $1 }
    END {
      median = (NR % 2) ? ir[(NR + 1) / 2] : (ir[NR / 2] + ir[NR / 2 + 1]) / 2
      printf "%-28s %14.0f %14.0f %14.0f\n", name, median, ir[1], ir[NR]
    }'
done
