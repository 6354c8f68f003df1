#!/usr/bin/env bash
# Configures and builds one build tree. Output to stderr.
#   scripts/build.sh DIR [cmake options...] [-- TARGET...]
# The options apply when DIR is configured the first time; without targets everything is built.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$1; shift
options=()
targets=()
while [ $# -gt 0 ]; do
  if [ "$1" = "--" ]; then
    shift
    targets=("$@")
    break
  fi
  options+=("$1")
  shift
done
if [ ! -f "$root/$dir/build.ninja" ]; then
  cmake -S "$root" -B "$root/$dir" -G Ninja "${options[@]}" >&2
fi
target_args=()
for t in "${targets[@]}"; do target_args+=(--target "$t"); done
cmake --build "$root/$dir" --parallel "$(nproc)" "${target_args[@]}" >&2
