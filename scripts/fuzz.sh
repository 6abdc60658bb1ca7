#!/usr/bin/env bash
# Runs the libFuzzer targets of fuzz/ for a bounded time under AddressSanitizer
# and UndefinedBehaviorSanitizer, from the seed corpus in fuzz/corpus.
#   scripts/fuzz.sh [design|alias|all] [SECONDS]   (default: all, 60 s each)
# Builds build-fuzz/ with clang (VORNIK_FUZZ=ON) first. The corpus that a run
# grows and any crashing, leaking or slow input go to build-fuzz/findings/;
# add a found input to fuzz/regressions/<target>/ (after -minimize_crash) so
# that the replay test (tests/regressions) keeps it. Exits non-zero when a
# run found a fault.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

targets=${1:-all}
seconds=${2:-60}
case "$targets" in
  all) targets="design alias" ;;
  design|alias) ;;
  *) echo "usage: scripts/fuzz.sh [design|alias|all] [SECONDS]" >&2; exit 2 ;;
esac

if [ ! -f build-fuzz/CMakeCache.txt ]; then
  CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVORNIK_FUZZ=ON -DBUILD_TESTING=OFF >/dev/null
fi
cmake --build build-fuzz -j "$(nproc)" --target fuzz_design fuzz_alias

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export LSAN_OPTIONS="suppressions=$root/fuzz/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
unset VORNIK_ALIASES

# VORNIK_FUZZ_SEED fixes libFuzzer's random seed, so that a run can be
# repeated as it went (the test command's runs); 0, the default, lets
# libFuzzer choose one.
seed=${VORNIK_FUZZ_SEED:-0}

status=0
for target in $targets; do
  out="$root/build-fuzz/findings/$target"
  mkdir -p "$out/corpus" "$out/artifacts"
  # A folder of its own for each run: the harness's temporary folder and
  # anything that a fuzzed statement writes stay inside it.
  work=$(mktemp -d)
  echo "== fuzz_$target for ${seconds}s (findings in build-fuzz/findings/$target)"
  if ! (cd "$work" && TMPDIR="$work" "$root/build-fuzz/fuzz/fuzz_$target" \
          -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -max_len=16384 -seed="$seed" \
          -dict="$root/fuzz/$target.dict" -artifact_prefix="$out/artifacts/" \
          -print_final_stats=1 "$out/corpus" "$root/fuzz/corpus/$target"); then
    echo "fuzz_$target found a fault: see build-fuzz/findings/$target/artifacts/" >&2
    status=1
  fi
  rm -rf "$work"
done
exit $status
