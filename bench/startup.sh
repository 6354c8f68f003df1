#!/usr/bin/env bash
# Start-up benchmark: starts each program until its first window is on the screen, reads its
# peak memory, ends it, and compares both figures with an empty Qt Widgets window started the
# same way in the same run. The same window with one label (one_label_window) is measured too:
# an empty window loads no font, and the first text costs the font database, so its ratio is
# the floor that any window with text starts from.
#
#   bench/startup.sh [BUILD_DIR] [ROUNDS]     (defaults: build, 10; build in Release)
#
# Needs Xvfb, xdotool and xev; trayer, when installed, gives the programs a notification area as
# on a desktop. The programs take no arguments: the script watches them from outside, through
# the X server, and ends them with SIGTERM once their first window is mapped.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
rounds=${2:-10}
bin="$build/bin"
# shellcheck source=bench/desktop.sh
. "$root/bench/desktop.sh"
bench_need startup.sh "$bin" Xvfb xdotool xev -- empty_qt_window one_label_window propvelmora \
  remivelmora
bench_tidy() { rm -f "${maps:-}"; }
bench_start_x 1280x1024x24
bench_start_desktop trayer

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# Every top-level window mapped on the screen, as "milliseconds window-id", stamped when the
# X server reports it: no polling that would compete with the programs for the processors.
maps=$(mktemp)
xev -root -event substructure 2>/dev/null | while IFS= read -r line; do
  if [[ $line == MapNotify* ]]; then
    IFS= read -r detail
    window=${detail#*window }
    echo "$(now_ms) ${window%%,*}" >>"$maps"
  fi
done &
bench_pids+=("$!")
sleep 0.5

# One start: prints "milliseconds-to-window peak-kB".
measure() {
  local program=$1 title=$2 pid start seen shown="" hwm lines line
  cd "$bin"
  mapfile -t lines <"$maps"
  seen=${#lines[@]}
  start=$(now_ms)
  "./$program" >/dev/null 2>&1 &
  pid=$!
  while [ -z "$shown" ]; do
    kill -0 "$pid" 2>/dev/null || { echo "$program ended before showing a window" >&2; exit 1; }
    [ $(($(now_ms) - start)) -lt 20000 ] || { echo "$program showed no window" >&2; exit 1; }
    sleep 0.01
    mapfile -t lines <"$maps"
    for line in "${lines[@]:$seen}"; do
      seen=$((seen + 1))
      if [[ $(xdotool getwindowname "${line#* }" 2>/dev/null) == *"$title"* ]]; then
        shown=${line%% *}
        break
      fi
    done
  done
  sleep 0.3  # let the first paint finish before reading the peak
  hwm=$(awk '/^VmHWM:/ {print $2}' "/proc/$pid/status")
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  echo "$((shown - start)) $hwm"
}

median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

declare -A times memory
programs=(empty_qt_window one_label_window propvelmora remivelmora)
declare -A titles=([empty_qt_window]="Empty Qt window" [one_label_window]="One-label window"
  [propvelmora]="IMPORTANT" [remivelmora]="IMPORTANT")
measure empty_qt_window "${titles[empty_qt_window]}" >/dev/null  # warm the file cache
for round in $(seq "$rounds"); do
  for program in "${programs[@]}"; do
    result=$(measure "$program" "${titles[$program]}")
    read -r ms kb <<<"$result"
    times[$program]+="$ms "
    memory[$program]+="$kb "
  done
  echo "round $round done" >&2
done

printf '%-16s %12s %14s %10s %10s\n' program "start (ms)" "peak RSS (kB)" "time x" "memory x"
base_ms=$(tr ' ' '\n' <<<"${times[empty_qt_window]}" | grep . | median)
base_kb=$(tr ' ' '\n' <<<"${memory[empty_qt_window]}" | grep . | median)
for program in "${programs[@]}"; do
  ms=$(tr ' ' '\n' <<<"${times[$program]}" | grep . | median)
  kb=$(tr ' ' '\n' <<<"${memory[$program]}" | grep . | median)
  printf '%-16s %12s %14s %10.2f %10.2f\n' "$program" "$ms" "$kb" \
    "$(echo "$ms / $base_ms" | bc -l)" "$(echo "$kb / $base_kb" | bc -l)"
done
echo "medians of $rounds rounds against the empty window; goal: both programs at most 1.25 in time"
echo "and 1.3 in memory (one_label_window shows where any window with text starts)"
