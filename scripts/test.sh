#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the normal build
# (warnings in the program's own code are errors there), checked with
# clang-tidy, against SQLite and throwaway PostgreSQL servers, then the same
# tests built with AddressSanitizer, LeakSanitizer and
# UndefinedBehaviorSanitizer; then checks what the normal build installs and
# packages.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

scripts/install-deps.sh test

jobs=$(nproc)
status=0
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON -DVORNIK_WERROR=ON >/dev/null
cmake --build build -j "$jobs"
# clang-tidy over the program's sources, with the normal build's compile
# commands; a finding fails the run, after the tests.
scripts/tidy.sh build || status=1
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVORNIK_SANITIZE=ON -DBUILD_TESTING=ON >/dev/null
cmake --build build-asan -j "$jobs"

# Starts two PostgreSQL clusters in a temporary folder, the shared one and
# the one that restart tests stop and start, and exports VORNIK_TEST_PG,
# VORNIK_TEST_PG_RESTARTABLE and VORNIK_TEST_PG_CTL for the tests; stopped
# again however the run ends.
source scripts/pg-test-server.sh
pg_test_start
trap pg_test_stop EXIT
export VORNIK_REQUIRE_PG=1

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

ctest --test-dir build --output-on-failure -j "$jobs" || status=1
ctest --test-dir build-asan --output-on-failure -j "$jobs" || status=1
# The fuzz targets under the sanitizers, a bounded time each (build-fuzz/).
VORNIK_FUZZ_SEED="${VORNIK_FUZZ_SEED:-1}" scripts/fuzz.sh all "${VORNIK_FUZZ_SECONDS:-60}" || status=1
# cmake --install into a temporary prefix, and the Debian package.
scripts/check-install.sh build || status=1
exit $status
