#!/usr/bin/env bash
# Installs the Debian 12 packages that are missing.
#   scripts/install-deps.sh [run]   what building and running the program needs
#   scripts/install-deps.sh test    also what the tests, the benchmarks and
#                                   the install and package checks need
set -euo pipefail

mode=${1:-run}
# libsqlite3-dev and libpq-dev: the program reads rows through SQLite's and
# libpq's own interfaces on the connections that Qt SQL opens.
# qt6-tools-dev: the CMake module and (through its dependencies) lrelease
# that compile the program's translations; qt6-translations-l10n: Qt's own
# texts (the buttons of message boxes) in the user's language.
packages=(g++ cmake ninja-build qt6-base-dev qt6-qpa-plugins libqt6sql6-sqlite libqt6sql6-psql
          libsqlite3-dev libpq-dev fonts-dejavu-core fonts-dejavu-extra
          qt6-tools-dev qt6-l10n-tools qt6-translations-l10n)
case "$mode" in
  run) ;;
  test)
    # GoogleTest; PostgreSQL and pgbouncer for the database tests;
    # a virtual X server and its tools for the screen tests (xdotool resizes
    # a window there); a session bus,
    # the AT-SPI bus and Debian's pyatspi for the accessibility test; the
    # validator, man and dpkg-shlibdeps (with file) for the install and
    # package checks; clang-tidy for scripts/tidy.sh; clang and libFuzzer
    # for the fuzz targets (scripts/fuzz.sh).
    packages+=(libgtest-dev postgresql pgbouncer xvfb xauth x11-apps x11-utils xdotool imagemagick
               dbus at-spi2-core python3-pyatspi
               desktop-file-utils libxml2-utils man-db dpkg-dev file clang-tidy)
    packages+=(clang-14 libfuzzer-14-dev)
    # The sqlite3 shell for the sample script's test; the AppStream validator
    # and pkg-config for the install and package checks.
    packages+=(sqlite3 appstream pkgconf)
    ;;
  *)
    echo "usage: scripts/install-deps.sh [run|test]" >&2
    exit 2
    ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "Please run as root or install sudo: ${missing[*]}" >&2; exit 1; }
  sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
