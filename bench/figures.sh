#!/usr/bin/env bash
# Figures of the whole program under load: the virtual instrument streams
# frames back to back at the full line rate (--flood, model 3) while the
# program runs on a private Xvfb display. Prints, per time base, the
# program's processor use as a share of one core, on the X server's core and
# on another, and its peak resident memory, then its resident memory at the
# start and end of a long run.
# Prints figures only: it fails on nothing but a broken set-up.
#
#   bench/figures.sh [options]
#     --build DIR        build tree holding scopelet and the instrument (build)
#     --seconds N        measuring time per time base (30)
#     --warmup N         seconds before each measurement starts (5)
#     --long-minutes M   length of the memory run, 0 to skip it (10)
#     --long-timebase T  time base of the memory run: 100us, 500us or 10ms (100us)
#
# Every process it starts runs in a private port directory and runtime
# directory and is ended by its process id when the script ends.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build
seconds=30
warmup=5
long_minutes=10
long_timebase=100us
while (($#)); do
  case "$1" in
    --build) build=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --warmup) warmup=$2; shift 2 ;;
    --long-minutes) long_minutes=$2; shift 2 ;;
    --long-timebase) long_timebase=$2; shift 2 ;;
    -h|--help) sed -n '2,17p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "figures: unknown option $1" >&2; exit 2 ;;
  esac
done

source bench/figures-lib.sh
start_flood_rig figures "$build" SCOPELET_DECODER_COUNTERS=1

# Where the program runs beside the X server changes what a repaint costs
# it: on another core each round trip to the server wakes a thread across
# cores. With two cores or more the program is measured both ways, the X
# server held on the first core; the scheduler is free again at the end.
xserver=${rig_pids[0]}
allowed=$(allowed_cpus)
read -r -a cpus < <(expand_cpus "$allowed")
cores=${#cpus[@]}
if ((cores > 1)); then
  pin "$xserver" "${cpus[0]}"
  placements=("${cpus[0]}" "${cpus[1]}")
else
  placements=("${cpus[0]}")
fi

echo "scopelet figures: model 3 instrument streaming at the full line rate (23,040 bytes/s)"
echo "$cores cores; $seconds s per time base and placement after $warmup s of warm-up"
echo
echo "CPU as a share of one core, with the program on the X server's core and on another"
printf '%-12s %14s %14s %18s\n' "time base" "same core (%)" "apart (%)" "peak RSS (MiB)"
for timebase in 100us 500us 10ms; do
  select_timebase "$timebase" "$wx" "$wy" "$work/record" \
    || echo "figures: warning: no settings command for $timebase seen on the line" >&2
  reset_peak_memory "$pid"
  shares=()
  for core in "${placements[@]}"; do
    pin "$pid" "$core"
    sleep "$warmup"
    shares+=("$(cpu_share "$pid" "$seconds")")
  done
  ((${#shares[@]} > 1)) || shares+=("—")
  printf '%-12s %14s %14s %18s\n' "$timebase" "${shares[0]}" "${shares[1]}" \
    "$(kib_to_mib "$(status_kib "$pid" VmHWM)")"
done
pin "$pid" "$allowed"
pin "$xserver" "$allowed"
echo
# What the decoders did over the whole run so far (the program prints its
# counters once a second).
grep '^decoder counters:' "$work/scopelet.log" | tail -n 1 || true

if ((long_minutes > 0)); then
  echo
  echo "memory over $long_minutes min at $long_timebase (VmRSS after $warmup s of warm-up)"
  select_timebase "$long_timebase" "$wx" "$wy" "$work/record" \
    || echo "figures: warning: no settings command for $long_timebase seen on the line" >&2
  sleep "$warmup"
  start_kib=$(status_kib "$pid" VmRSS)
  printf '  %6s min  %10s MiB\n' 0 "$(kib_to_mib "$start_kib")"
  for ((minute = 1; minute <= long_minutes; minute++)); do
    sleep 60
    kill -0 "$pid" 2>/dev/null || { echo "figures: the program ended during the run" >&2; exit 1; }
    printf '  %6s min  %10s MiB\n' "$minute" "$(kib_to_mib "$(status_kib "$pid" VmRSS)")"
  done
  end_kib=$(status_kib "$pid" VmRSS)
  printf '  growth: %s KiB over %s min (%s KiB/min)\n' "$((end_kib - start_kib))" "$long_minutes" \
    "$(awk -v d=$((end_kib - start_kib)) -v m="$long_minutes" 'BEGIN { printf "%.1f", d / m }')"
fi
