#!/usr/bin/env bash
# Idle-CPU benchmark: what a program costs while a run is on and nobody touches it, against a
# minimal Qt Widgets window that only redraws a date and a time label every second
# (two_label_clock). Both programs run side by side on one private X server, so that the load
# of the machine weighs on both alike; the figure is the ratio of the CPU times they use over
# the same stretch, read from /proc/PID/stat (utime + stime, all threads).
#
#   bench/idle_cpu.sh [BUILD_DIR] [SECONDS]     (defaults: build, 120; build in Release;
#                                               the programs log a row every 30 s, so 30 at least)
#
# Takes the length of the measurement plus about 15 s. It is a manual benchmark, not part of
# ./test.sh. Each program is driven as a user would: accept the disclaimer, enter a patient,
# confirm it with a data file in a temporary folder, confirm a rate and press Start. The
# measurement then starts, for propvelmora, remivelmora and the clock at once, each in a window
# of its own that the others do not cover. The data files must have gained their rows at the
# end, or the run was not on and the figures are refused.
#
# Other work on the machine still moves the ratio from run to run (1.2 to 1.8 for the same
# build on two loaded cores): run it several times and read the spread, not one figure.
#
# Needs Xvfb, xdotool and xwininfo; openbox and trayer, when installed, give the programs a window
# manager and a notification area as on a desktop. Goal: each ratio at most 1.25.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
seconds=${2:-120}
bin="$build/bin"
# shellcheck source=bench/desktop.sh
. "$root/bench/desktop.sh"
bench_need idle_cpu.sh "$bin" Xvfb xdotool xwininfo -- two_label_clock propvelmora remivelmora
work=$(mktemp -d)
bench_tidy() { rm -rf "$work"; }
bench_start_x 1920x1200x24
bench_start_desktop openbox trayer

# The visible window of process $1 whose title matches the glob $2, waited for up to 60 s (a
# loaded machine starts slowly). The tray icon bears the main window's title: windows narrower
# than 100 pixels do not count.
window_of() {
  local pid=$1 pattern=$2 window width
  for _ in $(seq 600); do
    # A window that goes while xdotool walks the tree fails the search: look again.
    for window in $(xdotool search --all --onlyvisible --pid "$pid" 2>/dev/null || true); do
      # shellcheck disable=SC2053  # the pattern is a glob
      width=$(xwininfo -id "$window" 2>/dev/null | awk '/Width:/ {print $2}')
      if [[ $(xdotool getwindowname "$window" 2>/dev/null) == $pattern ]] &&
        [ "${width:-0}" -ge 100 ]; then
        echo "$window"
        return
      fi
    done
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "no window '$pattern' of process $pid" >&2
  cat "$work"/*.log >&2 2>/dev/null || true
  exit 1
}

# Clicks the control at the design's client coordinates of the main window $1.
click() {
  xdotool mousemove --window "$1" "$2" "$3" click 1
  sleep 0.2
}

# Replaces the text of the focused edit.
retype() {
  xdotool key --clearmodifiers ctrl+a
  xdotool type --delay 20 "$1"
  sleep 0.1
}

# Starts program $1 and takes it into a run at rate $2, logging to $work/$1.csv; sets run_pid
# and run_window.
start_run() {
  local program=$1 rate=$2 window dialog
  (cd "$bin" && exec "./$program" >"$work/$program.log" 2>&1) &
  run_pid=$!
  bench_pids+=("$run_pid")
  window=$(window_of "$run_pid" "*IMPORTANT*")
  xdotool windowactivate --sync "$window"
  xdotool key --clearmodifiers alt+a
  window=$(window_of "$run_pid" "*Velmora*")
  xdotool windowactivate --sync "$window"
  sleep 0.3
  click "$window" 96 92  # AgeEdit; Enter walks on to the height, the weight and the gender
  retype 40
  xdotool key Return
  retype 1.75
  xdotool key Return
  retype 70
  xdotool key Return Tab space  # Tab from the gender reaches Confirm patient
  dialog=$(window_of "$run_pid" "Save*")
  xdotool windowactivate --sync "$dialog"
  xdotool type --delay 20 "$work/$program.csv"
  xdotool key Return
  sleep 0.5
  xdotool windowactivate --sync "$window"
  click "$window" 228 228  # InfRateEdit; Enter confirms the rate
  retype "$rate"
  xdotool key Return
  click "$window" 524 228  # StartButton
  run_window=$window
}

cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
# The same time in nanoseconds, summed over the threads, for a finer second reading.
run_ns() { cat "/proc/$1/task/"*/schedstat | awk '{sum += $1} END {printf "%d", sum}'; }
data_rows() { grep -c '^[0-9]' "$work/$1.csv" || true; }

start_run propvelmora 6
prop_pid=$run_pid prop_window=$run_window
start_run remivelmora 0.25
remi_pid=$run_pid remi_window=$run_window
(cd "$bin" && exec ./two_label_clock >/dev/null 2>&1) &
clock_pid=$!
bench_pids+=("$clock_pid")
clock_window=$(window_of "$clock_pid" "Two-label clock")
xdotool windowmove "$prop_window" 0 0
xdotool windowmove "$remi_window" 640 0
xdotool windowmove "$clock_window" 1280 0
# The pointer rests outside every window; the clock has the focus, so that no program shows
# a flashing text cursor that the clock does not have.
xdotool mousemove 1900 1100
xdotool windowactivate --sync "$clock_window" 2>/dev/null
sleep 3

declare -A before after before_ns after_ns rows
programs=(two_label_clock propvelmora remivelmora)
declare -A pid_of=([two_label_clock]=$clock_pid [propvelmora]=$prop_pid [remivelmora]=$remi_pid)
for program in "${programs[@]}"; do
  before[$program]=$(cpu_ticks "${pid_of[$program]}")
  before_ns[$program]=$(run_ns "${pid_of[$program]}")
done
rows[propvelmora]=$(data_rows propvelmora)
rows[remivelmora]=$(data_rows remivelmora)
sleep "$seconds"
for program in "${programs[@]}"; do
  after[$program]=$(cpu_ticks "${pid_of[$program]}")
  after_ns[$program]=$(run_ns "${pid_of[$program]}")
done
for program in propvelmora remivelmora; do
  if [ "$(data_rows "$program")" -le "${rows[$program]}" ]; then
    echo "$program wrote no data row during the measurement: its run was not on" >&2
    exit 1
  fi
done

hz=$(getconf CLK_TCK)
base=$((after[two_label_clock] - before[two_label_clock]))
base_ns=$((after_ns[two_label_clock] - before_ns[two_label_clock]))
[ "$base" -gt 0 ] || { echo "the clock used no measurable CPU time" >&2; exit 1; }
printf '%-16s %12s %10s %8s %12s\n' program "CPU (ticks)" "ms per s" ratio "ratio (ns)"
for program in "${programs[@]}"; do
  used=$((after[$program] - before[$program]))
  used_ns=$((after_ns[$program] - before_ns[$program]))
  printf '%-16s %12d %10.2f %8.2f %12.2f\n' "$program" "$used" \
    "$(echo "$used * 1000 / $hz / $seconds" | bc -l)" "$(echo "$used / $base" | bc -l)" \
    "$(echo "$used_ns / $base_ns" | bc -l)"
done
echo "over $seconds s; one tick is $((1000 / hz)) ms, so the ratio of ticks is coarse: the last"
echo "column divides the run times in nanoseconds of /proc/PID/task/*/schedstat instead"
echo "goal: each ratio at most 1.25"
