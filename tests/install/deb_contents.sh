#!/usr/bin/env bash
# Makes the two Debian packages from the build with CPack (the same install
# rules as `cmake --install`) and checks each one's control fields and
# contents: every file under /usr, the programs and their data there, and the
# dependencies declared (the libraries the programs link, found by
# dpkg-shlibdeps, and libcurl, which is opened at run time). rq880, the
# command line, must need no display: no Qt, X11 or GL library among its
# dependencies or what its program links. Then the command line is run from
# the unpacked package: --help, its man page, and an update package read
# and its signature checked (GnuPG's program at hand, as the package's
# dependencies bring it);
# and apt is asked whether it could install both.
#
# deb_contents.sh BUILD_DIR SOURCE_DIR
set -euo pipefail

BUILD="$1"
SOURCE="$2"
WORK="$(mktemp -d /tmp/rq880-deb-XXXXXX)"
trap 'rm -rf "$WORK"' EXIT
failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}
DISPLAY_LIBRARIES='qt|x11|xcb|libgl|egl|glx|opengl|wayland|libxkb|fontconfig|freetype|dbus'

(cd "$BUILD" && cpack -G DEB -B "$WORK" >"$WORK/cpack.log" 2>&1) || { cat "$WORK/cpack.log" >&2; exit 1; }
[ "$(ls "$WORK"/*.deb | wc -l)" -eq 2 ] || fail "CPack made $(ls "$WORK"/*.deb | wc -l) packages, not two"

# package NAME: checks what every package must be; sets deb, contents and
# depends for the checks of its own.
package() {
  local name="$1"
  deb="$(ls "$WORK/${name}"_*.deb 2>/dev/null || true)"
  if [ -z "$deb" ]; then
    fail "no package $name"
    return 1
  fi
  contents="$WORK/$name.contents"
  dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' | grep -v '/$' | sort >"$contents"
  [ "$(dpkg-deb -f "$deb" Package)" = "$name" ] || fail "$deb is not named $name"
  depends="$(dpkg-deb -f "$deb" Depends)"
  echo "$name Depends: $depends"
  dpkg-deb -f "$deb" Description | grep -q '^ ;' && fail "$name: the description is broken up by list separators"
  grep '/share/man/man[1-8]/.*\.[1-8]$' "$contents" | sed "s/^/$name, uncompressed: /" >&2 &&
    fail "$name: manual pages not compressed"
  local program
  for program in $(grep '^/usr/bin/.' "$contents"); do
    grep -qxF "/usr/share/man/man1/$(basename "$program").1.gz" "$contents" || fail "$name: $program has no manual page"
  done
  grep -v '^/usr/' "$contents" | sed "s/^/$name, outside \/usr: /" >&2 && fail "$name: files outside /usr"
  for file in "/usr/share/doc/$name/copyright" "/usr/share/doc/$name/changelog.gz"; do
    grep -qxF "$file" "$contents" || fail "$name lacks $file"
  done
  # The trusted keys' folder, empty: keys come from a vendor's package or
  # the administrator, never with ours.
  dpkg-deb -c "$deb" | awk '{print $1, $6}' | grep -qx 'drwxr-xr-x ./usr/share/rq880/keys/' ||
    fail "$name lacks the folder /usr/share/rq880/keys/ (mode 755)"
  grep '^/usr/share/rq880/keys/.' "$contents" | sed "s/^/$name, a key: /" >&2 && fail "$name ships a key"
  mkdir -p "$WORK/$name.root"
  dpkg-deb -x "$deb" "$WORK/$name.root"
  for program in $(grep '^/usr/bin/.' "$contents"); do
    readelf -S "$WORK/$name.root$program" | grep -q '\.symtab' && fail "$name: $program is not stripped"
  done
  return 0
}

