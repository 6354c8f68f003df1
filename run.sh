#!/usr/bin/env bash
# ./run.sh PROGRAM [ARGS...]: installs what is missing, builds (Release) and starts PROGRAM.
# Build progress goes to stderr so that stdout is the program's alone.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
if [ $# -lt 1 ]; then
  echo "usage: ./run.sh propvelmora|remivelmora|velmora-sim [ARGS...]" >&2
  exit 2
fi
program=$1; shift
"$root/scripts/deps.sh"
"$root/scripts/build.sh" build -DCMAKE_BUILD_TYPE=Release
case "$program" in
  propvelmora|remivelmora|velmora-sim) ;;
  *) echo "unknown program: $program" >&2; exit 2 ;;
esac
# The GUI programs look for velmhelp.pdf in their working folder.
cd "$root/build/bin"
exec "./$program" "$@"
