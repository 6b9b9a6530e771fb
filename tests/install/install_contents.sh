#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what the install
# manifest lists: the expected files, nothing outside the places a desktop
# program installs into, a manual page for every program, the desktop entry
# naming an installed program and icon, the icon at each size it claims, and
# the metadata naming the desktop entry.
#
# install_contents.sh BUILD_DIR SOURCE_DIR
set -euo pipefail

BUILD="$1"
SOURCE="$2"
WORK="$(mktemp -d /tmp/rq880-install-XXXXXX)"
trap 'rm -rf "$WORK"' EXIT
PREFIX="$WORK/prefix"
failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

rm -f "$BUILD/install_manifest.txt"
cmake --install "$BUILD" --prefix "$PREFIX" >"$WORK/install.log"
[ -f "$BUILD/install_manifest.txt" ] || { echo "FAILED: no install manifest" >&2; exit 1; }
sed "s|^$PREFIX/||" "$BUILD/install_manifest.txt" | sort >"$WORK/manifest"

sizes=(16 22 24 32 48 64 128 256)
expected=(
  bin/rq880
  share/man/man1/rq880.1.gz
  share/doc/rq880/copyright
  share/doc/rq880/changelog.gz
  bin/rq880-wizard
  share/applications/rq880-wizard.desktop
  share/icons/hicolor/scalable/apps/rq880-wizard.svg
  share/metainfo/io.github.rq880.wizard.metainfo.xml
  share/man/man1/rq880-wizard.1.gz
  share/doc/rq880-wizard/copyright
  share/doc/rq880-wizard/changelog.gz
)
for size in "${sizes[@]}"; do
  expected+=("share/icons/hicolor/${size}x${size}/apps/rq880-wizard.png")
done
for file in "${expected[@]}"; do
  grep -qxF "$file" "$WORK/manifest" || fail "the manifest lacks $file"
done

while read -r file; do
  [ -e "$PREFIX/$file" ] || fail "$file is listed but was not installed"
  case "$file" in
    bin/* | share/applications/*.desktop | share/icons/hicolor/*/apps/* | share/metainfo/*.metainfo.xml | \
      share/man/man[1-8]/*.[1-8] | share/man/man[1-8]/*.[1-8].gz | share/doc/rq880/* | share/doc/rq880-wizard/*) ;;
    *) fail "$file is installed where a desktop program has no business" ;;
  esac
done <"$WORK/manifest"

# Every program has its manual page.
for program in "$PREFIX"/bin/*; do
  name="$(basename "$program")"
  [ -x "$program" ] || fail "bin/$name cannot be run"
  [ -f "$PREFIX/share/man/man1/$name.1.gz" ] || fail "bin/$name has no compressed manual page"
done
for page in "$PREFIX"/share/man/man1/*.gz; do
  gzip -t "$page" || fail "$page is not a gzip file"
done

desktop="$PREFIX/share/applications/rq880-wizard.desktop"
desktop-file-validate "$desktop" || fail "the installed desktop entry does not validate"
exec_line="$(sed -n 's/^Exec=//p' "$desktop")"
[ -x "$PREFIX/bin/${exec_line%% *}" ] || fail "Exec=$exec_line names no installed program"
icon="$(sed -n 's/^Icon=//p' "$desktop")"
for size in "${sizes[@]}"; do
  png="$PREFIX/share/icons/hicolor/${size}x${size}/apps/$icon.png"
  [ "$(identify -format '%wx%h' "$png" 2>/dev/null)" = "${size}x${size}" ] || fail "$png is not ${size}x${size}"
done
[ -f "$PREFIX/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "no scalable icon $icon"

metainfo="$PREFIX/share/metainfo/io.github.rq880.wizard.metainfo.xml"
grep -q '<launchable type="desktop-id">rq880-wizard.desktop</launchable>' "$metainfo" ||
  fail "the metadata does not name the desktop entry"
grep -q '<binary>rq880-wizard</binary>' "$metainfo" || fail "the metadata does not name the program"

[ "$failures" -eq 0 ] || exit 1
echo "installed $(wc -l <"$WORK/manifest") files as expected"
