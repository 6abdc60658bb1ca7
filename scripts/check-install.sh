#!/usr/bin/env bash
# Checks what `cmake --install` and `cpack -G DEB` make of a build:
#   - the installed files, and only they, in the freedesktop layout;
#   - the program runs from a temporary prefix and answers --version and
#     --help there without a display;
#   - the desktop entry passes desktop-file-validate without a hint, the
#     icon is well-formed XML, the manual page renders without a warning
#     and names the data folder of its prefix;
#   - the Debian package holds the same files under /usr and depends on the
#     libraries and the SQL driver plugin that the program loads.
#
#   scripts/check-install.sh [BUILD-FOLDER]      (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}

work=$(mktemp -d "${TMPDIR:-/tmp}/vornik-install-XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "check-install: $*" >&2
  failures=$((failures + 1))
}

version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
[ -n "$version" ] || { echo "check-install: no version in $build/CPackConfig.cmake" >&2; exit 1; }

expected_files="bin/vornikp
share/applications/vornikp.desktop
share/icons/hicolor/scalable/apps/vornikp.svg
share/man/man1/vornikp.1.gz
share/vornik/sample_db.sql"

# Runs a program with no display and the user's folders in $work.
run_bare() {
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u VORNIK_ALIASES \
      XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" "$@"
}

# check_tree ROOT PREFIX: what is installed under ROOT/PREFIX (ROOT empty,
# or the folder a package was unpacked in), for the prefix PREFIX.
check_tree() {
  local root=$1 prefix=$2 files
  files=$(cd "$root$prefix" && find . \( -type f -o -type l \) | sed 's|^\./||' | sort)
  if [ "$files" != "$expected_files" ]; then
    fail "the files under $root$prefix are not the expected ones:"
    diff <(echo "$expected_files") <(echo "$files") >&2 || true
  fi
  local program="$root$prefix/bin/vornikp" out
  out=$(run_bare "$program" --version) || fail "$program --version failed"
  [ "$out" = "vornikp $version" ] || fail "$program --version said '$out', not 'vornikp $version'"
  run_bare "$program" --help | grep -q "^Usage: $program \[options\]" || fail "$program --help"
  local said
  said=$(desktop-file-validate "$root$prefix/share/applications/vornikp.desktop" 2>&1) && [ -z "$said" ] ||
    fail "desktop entry: $said"
  xmllint --noout "$root$prefix/share/icons/hicolor/scalable/apps/vornikp.svg" || fail "icon"
  local page="$root$prefix/share/man/man1/vornikp.1.gz" warnings
  warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "manual page warnings: $warnings"
  zgrep -q "^Vornik $version\|\"Vornik $version\"" "$page" || fail "manual page without version $version"
  zgrep -qF "$prefix/share/vornik/sample_db.sql" "$page" || fail "manual page does not name $prefix/share/vornik"
}

# ---- cmake --install into a temporary prefix ----
cmake --install "$build" --prefix "$work/prefix" >"$work/install.log" || { cat "$work/install.log" >&2; exit 1; }
check_tree "" "$work/prefix"

# ---- the Debian package ----
(cd "$build" && cpack -G DEB -B "$work/package") >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log" >&2; exit 1; }
deb="$work/package/vornik_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || { echo "check-install: cpack made no $deb" >&2; ls "$work/package" >&2; exit 1; }
listed=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./||' | sort)
[ "$listed" = "$(printf '%s\n' "$expected_files" | sed 's|^|usr/|')" ] || fail "package contents: $listed"
depends=$(dpkg-deb -f "$deb" Depends)
names=$(sed 's/ *([^)]*)//g; s/, */\n/g' <<<"$depends")  # one package name a line
for dependency in libqt6sql6-sqlite libqt6widgets6 libqt6gui6 libqt6sql6 libqt6core6 libc6 libstdc++6; do
  grep -qxF "$dependency" <<<"$names" || fail "the package does not depend on $dependency: $depends"
done
if grep -qxF libqt6test6 <<<"$names"; then fail "the package depends on the test library: $depends"; fi
[ "$(dpkg-deb -f "$deb" Recommends)" = libqt6sql6-psql ] || fail "package does not recommend libqt6sql6-psql"
dpkg-deb -x "$deb" "$work/unpacked"
check_tree "$work/unpacked" /usr

if [ "$failures" -ne 0 ]; then
  echo "check-install: $failures check(s) failed" >&2
  exit 1
fi
echo "check-install: install and package of vornik $version are as expected"
