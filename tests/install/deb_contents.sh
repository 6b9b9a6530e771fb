#!/usr/bin/env bash
# Makes the Debian package from the build with CPack (the same install rules
# as `cmake --install`) and checks its control fields and contents: every file
# under /usr, the programs and their data there, and the dependencies declared
# (the libraries the programs link, found by dpkg-shlibdeps, and libcurl,
# which is opened at run time).
#
# deb_contents.sh BUILD_DIR
set -euo pipefail

BUILD="$1"
WORK="$(mktemp -d /tmp/rq880-deb-XXXXXX)"
trap 'rm -rf "$WORK"' EXIT
failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

(cd "$BUILD" && cpack -G DEB -B "$WORK" >"$WORK/cpack.log" 2>&1) || { cat "$WORK/cpack.log" >&2; exit 1; }
deb="$(ls "$WORK"/*.deb)"
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$WORK/contents"

[ "$(dpkg-deb -f "$deb" Package)" = rq880-wizard ] || fail "the package is not named rq880-wizard"
depends="$(dpkg-deb -f "$deb" Depends)"
echo "Depends: $depends"
dpkg-deb -f "$deb" Description | grep -q '^ ;' && fail "the description is broken up by list separators"
for library in libc6 libqt6widgets6 libqt6core6 libzip4 libcurl4; do
  grep -q "\\b$library\\b" <<<"$depends" || fail "Depends lacks $library"
done

for file in /usr/bin/rq880-wizard /usr/share/applications/rq880-wizard.desktop \
  /usr/share/icons/hicolor/48x48/apps/rq880-wizard.png /usr/share/icons/hicolor/scalable/apps/rq880-wizard.svg \
  /usr/share/metainfo/io.github.rq880.wizard.metainfo.xml /usr/share/man/man1/rq880-wizard.1.gz \
  /usr/share/doc/rq880-wizard/copyright; do
  grep -qxF "$file" "$WORK/contents" || fail "the package lacks $file"
done
grep '/share/man/man[1-8]/.*\.[1-8]$' "$WORK/contents" | sed 's/^/uncompressed: /' >&2 &&
  fail "manual pages not compressed"
# Every program comes with its manual page.
for program in $(grep '^/usr/bin/.' "$WORK/contents"); do
  grep -qxF "/usr/share/man/man1/$(basename "$program").1.gz" "$WORK/contents" || fail "$program has no manual page"
done
grep -v '^/usr\(/\|$\)' "$WORK/contents" | grep -v '^/$' | sed 's/^/outside \/usr: /' >&2 && fail "files outside /usr"

# The program in the package is stripped.
mkdir "$WORK/unpacked"
dpkg-deb -x "$deb" "$WORK/unpacked"
readelf -S "$WORK/unpacked/usr/bin/rq880-wizard" | grep -q '\.symtab' && fail "the program is not stripped"

[ "$failures" -eq 0 ] || exit 1
echo "$(basename "$deb"): $(wc -l <"$WORK/contents") entries as expected"
