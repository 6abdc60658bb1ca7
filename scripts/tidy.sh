#!/usr/bin/env bash
# Runs clang-tidy (the checks of .clang-tidy) over the program's own sources:
# platform/, framework/, app/ and examples/, without the test support
# (platform/Testing.cpp) and without generated sources, which live in the
# build folder. Reads the compile commands of a configured build.
#   scripts/tidy.sh [build folder]   (build/ by default)
# Exit status 0 only when no file has a finding.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
db=$build/compile_commands.json
tidy=$(command -v clang-tidy-14 || command -v clang-tidy || true)
[ -n "$tidy" ] || { echo "clang-tidy is not installed (scripts/install-deps.sh test)" >&2; exit 2; }
[ -f "$db" ] || { echo "$db is missing: configure the build first" >&2; exit 2; }
# The source folder as the build names it in its compile commands.
root=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$build/CMakeCache.txt")

# The sources that the build compiles, from its compile commands; generated
# ones (resources, the sample scripts) are in the build folder, not here.
files=()
while IFS= read -r f; do
  case $f in
    "$root"/platform/Testing.cpp) ;;  # test support, linked by the tests only
    "$root"/platform/*.cpp | "$root"/framework/*.cpp | "$root"/app/*.cpp | "$root"/examples/*.cpp)
      files+=("$f") ;;
  esac
done < <(grep -o '"file": "[^"]*"' "$db" | sed 's/^"file": "//; s/"$//' | sort -u)
[ ${#files[@]} -gt 0 ] || { echo "no sources found in $db" >&2; exit 2; }

# One clang-tidy per file, as many at once as there are processors; a file's
# findings are printed together once it is done.
printf '%s\n' "${files[@]}" |
  xargs -P "$(nproc)" -I{} sh -c '
    out=$("$0" -p "$1" --quiet "$2" 2>&1) && exit 0
    printf "%s\n" "$out" | grep -v -E "^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$"
    exit 1' "$tidy" "$build" {} || { echo "clang-tidy: findings above" >&2; exit 1; }
echo "clang-tidy: no findings in ${#files[@]} files"
