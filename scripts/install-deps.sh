#!/usr/bin/env bash
# Installs the Debian 12 packages that the build needs and that are missing.
#   scripts/install-deps.sh         to build and run the program
#   scripts/install-deps.sh test    also what the tests need
set -euo pipefail

packages=(g++ cmake ninja-build qt6-base-dev qt6-qpa-plugins libqt6sql6-sqlite libqt6sql6-psql
          libgtest-dev fonts-dejavu-core fonts-dejavu-extra)
if [ "${1:-}" = test ]; then
  packages+=(postgresql xvfb x11-apps imagemagick xauth)
fi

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
