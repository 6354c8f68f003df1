#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, once. Progress goes to stderr.
set -euo pipefail

VELMORA_PACKAGES=(
  g++ clang cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  # The trend window; qt6-charts-dev needs the OpenGL module's CMake files but does not pull them.
  qt6-charts-dev qt6-svg-dev libqt6opengl6-dev
  libasound2-dev
  # velmora-sim's command line.
  libcli11-dev
  # The case record's lines (JSON Lines).
  nlohmann-json3-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-dejavu-core fonts-liberation
  xdg-utils locales
  # Writes and checks the engine's pinned hex-float and independently computed reference tables.
  python3
  dpkg-dev desktop-file-utils lintian poppler-utils
  # Reads velmora-sim's manual page, which the build writes, for roff warnings.
  groff-base
  # ./test.sh's memory checks; clang's fuzzer runtime is only recommended, never pulled in.
  valgrind libclang-rt-dev
  # The end-to-end stage: an X server, a window manager, a notification area, the tools that
  # drive and look at them, and the harness's interpreter (standard library only).
  xvfb openbox trayer xdotool x11-utils imagemagick python3
  # The benchmarks under bench/ that compare figures (their X tools are the stage's above).
  bc
  # The desktops the programs meet: Qt's GTK theme with GTK's dark themes, and the
  # software-centre metadata check of the package test; xvfb-run, which the theme test runs
  # under, needs xauth, which Xvfb only recommends.
  qt6-gtk-platformtheme gnome-themes-extra appstream xauth
  # What a screen reader hears: a session bus, the reader's bus it starts, and the AT-SPI client
  # the end-to-end check listens with (for /usr/bin/python3).
  dbus-daemon dbus-bin at-spi2-core python3-pyatspi
)
# Locales the tests switch to (24-hour with a comma separator; 12-hour).
VELMORA_LOCALES=(de_DE en_US)

missing=()
for p in "${VELMORA_PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
missing_locales=()
for l in "${VELMORA_LOCALES[@]}"; do
  locale -a 2>/dev/null | grep -qi "^$l.utf-\?8$" || missing_locales+=("$l")
done
[ ${#missing[@]} -eq 0 ] && [ ${#missing_locales[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages. Run as root:" >&2
  echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}" >&2
  apt-get update -qq >&2
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
fi
for l in "${missing_locales[@]}"; do
  echo "Generating locale $l.UTF-8" >&2
  localedef -i "$l" -f UTF-8 "$l.UTF-8" >&2 || echo "could not generate $l.UTF-8; its tests skip" >&2
done
