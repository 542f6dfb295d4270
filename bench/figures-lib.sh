# Helpers of bench/figures.sh (sourced): bounded waits, the program's
# window and controls through xdotool, and what /proc says of a process.

# wait_for SECONDS COMMAND...: runs COMMAND every 0.1 s until it succeeds
# or SECONDS have passed.
wait_for() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@" >/dev/null 2>&1; do
    ((SECONDS < deadline)) || return 1
    sleep 0.1
  done
}

# end_process PID: SIGTERM, up to 5 s, then SIGKILL; only this process id.
end_process() {
  local pid=$1 i
  kill -0 "$pid" 2>/dev/null || return 0
  kill -TERM "$pid" 2>/dev/null || true
  for i in $(seq 50); do
    kill -0 "$pid" 2>/dev/null || { wait "$pid" 2>/dev/null || true; return 0; }
    sleep 0.1
  done
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

# main_window PID: prints the id of the process's 800 x 500 window, fails
# while it is not shown.
main_window() {
  local w
  for w in $(xdotool search --onlyvisible --pid "$1" 2>/dev/null); do
    if xdotool getwindowgeometry "$w" | grep -q 'Geometry: 800x500'; then
      echo "$w"
      return 0
    fi
  done
  return 1
}

# window_origin WINDOW: prints "X Y" of its client area on the screen.
window_origin() {
  xdotool getwindowgeometry "$1" | sed -n 's/.*Position: \([0-9]*\),\([0-9]*\).*/\1 \2/p'
}

# select_timebase NAME X Y RECORD: clicks the time-base button NAME
# (100us, 500us, 1ms, 10ms) of the window at X,Y, then waits until the
# instrument's record shows a settings command with its model-3 code.
select_timebase() {
  local name=$1 x=$2 y=$3 record=$4 cx cy code lines
  # The time group's inner area begins at (106, 370); a click lands on the
  # button's indicator.
  case "$name" in
    100us) cx=119 cy=384 code=30 ;;
    500us) cx=295 cy=384 code=30 ;;
    1ms) cx=119 cy=412 code=31 ;;
    10ms) cx=119 cy=440 code=34 ;;
    *) echo "figures: unknown time base $name" >&2; return 1 ;;
  esac
  lines=$(wc -l <"$record")
  xdotool mousemove $((x + cx)) $((y + cy)) click 1 mousemove $((x + 300)) $((y + 342))
  wait_for 15 sh -c "tail -n +$((lines + 1)) '$record' | grep -q ' 24 $code '"
}

# status_kib PID FIELD: a field of /proc/PID/status in KiB (VmRSS, VmHWM).
status_kib() {
  awk -v f="$2:" '$1 == f { print $2 }' "/proc/$1/status"
}

kib_to_mib() {
  awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'
}

# reset_peak_memory PID: starts VmHWM afresh from the current RSS, where the
# kernel allows it.
reset_peak_memory() {
  echo 5 >"/proc/$1/clear_refs" 2>/dev/null || true
}

# cpu_ticks PID: user plus system time in clock ticks.
cpu_ticks() {
  # The command name may hold blanks: count fields after its ")".
  sed 's/.*) //' "/proc/$1/stat" | awk '{ print $12 + $13 }'
}

# cpu_share PID SECONDS: the share of one core, in percent, that the
# process used over the next SECONDS.
cpu_share() {
  local pid=$1 t0 t1 c0 c1 hz
  hz=$(getconf CLK_TCK)
  c0=$(cpu_ticks "$pid")
  t0=$(date +%s.%N)
  sleep "$2"
  c1=$(cpu_ticks "$pid")
  t1=$(date +%s.%N)
  awk -v c="$((c1 - c0))" -v hz="$hz" -v t0="$t0" -v t1="$t1" \
    'BEGIN { printf "%.1f", 100 * c / hz / (t1 - t0) }'
}

