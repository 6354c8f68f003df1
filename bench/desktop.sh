# Sourced by the benchmark scripts that run the programs on a private X server: the checks for
# the tools and the built programs, the server, the desktop programs around it, and the end of
# every process they started. Processes started in the background go into bench_pids; a script
# that has more to tidy defines bench_tidy.
bench_pids=()

bench_end() {
  for pid in "${bench_pids[@]}"; do [ -n "$pid" ] && kill "$pid" 2>/dev/null; done
  wait 2>/dev/null || true
  if declare -F bench_tidy >/dev/null; then bench_tidy; fi
  return 0
}
trap bench_end EXIT

# bench_need SCRIPT BIN_DIR TOOLS... -- PROGRAMS...
bench_need() {
  local script=$1 bin=$2 item tools=1
  shift 2
  for item in "$@"; do
    if [ "$item" = -- ]; then
      tools=0
    elif [ "$tools" = 1 ]; then
      command -v "$item" >/dev/null || { echo "$script needs $item" >&2; exit 2; }
    else
      [ -x "$bin/$item" ] || { echo "missing $bin/$item: build it first" >&2; exit 2; }
    fi
  done
}

# bench_start_x WIDTHxHEIGHTxDEPTH: an X server on a display number it picks itself, so that
# parallel servers never race; exports DISPLAY once it answers.
bench_start_x() {
  local number
  number=$(mktemp)
  Xvfb -displayfd 3 -screen 0 "$1" -nolisten tcp 3>"$number" >/dev/null 2>&1 &
  bench_pids+=("$!")
  for _ in $(seq 100); do [ -s "$number" ] && break; sleep 0.05; done
  export DISPLAY=":$(cat "$number")"
  rm -f "$number"
  for _ in $(seq 100); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.05; done
}

# bench_start_desktop PROGRAMS...: those of them that are installed (openbox, trayer), as a
# desktop would run them.
bench_start_desktop() {
  local program
  for program in "$@"; do
    if command -v "$program" >/dev/null; then
      "$program" >/dev/null 2>&1 &
      bench_pids+=("$!")
    fi
  done
  sleep 1
}
