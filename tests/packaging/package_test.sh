#!/usr/bin/env bash
# Builds the Debian package, unpacks it into a scratch root and checks that every menu entry
# finds its program, its icons at every size, its software-centre entry and, in its working
# folder, the help document.
set -euo pipefail
build=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cpack --config "$build/CPackConfig.cmake" -B "$scratch/out" > "$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log"; exit 1; }
deb=$(ls "$scratch"/out/velmora_*_amd64.deb)
echo "package: $(basename "$deb")"
dpkg-deb --field "$deb" Depends | grep -q libqt6widgets6 || { echo "FAIL: Depends lacks Qt"; exit 1; }
root=$scratch/root
dpkg -x "$deb" "$root"

fail=0
check() { if [ -e "$1" ]; then echo "ok   $2"; else echo "FAIL $2 ($1 missing)"; fail=1; fi; }

# A PNG's width and height, from its header.
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{print $3*256+$4 "x" $7*256+$8}'; }

# Icon=NAME: every size in hicolor, each picture as large as its folder says, and the SVG.
check_icons() {
  local icons=$root/usr/share/icons/hicolor size file
  for size in 16 24 32 48 64 128 256; do
    file=$icons/${size}x${size}/apps/$1.png
    if [ -f "$file" ] && [ "$(png_size "$file")" = "${size}x${size}" ]; then
      echo "ok   Icon=$1 at ${size}x${size}"
    else
      echo "FAIL Icon=$1 at ${size}x${size} (missing or $(png_size "$file" 2>/dev/null))"; fail=1
    fi
  done
  check "$icons/scalable/apps/$1.svg" "Icon=$1 scalable"
}

# The software-centre entry names this menu entry and validates with no error or warning.
check_metainfo() {
  local file=$root/usr/share/metainfo/invalid.velmora.$1.metainfo.xml log
  check "$file" "$1 AppStream metainfo"
  [ -f "$file" ] || return 0
  grep -q "<launchable type=\"desktop-id\">$1.desktop</launchable>" "$file" ||
    { echo "FAIL $1 metainfo does not launch $1.desktop"; fail=1; }
  if log=$(appstreamcli validate --no-net --pedantic "$file" 2>&1) &&
      ! grep -qE '^[EW]:' <<<"$log"; then
    echo "ok   $1 metainfo validates"
  else
    echo "$log"; echo "FAIL $1 metainfo"; fail=1
  fi
}
for entry in propvelmora remivelmora; do
  file=$root/usr/share/applications/$entry.desktop
  check "$file" "$entry.desktop installed"
  [ -f "$file" ] || continue
  desktop-file-validate "$file" || { echo "FAIL $entry.desktop does not validate"; fail=1; }
  exec_name=$(sed -n 's/^Exec=//p' "$file")
  icon=$(sed -n 's/^Icon=//p' "$file")
  path=$(sed -n 's/^Path=//p' "$file")
  check "$root/usr/bin/$exec_name" "$entry: Exec=$exec_name is in /usr/bin"
  check_icons "$icon"
  check_metainfo "$entry"
  check "$root$path/velmhelp.pdf" "$entry: Path=$path holds velmhelp.pdf"
done
check "$root/usr/bin/velmora-sim" "velmora-sim in /usr/bin"
check "$root/usr/share/man/man1/velmora-sim.1.gz" "velmora-sim man page"
"$root/usr/bin/velmora-sim" --help > /dev/null || { echo "FAIL velmora-sim --help"; fail=1; }

if command -v lintian > /dev/null; then
  if lintian --fail-on error "$deb" > "$scratch/lintian.log" 2>&1; then
    echo "ok   lintian shows no errors"
  else
    cat "$scratch/lintian.log"; echo "FAIL lintian"; fail=1
  fi
fi
exit $fail
