#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it on the default
# database: TEST_DB, a SQLite file in ~/.local/share/vornik made from the
# sample script on first start (unless an alias file points TEST_DB
# elsewhere; see README.md).
#
#   scripts/run.sh                 on a desktop
#   xvfb-run -a scripts/run.sh     on a machine without a display
set -euo pipefail
cd "$(dirname "$0")/.."

# Only what running needs: no tests, so no GoogleTest or Google Benchmark.
scripts/install-deps.sh run
cmake -S . -B build -G Ninja -DBUILD_TESTING=OFF >/dev/null
cmake --build build --target vornikp

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  cat >&2 <<'MSG'
run.sh: built build/app/vornikp, but there is no display to show it on
(neither DISPLAY nor WAYLAND_DISPLAY is set). Run it under a virtual X server:
    xvfb-run -a scripts/run.sh
(xvfb-run comes with the Debian package xvfb: scripts/install-deps.sh test).
MSG
  exit 1
fi
exec build/app/vornikp
