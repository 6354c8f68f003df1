#!/usr/bin/env bash
# Builds the Debian package, unpacks it into a scratch root and checks that every menu entry
# finds its program, its icon and, in its working folder, the help document.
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
for entry in propvelmora remivelmora; do
  file=$root/usr/share/applications/$entry.desktop
  check "$file" "$entry.desktop installed"
  [ -f "$file" ] || continue
  desktop-file-validate "$file" || { echo "FAIL $entry.desktop does not validate"; fail=1; }
  exec_name=$(sed -n 's/^Exec=//p' "$file")
  icon=$(sed -n 's/^Icon=//p' "$file")
  path=$(sed -n 's/^Path=//p' "$file")
  check "$root/usr/bin/$exec_name" "$entry: Exec=$exec_name is in /usr/bin"
  check "$root/usr/share/icons/hicolor/32x32/apps/$icon.png" "$entry: Icon=$icon in hicolor"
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
