# Sourced by scripts/run and scripts/test: installs the Debian packages the
# project needs (only those missing), then configures and builds into build/.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD="${RQ880_BUILD_DIR:-$ROOT/build}"

PACKAGES=(
  build-essential cmake pkg-config
  qt6-base-dev libcurl4-openssl-dev libzip-dev
  libgpgme-dev libssl-dev gnupg gpg-agent
  googletest libgtest-dev
  python3 python3-pyftpdlib
  xvfb xauth openbox fonts-dejavu-core imagemagick xdotool x11-utils
  at-spi2-core python3-pyatspi gir1.2-atspi-2.0 python3-gi dbus-x11
  lftp zip unzip
  ansible-core
  clang libclang-rt-dev
  libcrypt-dev libpam0g-dev libpam-modules libpam-pwdfile
  librsvg2-bin desktop-file-utils appstream dpkg-dev lintian util-linux man-db
)

# FTP servers that nobody here wrote, which the tests in tests/realservers run
# against. They all provide and conflict with ftp-server, so none of them is
# installed: their packages are unpacked into the build tree (no maintainer
# script runs, no service is enabled or started) and only the libraries they
# link are installed as packages. mod_vroot lets proftpd keep its user in the
# served folder without chroot, which a test run by an ordinary user cannot do.
REAL_SERVER_PACKAGES=(vsftpd proftpd-core proftpd-mod-vroot pure-ftpd)
REAL_SERVERS_DIR="$BUILD/real-servers"
REAL_SERVER_PROGRAMS=(usr/sbin/vsftpd usr/sbin/proftpd usr/sbin/pure-ftpd usr/bin/pure-pw)

rq880_as_root() {
  if [ "$(id -u)" -ne 0 ]; then
    sudo "$@"
  else
    "$@"
  fi
}

rq880_install_packages() {
  rq880_install_missing "${PACKAGES[@]}"
}

# Installs those of the given packages that are not installed yet.
rq880_install_missing() {
  local missing=()
  local pkg
  for pkg in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$pkg")
    fi
  done
  if [ ${#missing[@]} -eq 0 ]; then
    return 0
  fi
  echo "Installing Debian packages: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  rq880_as_root apt-get update -q
  rq880_as_root apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# Unpacks vsftpd, proftpd and pure-ftpd into $REAL_SERVERS_DIR (see above).
# Quick when they are there already: the stamp names the packages unpacked.
rq880_unpack_real_servers() {
  local stamp="$REAL_SERVERS_DIR/.packages"
  local program
  if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "${REAL_SERVER_PACKAGES[*]}" ]; then
    return 0
  fi
  echo "Unpacking FTP servers for the tests: ${REAL_SERVER_PACKAGES[*]}"
  local download="$REAL_SERVERS_DIR.download"
  rm -rf "$download"
  mkdir -p "$download"
  # apt hands downloads to its sandbox user, which cannot write into root's
  # build tree; root downloads them itself.
  local sandbox=()
  if [ "$(id -u)" -eq 0 ]; then
    sandbox=(-o APT::Sandbox::User=root)
  fi
  if ! (cd "$download" && apt-get download -q "${sandbox[@]}" "${REAL_SERVER_PACKAGES[@]}"); then
    # A machine whose package lists were never fetched knows no package.
    rq880_as_root apt-get update -q
    (cd "$download" && apt-get download -q "${sandbox[@]}" "${REAL_SERVER_PACKAGES[@]}")
  fi

  # The libraries they link (lib* among their dependencies, first choice of
  # each alternative), installed as packages.
  local libraries
  libraries="$(for deb in "$download"/*.deb; do dpkg-deb -f "$deb" Depends Pre-Depends; done \
    | sed 's/^[A-Za-z-]*: //' | tr ',' '\n' | sed 's/|.*//; s/(.*)//; s/[[:space:]]//g' \
    | grep '^lib' | sort -u)"
  # shellcheck disable=SC2086 # one package a word
  rq880_install_missing $libraries

  local unpacked="$REAL_SERVERS_DIR.new"
  rm -rf "$unpacked"
  mkdir -p "$unpacked"
  for deb in "$download"/*.deb; do
    dpkg-deb -x "$deb" "$unpacked"
  done
  rm -rf "$download"
  for program in "${REAL_SERVER_PROGRAMS[@]}"; do
    if [ ! -x "$unpacked/$program" ] || LC_ALL=C ldd "$unpacked/$program" | grep -q 'not found'; then
      echo "$program from ${REAL_SERVER_PACKAGES[*]} cannot run here:" >&2
      LC_ALL=C ldd "$unpacked/$program" >&2 || true
      return 1
    fi
  done
  rm -rf "$REAL_SERVERS_DIR"
  mv "$unpacked" "$REAL_SERVERS_DIR"
  echo "${REAL_SERVER_PACKAGES[*]}" >"$stamp"
}

rq880_build() {
  cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$BUILD" -j"${RQ880_JOBS:-2}"
}
