#!/usr/bin/env bash
# Figures of the analysis window under load: the program's processor use and
# memory with the window closed, then with it open on its spectrum tab with
# averaging 16 and persistence 16, while the virtual instrument streams
# frames back to back at the full line rate (--flood, model 3). The window
# is opened and set through the real user interface (the chart's context
# menu, then keys in the window). Prints figures only: it fails on nothing
# but a broken set-up.
#
#   bench/analysis-figures.sh [options]
#     --build DIR     build tree holding scopelet and the instrument (build)
#     --seconds N     measuring time per time base and state (20)
#     --warmup N      seconds before each measurement starts (5)
#     --picture FILE  keeps a picture of the open window in FILE (PNG)
#
# Every process it starts runs in a private port directory and runtime
# directory and is ended by its process id when the script ends.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build
seconds=20
warmup=5
picture=
while (($#)); do
  case "$1" in
    --build) build=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --warmup) warmup=$2; shift 2 ;;
    --picture) picture=$2; shift 2 ;;
    -h|--help) sed -n '2,17p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "analysis-figures: unknown option $1" >&2; exit 2 ;;
  esac
done

source bench/figures-lib.sh
start_flood_rig analysis-figures "$build"

# analysis_window: prints the id of the program's analysis window.
analysis_window() {
  local w
  for w in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
    if xdotool getwindowname "$w" 2>/dev/null | grep -q '^Analysis'; then
      echo "$w"
      return 0
    fi
  done
  return 1
}

# measure STATE: per time base, the share of a core and the resident memory
# growth over the measurement.
measure() {
  local state=$1 timebase cpu rss0 rss1
  for timebase in 100us 10ms; do
    select_timebase "$timebase" "$wx" "$wy" "$work/record" \
      || echo "analysis-figures: warning: no settings command for $timebase seen on the line" >&2
    sleep "$warmup"
    rss0=$(status_kib "$pid" VmRSS)
    cpu=$(cpu_share "$pid" "$seconds")
    rss1=$(status_kib "$pid" VmRSS)
    printf '%-8s %-36s %12s %12s %14s\n' "$timebase" "$state" "$cpu" \
      "$(kib_to_mib "$rss1")" "$((rss1 - rss0))"
  done
}

echo "analysis window figures: model 3 instrument streaming at the full line rate"
echo "$(nproc) cores; $seconds s per row after $warmup s of warm-up"
echo
printf '%-8s %-36s %12s %12s %14s\n' "base" "analysis window" "CPU (% core)" "RSS (MiB)" "growth (KiB)"
measure "closed"

# The chart's context menu, its fourth entry: the analysis window.
xdotool mousemove $((wx + 32 + 360)) $((wy + 32 + 150)) click 3
sleep 1
xdotool key Down Down Down Down Return
wait_for 15 analysis_window || { echo "analysis-figures: no analysis window" >&2; exit 1; }
sleep 1
# In the window (it takes the focus when it opens): the spectrum tab, then
# averaging 16 (the fifth depth) and persistence 16 (the fourth).
xdotool key alt+s
xdotool key alt+a Home Down Down Down Down
xdotool key alt+p Home Down Down Down
# Back on the spectrum's window-function box, away from the choosers.
xdotool key alt+w
sleep 1
if [[ -n "$picture" ]]; then
  import -window "$(analysis_window)" "$picture" 2>/dev/null || echo "analysis-figures: no picture taken" >&2
fi
measure "open: spectrum, averaging 16, pers. 16"
