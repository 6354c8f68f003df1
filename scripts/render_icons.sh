#!/usr/bin/env bash
# Renders each program's scalable icon to the PNG sizes menus, grids and trays ask for, into
# profiles/icons/<name>/<size>.png. Run once after an edit of an SVG and commit the PNGs, so
# that no build needs a renderer. 32 px is the designed picture itself and is left alone.
# Needs rsvg-convert (Debian librsvg2-bin).
set -euo pipefail
icons=$(cd "$(dirname "$0")/../profiles/icons" && pwd)
for name in prop remi; do
  for size in 16 24 48 64 128 256; do
    rsvg-convert --width "$size" --height "$size" "$icons/$name.svg" -o "$icons/$name/$size.png"
  done
done
