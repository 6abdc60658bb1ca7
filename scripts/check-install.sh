#!/usr/bin/env bash
# Checks what `cmake --install` and `cpack -G DEB` make of a build, for
# each of its two install components:
#   program (the package vornik):
#   - the installed files, and only they, in the freedesktop layout;
#   - the program runs from a temporary prefix and answers --version and
#     --help there without a display;
#   - the desktop entry passes desktop-file-validate without a hint, the
#     AppStream entry passes appstreamcli validate without a warning and
#     names the desktop entry and the version, the icon is well-formed XML,
#     the manual page renders without a warning and names the data folder
#     of its prefix;
#   - the Debian package holds the same files under /usr and depends on the
#     libraries and the SQL driver plugin that the program loads;
#   dev (the package vornik-dev):
#   - the libraries, every public header and no internal one, the CMake
#     package and the pkg-config file, and nothing else;
#   - each header compiles on its own with no include folder but the
#     prefix's; a small program builds and runs on the prefix through
#     find_package(Vornik) and through pkg-config;
#   - examples/contacts builds out of the tree against the prefix, and its
#     test passes;
#   - the Debian package holds the same files under /usr, depends on the
#     development packages of Qt, SQLite and libpq, and works unpacked in a
#     folder of its own as the prefix did.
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
share/metainfo/vornikp.metainfo.xml
share/vornik/sample_db.sql"

# The dev component: the headers of platform/ and framework/ outside the
# internal/ folders (the test support aside) under include/vornik, the two
# libraries, the CMake package and the pkg-config file.
cache() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
libdir=$(cache CMAKE_INSTALL_LIBDIR)
# The targets of the build's configuration, as CMake exported them there.
config_targets=$(find "$build" -path '*/CMakeFiles/Export/*' -name 'VornikTargets-*.cmake' -printf '%f\n')
[ "$(wc -w <<<"$config_targets")" -eq 1 ] ||
  { echo "check-install: not one VornikTargets-<configuration>.cmake in $build: $config_targets" >&2; exit 1; }
headers=$(find platform framework -name '*.h' ! -path '*/internal/*' ! -name 'Testing*.h' | LC_ALL=C sort)
[ -n "$headers" ] || { echo "check-install: no public headers in platform/ and framework/" >&2; exit 1; }
expected_dev_files=$( {
  sed 's|^|include/vornik/|' <<<"$headers"
  printf '%s\n' "$libdir/cmake/Vornik/VornikConfig.cmake" "$libdir/cmake/Vornik/VornikConfigVersion.cmake" \
    "$libdir/cmake/Vornik/$config_targets" "$libdir/cmake/Vornik/VornikTargets.cmake" \
    "$libdir/libvornik-framework.a" "$libdir/libvornik-platform.a" "$libdir/pkgconfig/vornik.pc"
} | LC_ALL=C sort)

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
  local metainfo="$root$prefix/share/metainfo/vornikp.metainfo.xml"
  said=$(appstreamcli validate --no-net "$metainfo" 2>&1) || fail "AppStream entry: $said"
  if grep -q '^[EW]:' <<<"$said"; then fail "AppStream entry: $said"; fi
  [ "$(xmllint --xpath 'string(//launchable[@type="desktop-id"])' "$metainfo")" = vornikp.desktop ] ||
    fail "the AppStream entry does not launch vornikp.desktop"
  [ "$(xmllint --xpath 'string(//release/@version)' "$metainfo")" = "$version" ] ||
    fail "the AppStream entry's release is not $version"
  xmllint --noout "$root$prefix/share/icons/hicolor/scalable/apps/vornikp.svg" || fail "icon"
  local page="$root$prefix/share/man/man1/vornikp.1.gz" warnings
  warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "manual page warnings: $warnings"
  zgrep -q "^Vornik $version\|\"Vornik $version\"" "$page" || fail "manual page without version $version"
  zgrep -qF "$prefix/share/vornik/sample_db.sql" "$page" || fail "manual page does not name $prefix/share/vornik"
}

