#!/usr/bin/env bash
# Figures of the live panel against the virtual instrument sending frames at
# the sweep's own pace (no --flood), on a private Xvfb display: per time base
# (100us, 1ms, 10ms), the sweeps a second the line carries, decoded and
# painted, the program's processor use as a share of one core with the X
# server's beside it, and the time from a time-base click (the hand's time
# includes xdotool's and a clock read's start-up) and from the command's
# first byte to the first sweep of the new setting on the screen, beside the
# protocol's floor; then the
# command line's triggered throughput beside untriggered.
# Prints figures only: it fails on nothing but a broken set-up.
#
#   bench/live-figures.sh [options]
#     --build DIR     build tree holding scopelet, scopelet-cli and the instrument (build)
#     --seconds N     measuring time per time base (10)
#     --clicks N      time-base clicks timed per time base (3)
#
# Every process it starts runs in a private port directory and runtime
# directory and is ended by its process id when the script ends.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build
seconds=10
clicks=3
while (($#)); do
  case "$1" in
    --build) build=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --clicks) clicks=$2; shift 2 ;;
    -h|--help) sed -n '2,16p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "live-figures: unknown option $1" >&2; exit 2 ;;
  esac
done

source bench/figures-lib.sh
rig_instrument_options=""
start_flood_rig live-figures "$build" SCOPELET_DECODER_COUNTERS=1
xserver=${rig_pids[0]}
log="$work/scopelet.log"

monotonic() { python3 -c 'import time; print("%.3f" % time.monotonic())'; }

# The last counters line's field: frames shown, sweeps painted.
counter() {
  grep '^decoder counters:' "$log" | tail -n 1 | sed -n "s/.*$1 \([0-9]*\).*/\1/p"
}

# A frame's time on the line for model 3: 500 samples at the code's spacing,
# then 529 bytes at 23,040 bytes/s.
frame_seconds() {
  case "$1" in
    100us) echo "0.010 0.02296" ;;
    1ms) echo "0.020 0.02296" ;;
    10ms) echo "0.200 0.02296" ;;
  esac | awk '{ printf "%.4f", $1 + $2 }'
}

echo "scopelet live figures: model 3 instrument at the sweep's own pace, $seconds s per time base"
echo
printf '%-10s %12s %12s %12s %12s %14s\n' "time base" "line (/s)" "decoded (/s)" "painted (/s)" \
  "CPU (%)" "X server (%)"
for timebase in 100us 1ms 10ms; do
  select_timebase "$timebase" "$wx" "$wy" "$work/record" \
    || echo "live-figures: warning: no settings command for $timebase seen on the line" >&2
  sleep 3
  # Counted between two of the program's counters lines, one a second: the
  # span is the number of lines apart.
  lines0=$(grep -c '^decoder counters:' "$log")
  shown0=$(counter "frames shown"); painted0=$(counter "sweeps painted")
  xticks0=$(cpu_ticks "$xserver")
  share=$(cpu_share "$pid" "$seconds")
  xticks1=$(cpu_ticks "$xserver")
  wait_for 5 sh -c "[ \$(grep -c '^decoder counters:' '$log') -gt $((lines0 + seconds)) ]" || true
  lines1=$(grep -c '^decoder counters:' "$log")
  shown1=$(counter "frames shown"); painted1=$(counter "sweeps painted")
  span=$((lines1 - lines0))
  printf '%-10s %12s %12s %12s %12s %14s\n' "$timebase" \
    "$(awk -v f="$(frame_seconds "$timebase")" 'BEGIN { printf "%.1f", 1 / f }')" \
    "$(awk -v a="$shown0" -v b="$shown1" -v t="$span" 'BEGIN { printf "%.1f", (b - a) / t }')" \
    "$(awk -v a="$painted0" -v b="$painted1" -v t="$span" 'BEGIN { printf "%.1f", (b - a) / t }')" \
    "$share" \
    "$(awk -v a="$xticks0" -v b="$xticks1" -v t="$seconds" -v hz="$(getconf CLK_TCK)" \
        'BEGIN { printf "%.1f", (b - a) / hz / t * 100 }')"
done

echo
echo "click to the first sweep of the new time base on the screen (median of $clicks)"
printf '%-10s %12s %12s %14s %12s\n' "time base" "click→send" "click→screen" "command→screen" "floor"
for timebase in 100us 1ms 10ms; do
  other=1ms
  [[ "$timebase" == 1ms ]] && other=10ms
  sends=(); screens=(); commands=()
  for ((i = 0; i < clicks; i++)); do
    select_timebase "$other" "$wx" "$wy" "$work/record" >/dev/null || true
    sleep 1.5
    lines=$(grep -c 'first sweep painted' "$log" || true)
    at=$(monotonic)
    select_timebase "$timebase" "$wx" "$wy" "$work/record" >/dev/null || true
    wait_for 10 sh -c "[ \$(grep -c 'first sweep painted' '$log') -gt $lines ]" || continue
    line=$(grep 'first sweep painted' "$log" | tail -n 1)
    command=$(sed -n 's/.*command at \([0-9.]*\) s.*/\1/p' <<<"$line")
    painted=$(sed -n 's/.*painted at \([0-9.]*\) s.*/\1/p' <<<"$line")
    sends+=("$(awk -v a="$at" -v b="$command" 'BEGIN { printf "%.0f", (b - a) * 1000 }')")
    screens+=("$(awk -v a="$at" -v b="$painted" 'BEGIN { printf "%.0f", (b - a) * 1000 }')")
    commands+=("$(awk -v a="$command" -v b="$painted" 'BEGIN { printf "%.0f", (b - a) * 1000 }')")
  done
  median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { if (NR) print v[int((NR + 1) / 2)]; else print "—" }'; }
  # The floor: the command's bytes and pauses (about 100 ms for model 3), the
  # frame in flight passed over, one capture and one transfer.
  floor=$(awk -v f="$(frame_seconds "$timebase")" 'BEGIN { printf "%.0f", (0.100 + 2 * f) * 1000 }')
  printf '%-10s %9s ms %9s ms %11s ms %9s ms\n' "$timebase" "$(median "${sends[@]}")" \
    "$(median "${screens[@]}")" "$(median "${commands[@]}")" "$floor"
done
grep '^decoder counters:' "$log" | tail -n 1 || true

echo
echo "scopelet-cli capture --count 30 at 1 ms/div, the 1 kHz wave: untriggered and at 2.5 V"
cli="$build/scopelet-cli"
if [[ -x "$cli" ]]; then
  end_process "$pid"
  for args in "" "--level 2.5"; do
    start=$(monotonic)
    # shellcheck disable=SC2086 # the options are words
    SCOPELET_PORT_DIR="$work/ports" "$cli" capture --count 30 $args >/dev/null 2>"$work/cli.log" \
      || echo "live-figures: capture $args failed: $(cat "$work/cli.log")" >&2
    printf '  %-14s %6.2f s\n' "${args:-untriggered}" \
      "$(awk -v a="$start" -v b="$(monotonic)" 'BEGIN { print b - a }')"
  done
fi
