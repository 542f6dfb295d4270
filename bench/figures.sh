#!/usr/bin/env bash
# Figures of the whole program under load: the virtual instrument streams
# frames back to back at the full line rate (--flood, model 3) while the
# program runs on a private Xvfb display. Prints, per time base, the
# program's processor use as a share of one core and its peak resident
# memory, then its resident memory at the start and end of a long run.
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

program="$build/scopelet"
instrument="$build/instrument/scopelet-instrument"
for f in "$program" "$instrument"; do
  [[ -x "$f" ]] || { echo "figures: $f not found; build first (bash scripts/setup.sh)" >&2; exit 1; }
done
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "figures: $tool is missing (bash scripts/setup.sh)" >&2; exit 1; }
done

source bench/figures-lib.sh

work=$(mktemp -d)
mkdir "$work/ports" "$work/runtime"
chmod 700 "$work/runtime"
pids=()
cleanup() {
  # Newest first: the program before the instrument, the X server last.
  local i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do end_process "${pids[i]}"; done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The X server picks a free display itself and writes its number on fd 3.
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
wait_for 20 test -s "$work/display" || { echo "figures: Xvfb did not start" >&2; exit 1; }
display=":$(head -n1 "$work/display")"

"$instrument" --port-dir "$work/ports" --name scope --model 3 --flood --record "$work/record" \
  >"$work/instrument.out" 2>"$work/instrument.log" &
pids+=($!)
wait_for 10 grep -q '^READY ' "$work/instrument.out" \
  || { echo "figures: the instrument did not start" >&2; exit 1; }

env -u XAUTHORITY -u DBUS_SESSION_BUS_ADDRESS -u QT_SCALE_FACTOR \
  DISPLAY="$display" QT_QPA_PLATFORM=xcb SCOPELET_PORT_DIR="$work/ports" SCOPELET_DECODER_COUNTERS=1 \
  XDG_RUNTIME_DIR="$work/runtime" "$program" >"$work/scopelet.log" 2>&1 &
pid=$!
pids+=($pid)
export DISPLAY="$display"
wait_for 30 main_window "$pid" || { echo "figures: the program showed no window" >&2; exit 1; }
read -r wx wy < <(window_origin "$(main_window "$pid")")
wait_for 30 grep -q ' 24 3[0-4] ' "$work/record" \
  || { echo "figures: the program sent no settings to the instrument" >&2; exit 1; }

echo "scopelet figures: model 3 instrument streaming at the full line rate (23,040 bytes/s)"
echo "$(nproc) cores; $seconds s per time base after $warmup s of warm-up"
echo
printf '%-12s %12s %18s\n' "time base" "CPU (% core)" "peak RSS (MiB)"
for timebase in 100us 500us 10ms; do
  select_timebase "$timebase" "$wx" "$wy" "$work/record" \
    || echo "figures: warning: no settings command for $timebase seen on the line" >&2
  sleep "$warmup"
  reset_peak_memory "$pid"
  cpu=$(cpu_share "$pid" "$seconds")
  printf '%-12s %12s %18s\n' "$timebase" "$cpu" "$(kib_to_mib "$(status_kib "$pid" VmHWM)")"
done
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