# --- rq880: the command line alone, for hosts without a display
if package rq880; then
  expected="$(printf '%s\n' /usr/bin/rq880 /usr/share/doc/rq880/changelog.gz /usr/share/doc/rq880/copyright \
    /usr/share/man/man1/rq880.1.gz)"
  [ "$(cat "$contents")" = "$expected" ] || fail "rq880 holds: $(tr '\n' ' ' <"$contents")"
  for library in libc6 libzip4 libcurl4; do
    grep -q "\\b$library\\b" <<<"$depends" || fail "rq880: Depends lacks $library"
  done
  grep -Eiq "$DISPLAY_LIBRARIES" <<<"$depends" && fail "rq880 depends on a display library: $depends"
  grep -q "rq880-wizard (<< " <<<"$(dpkg-deb -f "$deb" Breaks)" ||
    fail "rq880 does not break the rq880-wizard that held /usr/bin/rq880"
  grep -q "rq880-wizard (<< " <<<"$(dpkg-deb -f "$deb" Replaces)" ||
    fail "rq880 does not replace the rq880-wizard that held /usr/bin/rq880"

  root="$WORK/rq880.root"
  linked="$(LC_ALL=C ldd "$root/usr/bin/rq880")"
  grep -Ei "$DISPLAY_LIBRARIES" <<<"$linked" | sed 's/^/rq880 links: /' >&2 && fail "the packaged rq880 links a display library"
  grep -q 'not found' <<<"$linked" && fail "the packaged rq880 misses a library: $linked"

  # The packaged program runs as installed, with no display at hand.
  status=0
  env -i PATH=/usr/bin:/bin HOME="$WORK" "$root/usr/bin/rq880" --help >"$WORK/help.txt" 2>&1 || status=$?
  [ "$status" -eq 0 ] || fail "the packaged rq880 --help ended with $status: $(cat "$WORK/help.txt")"
  grep -q '^Usage:' "$WORK/help.txt" || fail "the packaged rq880 --help printed no usage"
  cmp -s "$WORK/help.txt" <("$BUILD/cli/rq880" --help) || fail "the packaged rq880 --help is not the build's"
  zcat "$root/usr/share/man/man1/rq880.1.gz" | cmp -s - "$BUILD/cli/rq880.1" ||
    fail "the packaged man page is not the one written from the option table"
  page="$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$root/usr/share/man/man1/rq880.1.gz" 2>&1)"
  grep -q -- '--package' <<<"$page" || fail "the packaged man page does not read as one"
  /usr/bin/python3 "$SOURCE/tools/adapter-sim/make_sample.py" --package "$WORK/v1.10.zip" >/dev/null
  versions="$(env -i PATH=/usr/bin:/bin HOME="$WORK" "$root/usr/bin/rq880" versions --package "$WORK/v1.10.zip" 2>&1)" ||
    fail "the packaged rq880 could not read an update package: $versions"
  grep -q '1\.10' <<<"$versions" || fail "the packaged rq880 read other versions: $versions"
  grep -q '^Signature: Not signed' <<<"$versions" || fail "the packaged rq880 did not check the signature: $versions"
fi

# --- rq880-wizard: the wizard and what the desktop shows of it
if package rq880-wizard; then
  for file in /usr/bin/rq880-wizard /usr/share/applications/rq880-wizard.desktop \
    /usr/share/icons/hicolor/48x48/apps/rq880-wizard.png /usr/share/icons/hicolor/scalable/apps/rq880-wizard.svg \
    /usr/share/metainfo/io.github.rq880.wizard.metainfo.xml /usr/share/man/man1/rq880-wizard.1.gz; do
    grep -qxF "$file" "$contents" || fail "rq880-wizard lacks $file"
  done
  grep -qE '^/usr/(bin/rq880|share/man/man1/rq880\.1\.gz)$' "$contents" &&
    fail "rq880-wizard holds the command line's files, which are rq880's"
  for library in libc6 libqt6widgets6 libqt6core6 libzip4 libcurl4; do
    grep -q "\\b$library\\b" <<<"$depends" || fail "rq880-wizard: Depends lacks $library"
  done
fi

# Both install as the README says (apt-get install ./build-package/*.deb),
# here simulated: apt resolves what each declares.
simulated="$(cd "$WORK" && LC_ALL=C apt-get install -s -q --no-install-recommends ./rq880_*.deb ./rq880-wizard_*.deb 2>&1)" ||
  fail "apt-get cannot install the two packages: $simulated"
for name in rq880 rq880-wizard; do
  grep -q "^Inst $name " <<<"$simulated" || fail "apt-get would not install $name: $simulated"
done

[ "$failures" -eq 0 ] || exit 1
for deb in "$WORK"/*.deb; do
  echo "$(basename "$deb"): $(dpkg-deb -c "$deb" | wc -l) entries as expected"
done