# check_dev PREFIX NAME: what the dev component installed under PREFIX
# (NAME tells the checks' folders apart).
check_dev() {
  local prefix=$1 name=$2 files
  files=$(cd "$prefix" && find . \( -type f -o -type l \) | sed 's|^\./||' | LC_ALL=C sort)
  if [ "$files" != "$expected_dev_files" ]; then
    fail "the files under $prefix are not the expected ones:"
    diff <(echo "$expected_dev_files") <(echo "$files") >&2 || true
  fi
  # Each header on its own, with no include folder but the prefix's (no
  # Qt, no source tree).
  local header said
  for header in $headers; do
    said=$(echo "#include \"$header\"" | c++ -std=c++20 -fsyntax-only -I"$prefix/include/vornik" -x c++ - 2>&1) ||
      fail "$header does not compile on its own from $prefix: $said"
  done
  # A small program on the framework, through the CMake package and
  # through pkg-config: it links, runs, and finds the version.
  local consumer="$work/consumer-$name"
  mkdir -p "$consumer"
  cat >"$consumer/main.cpp" <<'CPP'
#include <cstdio>

#include "framework/Dyninout.h"

int main() {
  const auto statements = SplitSqlScript("CREATE TABLE T (A INT);\n--@postgresql\nSELECT 1;\n", "sqlite");
  TStringList lines;
  lines.Add("INSERT");
  std::printf("%zu %d\n", statements.size(), lines.Count());
  return 0;
}
CPP
  cat >"$consumer/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(Consumer LANGUAGES CXX)
set(CMAKE_CXX_STANDARD 20)
find_package(Vornik $version EXACT REQUIRED)
add_executable(consumer main.cpp)
target_link_libraries(consumer PRIVATE Vornik::framework)
CMAKE
  if cmake -S "$consumer" -B "$consumer/build" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >"$consumer/log" 2>&1 &&
      cmake --build "$consumer/build" >>"$consumer/log" 2>&1; then
    [ "$("$consumer/build/consumer")" = "1 1" ] || fail "the find_package consumer on $prefix did not run"
  else
    fail "no find_package(Vornik) consumer on $prefix:"
    cat "$consumer/log" >&2
  fi
  local pc="$prefix/$libdir/pkgconfig" flags
  [ "$(PKG_CONFIG_PATH="$pc" pkg-config --modversion vornik)" = "$version" ] || fail "vornik.pc is not of version $version"
  flags=$(PKG_CONFIG_PATH="$pc" pkg-config --cflags --libs vornik) || fail "pkg-config vornik on $prefix"
  # shellcheck disable=SC2086
  if c++ -std=c++20 -o "$consumer/consumer-pc" "$consumer/main.cpp" $flags >"$consumer/pc.log" 2>&1; then
    [ "$("$consumer/consumer-pc")" = "1 1" ] || fail "the pkg-config consumer on $prefix did not run"
  else
    fail "no pkg-config consumer on $prefix:"
    cat "$consumer/pc.log" >&2
  fi
}

# ---- cmake --install into temporary prefixes, one per component ----
cmake --install "$build" --component program --prefix "$work/prefix" >"$work/install.log" ||
  { cat "$work/install.log" >&2; exit 1; }
check_tree "" "$work/prefix"
cmake --install "$build" --component dev --prefix "$work/dev" >"$work/install-dev.log" ||
  { cat "$work/install-dev.log" >&2; exit 1; }
check_dev "$work/dev" prefix

# ---- the example, built out of the tree on the installed framework ----
if cmake -S examples/contacts -B "$work/contacts" -G Ninja -DCMAKE_PREFIX_PATH="$work/dev" \
     -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$work/contacts.log" 2>&1 &&
    cmake --build "$work/contacts" >>"$work/contacts.log" 2>&1; then
  ctest --test-dir "$work/contacts" --output-on-failure >>"$work/contacts.log" 2>&1 ||
    { fail "the out-of-tree example's test failed:"; cat "$work/contacts.log" >&2; }
  grep -q "tests passed, 0 tests failed out of [1-9]" "$work/contacts.log" || fail "the out-of-tree example ran no test"
else
  fail "examples/contacts does not build against $work/dev:"
  cat "$work/contacts.log" >&2
fi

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

dev_deb="$work/package/vornik-dev_${version}_$(dpkg --print-architecture).deb"
if [ -f "$dev_deb" ]; then
  listed=$(dpkg-deb -c "$dev_deb" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./||' | LC_ALL=C sort)
  [ "$listed" = "$(printf '%s\n' "$expected_dev_files" | sed 's|^|usr/|')" ] || fail "vornik-dev package contents: $listed"
  depends=$(dpkg-deb -f "$dev_deb" Depends)
  names=$(sed 's/ *([^)]*)//g; s/, */\n/g' <<<"$depends")
  for dependency in qt6-base-dev libsqlite3-dev libpq-dev; do
    grep -qxF "$dependency" <<<"$names" || fail "vornik-dev does not depend on $dependency: $depends"
  done
  [ "$(dpkg-deb -f "$dev_deb" Section)" = libdevel ] || fail "vornik-dev is not in the section libdevel"
  dpkg-deb -x "$dev_deb" "$work/unpacked-dev"
  check_dev "$work/unpacked-dev/usr" package
else
  fail "cpack made no $dev_deb"
fi
made=$(cd "$work/package" && ls ./*.deb | sed 's|^\./||' | LC_ALL=C sort | tr '\n' ' ')
[ "$made" = "$(printf '%s\n' "$(basename "$deb")" "$(basename "$dev_deb")" | LC_ALL=C sort | tr '\n' ' ')" ] ||
  fail "cpack made other packages: $made"

if [ "$failures" -ne 0 ]; then
  echo "check-install: $failures check(s) failed" >&2
  exit 1
fi
echo "check-install: install and packages of vornik $version (vornik, vornik-dev) are as expected"