# start_flood_rig TAG BUILD [NAME=VALUE...]: in a fresh work directory, a
# private X server, the virtual instrument of BUILD streaming frames back to
# back at the full line rate (--flood, model 3; rig_instrument_options, set
# before, replaces --flood: empty for frames at the sweep's own pace) and the
# program of BUILD
# attached to it, with the settings command it sends at start seen on the
# line. Sets work (the directory: ports, runtime, record), display, pid (the
# program's), wx and wy (its window's client area on the screen), and ends
# every process it started, newest first, when the script exits. NAME=VALUE
# pairs go into the program's environment; TAG names the script in messages.
start_flood_rig() {
  local tag=$1 build=$2 f tool
  shift 2
  local program="$build/scopelet" instrument="$build/instrument/scopelet-instrument"
  for f in "$program" "$instrument"; do
    [[ -x "$f" ]] || { echo "$tag: $f not found; build first (bash scripts/setup.sh)" >&2; exit 1; }
  done
  for tool in Xvfb xdotool; do
    command -v "$tool" >/dev/null || { echo "$tag: $tool is missing (bash scripts/setup.sh)" >&2; exit 1; }
  done

  work=$(mktemp -d)
  mkdir "$work/ports" "$work/runtime"
  chmod 700 "$work/runtime"
  rig_pids=()
  trap end_flood_rig EXIT
  trap 'exit 130' INT TERM

  # The X server picks a free display itself and writes its number on fd 3.
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
  rig_pids+=($!)
  wait_for 20 test -s "$work/display" || { echo "$tag: Xvfb did not start" >&2; exit 1; }
  display=":$(head -n1 "$work/display")"

  # shellcheck disable=SC2086 # the options are words
  "$instrument" --port-dir "$work/ports" --name scope --model 3 ${rig_instrument_options=--flood} \
    --record "$work/record" \
    >"$work/instrument.out" 2>"$work/instrument.log" &
  rig_pids+=($!)
  wait_for 10 grep -q '^READY ' "$work/instrument.out" \
    || { echo "$tag: the instrument did not start" >&2; exit 1; }

  env -u XAUTHORITY -u DBUS_SESSION_BUS_ADDRESS -u QT_SCALE_FACTOR \
    DISPLAY="$display" QT_QPA_PLATFORM=xcb SCOPELET_PORT_DIR="$work/ports" \
    XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/config" "$@" "$program" >"$work/scopelet.log" 2>&1 &
  pid=$!
  rig_pids+=($pid)
  export DISPLAY="$display"
  wait_for 30 main_window "$pid" || { echo "$tag: the program showed no window" >&2; exit 1; }
  read -r wx wy < <(window_origin "$(main_window "$pid")")
  wait_for 30 grep -q ' 24 3[0-4] ' "$work/record" \
    || { echo "$tag: the program sent no settings to the instrument" >&2; exit 1; }
}

# end_flood_rig: ends what start_flood_rig started (the program before the
# instrument, the X server last) and removes its work directory.
end_flood_rig() {
  local i
  for ((i = ${#rig_pids[@]} - 1; i >= 0; i--)); do end_process "${rig_pids[i]}"; done
  [[ -n "${work:-}" ]] && rm -rf "$work"
}

# pin PID CPUS: moves every thread of the process onto those processors
# (a list as taskset takes it: 0, 2-3, 0,5).
pin() {
  taskset -a -p -c "$2" "$1" >/dev/null
}

# allowed_cpus: the processors this script may run on, as a list.
allowed_cpus() {
  awk '$1 == "Cpus_allowed_list:" { print $2 }' /proc/self/status
}

# expand_cpus LIST: the processors of a list (0-2,5), one word each.
expand_cpus() {
  local part parts out=()
  IFS=, read -r -a parts <<<"$1"
  for part in "${parts[@]}"; do
    if [[ $part == *-* ]]; then
      out+=($(seq "${part%-*}" "${part#*-}"))
    else
      out+=("$part")
    fi
  done
  echo "${out[*]}"
}
