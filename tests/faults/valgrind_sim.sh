#!/usr/bin/env bash
# velmora-sim under valgrind's memcheck with the runs a user would ask for: a day of propofol
# with rate changes, an hour of remifentanil with a row at every tick, and an hour of both
# propofol models side by side with the wake-up columns.
#   valgrind_sim.sh VALGRIND VELMORA_SIM
set -euo pipefail
valgrind=$1
sim=$2
out=$(mktemp)
trap 'rm -f "$out"' EXIT

check() {
  local rows=$1
  shift
  "$valgrind" --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite,indirect \
    --num-callers=30 --quiet "$sim" "$@" >"$out"
  local lines
  lines=$(wc -l <"$out")
  if [ "$lines" -ne $((rows + 1)) ]; then
    echo "expected $rows rows and a header, got $lines lines: $*" >&2
    return 1
  fi
  echo "ok: $rows rows: $*"
}

check 2880 --drug propofol --sex male --age 40 --height 1.75 --weight 70 \
  --rate 0=10 --rate 600=6 --rate 3600=4 --rate 43200=0 --rate 43500=8 --duration 86400
check 720 --drug remifentanil --sex female --age 62 --height 1.6 --weight 55 \
  --rate 0=0.25 --rate 1800=0.1 --duration 3600 --every 5
check 120 --drug propofol --model all --opioid no --sex female --age 30 --height 1.65 \
  --weight 60 --bolus 0=2 --rate 0=6 --duration 3600 --wake 1
