#!/usr/bin/env bash
# Installs the build into a temporary prefix, makes that prefix read-only and,
# as an ordinary user (nobody, when the tests run as root), first has the
# installed command line verify the simulated adapter with no display at all,
# then drives the installed wizard under Xvfb with a window manager through a
# whole firmware update of that adapter, as a person at the keyboard would.
# The update package lies in the user's data folder; the working folders must
# be made in the user's runtime folder and nothing may be written into the
# prefix. A second run names the package with --package and has no runtime
# folder: the package is found and the working folder is made in a private
# folder under $TMPDIR.
#
# installed_run.sh BUILD_DIR SOURCE_DIR
set -euo pipefail

BUILD="$1"
SOURCE="$2"
PY=/usr/bin/python3

WORK="$(mktemp -d /tmp/rq880-installed-XXXXXX)"
chmod 755 "$WORK"
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${pids[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
  chmod -R u+w "$WORK" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
  echo "FAILED: $*" >&2
  if [ -n "${DISPLAY:-}" ]; then
    import -window root "$WORK/failure.png" 2>/dev/null && cp "$WORK/failure.png" "$BUILD/installed_run_failure.png" &&
      echo "screen at the failure: $BUILD/installed_run_failure.png" >&2
  fi
  for log in "$WORK"/*.log; do
    echo "--- $log" >&2
    tail -n 20 "$log" >&2
  done
  exit 1
}

# The ordinary user the installed program runs as.
RUN_AS=()
if [ "$(id -u)" -eq 0 ]; then
  RUN_AS=(setpriv --reuid=65534 --regid=65534 --clear-groups --)
fi
give_to_user() {
  if [ "$(id -u)" -eq 0 ]; then
    chown -R 65534:65534 "$@"
  fi
}

# --- install into the prefix, read-only from now on
PREFIX="$WORK/prefix"
cmake --install "$BUILD" --prefix "$PREFIX" >"$WORK/install.log"
WIZARD="$PREFIX/bin/rq880-wizard"
[ -x "$WIZARD" ] || fail "no $WIZARD after the install"
chmod -R a-w "$PREFIX"
touch "$WORK/installed.stamp"

# --- the user's folders: home, data folder with the package, runtime folder
USER_HOME="$WORK/home"
DATA="$USER_HOME/data"
RUNTIME="$WORK/runtime"
USER_TMP="$WORK/tmp"
mkdir -p "$DATA/rq880" "$RUNTIME" "$USER_TMP" "$WORK/elsewhere"
chmod 700 "$RUNTIME"
"$PY" "$SOURCE/tools/adapter-sim/make_sample.py" --adapter "$WORK/adapter" --package "$DATA/rq880/v1.10.zip"
# Newer than what the first run installs, so that the second run is offered
# an update too; its name is no v*.zip.
"$PY" "$SOURCE/tools/adapter-sim/make_sample.py" --package "$WORK/elsewhere/named-package.zip" --package-version 1.20
give_to_user "$USER_HOME" "$RUNTIME" "$USER_TMP"

# --- the simulated adapter: boot ROM already 1.10, run-time firmware 1.02
"$PY" "$SOURCE/tools/adapter-sim/adapter_sim.py" --root "$WORK/adapter" --port 0 --admin-password admin \
  --boot-version 1.10 --restart-seconds 0.5 --command-log "$WORK/adapter-commands.log" >"$WORK/adapter-sim.log" 2>&1 &
pids+=($!)
for _ in $(seq 1 100); do
  grep -q "listening on" "$WORK/adapter-sim.log" 2>/dev/null && break
  sleep 0.1
done
PORT="$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$WORK/adapter-sim.log")"
[ -n "$PORT" ] || fail "the simulated adapter did not start"

# --- the installed command line, with no display: its help, and a verification
CLI_TMP="$WORK/cli-tmp"
mkdir -p "$CLI_TMP"
give_to_user "$CLI_TMP"
run_cli() {
  "${RUN_AS[@]}" env -i HOME="$USER_HOME" PATH=/usr/bin:/bin LANG=C.UTF-8 TMPDIR="$CLI_TMP" RQ880_PASSWORD=admin \
    "$PREFIX/bin/rq880" "$@"
}
run_cli --help >"$WORK/cli-help.log" 2>&1 || fail "the installed rq880 --help failed"
grep -q '^Usage:' "$WORK/cli-help.log" || fail "the installed rq880 --help printed no usage"
run_cli verify --adapter "127.0.0.1:$PORT" >"$WORK/cli-verify.log" 2>&1 || fail "the installed rq880 could not verify"
grep -q 'Firmware Version: 1.02' "$WORK/cli-verify.log" || fail "the installed rq880 read no firmware version"
echo "installed rq880 without a display as $("${RUN_AS[@]}" id -un): done"

# --- a display of our own (a free number, chosen by Xvfb) and a window manager
exec 3>"$WORK/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >"$WORK/xvfb.log" 2>&1 &
pids+=($!)
exec 3>&-
for _ in $(seq 1 100); do
  [ -s "$WORK/display" ] && break
  sleep 0.1
done
[ -s "$WORK/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(head -n1 "$WORK/display")"
openbox >"$WORK/openbox.log" 2>&1 &
pids+=($!)
sleep 1

# Starts the installed wizard as the user with a clean environment; extra
# environment and arguments follow. Sets WIZARD_PID.
start_wizard() {
  local environment=() arg
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do
    environment+=("$1")
    shift
  done
  shift
  "${RUN_AS[@]}" env -i DISPLAY="$DISPLAY" HOME="$USER_HOME" PATH=/usr/bin:/bin LANG=C.UTF-8 \
    XDG_DATA_HOME="$DATA" "${environment[@]}" "$WIZARD" "$@" >"$WORK/wizard.log" 2>&1 &
  WIZARD_PID=$!
  pids+=("$WIZARD_PID")
}

# The titles of the wizard's visible windows, one a line.
window_titles() {
  local window
  for window in $(xdotool search --onlyvisible --pid "$WIZARD_PID" 2>/dev/null); do
    xdotool getwindowname "$window" 2>/dev/null || true
  done
}

# Waits (at most `seconds`) until the wizard shows `count` windows other than
# its progress windows.
wait_for_windows() {
  local count="$1" seconds="${2:-30}" i
  for i in $(seq 1 $((seconds * 10))); do
    if [ "$(window_titles | grep -cv -e '^Verifying the Connection' -e '^Update Progress' -e '\[[0-9]*%\]$' ||
      true)" -eq "$count" ]; then
      return 0
    fi
    kill -0 "$WIZARD_PID" 2>/dev/null || fail "the wizard ended early"
    sleep 0.1
  done
  fail "the wizard did not show $count window(s) in ${seconds}s; it shows: $(window_titles | tr '\n' '|')"
}

# Keys go to the window that has the focus, as a person's would.
keys() {
  xdotool key --clearmodifiers --delay 50 "$@"
  sleep 0.5
}

# Waits (at most 30 s) until the glob names a folder.
wait_for_folder() {
  local pattern="$1" path
  for _ in $(seq 1 300); do
    for path in $pattern; do
      [ -d "$path" ] && return 0
    done
    sleep 0.1
  done
  return 1
}

wait_for_exit() {
  local i
  for i in $(seq 1 200); do
    kill -0 "$WIZARD_PID" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$WIZARD_PID" 2>/dev/null && fail "the wizard did not end"
  wait "$WIZARD_PID" || fail "the wizard ended with status $?"
}

# Welcome page, then the adapter page: name, password, Verify Connection, and
# the box that says the verification succeeded.
verify_adapter() {
  wait_for_windows 1
  local window
  window="$(xdotool search --onlyvisible --pid "$WIZARD_PID" | head -n1)"
  xdotool windowactivate --sync "$window"
  sleep 0.5
  keys Return                          # Next >
  xdotool type --delay 20 "127.0.0.1:$PORT"
  keys Tab
  xdotool type --delay 20 admin
  keys Tab space                       # Verify Connection
  wait_for_windows 2                   # "Successfully verified ..."
  keys Return
  wait_for_windows 1
  keys alt+n                           # Next >: looks for the package and unpacks it
  sleep 1.5
  # Without a package a box would say so (a second window).
  wait_for_windows 1
}

# --- a whole update, the package in the user's data folder
start_wizard XDG_RUNTIME_DIR="$RUNTIME" --
verify_adapter
keys alt+n                             # the operation page: Update is chosen
# The update page holds the unpacked package in a working folder.
wait_for_folder "$RUNTIME/rq880/\$T\$0" || fail "the unpacked package is not in $RUNTIME/rq880"
[ "$(stat -c %a "$RUNTIME/rq880")" = 700 ] || fail "$RUNTIME/rq880 is not private"
keys Tab space                         # the update page: tick Update Run-Time Firmware
keys alt+n
wait_for_windows 2                     # the last warning
keys alt+y
# The update: uploads, restart, the wait for the adapter, the versions read
# back; then the final page, alone.
for _ in $(seq 1 1200); do
  window_titles | grep -q '^Update Progress' && break
  sleep 0.1
done
for _ in $(seq 1 1200); do
  window_titles | grep -q '^Update Progress' || break
  sleep 0.1
done
wait_for_windows 1 60
keys Return                            # Finish
wait_for_exit

grep -q '^1.10' "$WORK/adapter/version.txt" || fail "the adapter's firmware was not updated"
grep -q 'STOR .*QRB.o' "$WORK/adapter-commands.log" || fail "QRB.o was not uploaded"
grep -q 'site reboot' "$WORK/adapter-commands.log" || fail "the adapter was not restarted"
# Only the adapters' lock files stay (unlocked): removing a lock file races
# with the next run that opens it.
left="$(ls -A "$RUNTIME/rq880" | grep -v '^locks$' || true)"
[ -z "$left" ] || fail "working folders left behind: $left"
[ -z "$(find "$RUNTIME/rq880/locks" -type f ! -name '*.lock')" ] || fail "not a lock in the locks folder: $(ls -A "$RUNTIME/rq880/locks")"
[ -z "$(find "$PREFIX" -newer "$WORK/installed.stamp")" ] || fail "something changed in the prefix"
[ -z "$(find "$PREFIX" -name '$T$*')" ] || fail "working folders in the prefix"
echo "whole update by the installed wizard as $( "${RUN_AS[@]}" id -un): done"

# --- the package named on the command line, no runtime folder: the working
# folder goes into a new private folder under $TMPDIR
rm -f "$DATA/rq880/v1.10.zip"
start_wizard TMPDIR="$USER_TMP" -- --package "$WORK/elsewhere/named-package.zip"
verify_adapter
keys alt+n                             # the update page, with the named package unpacked
wait_for_folder "$USER_TMP/rq880-*/\$T\$0" || fail "no working folder in a private folder under TMPDIR"
private="$(find "$USER_TMP" -mindepth 1 -maxdepth 1 -name 'rq880-*')"
[ -n "$private" ] && [ -d "$private/\$T\$0" ] || fail "no working folder in a private folder under TMPDIR"
[ "$(stat -c %a "$private")" = 700 ] || fail "$private is not private: $(stat -c %a "$private")"
keys Escape                            # Cancel
wait_for_exit
# (Qt makes a runtime-<user> folder of its own there.)
[ -z "$(find "$USER_TMP" -name 'rq880-*' -o -name '$T$*')" ] || fail "left behind under TMPDIR: $(find "$USER_TMP")"
echo "named package with a private folder under TMPDIR: done"

# --- a named package that is not there: a message and status 2, no window
status=0
"${RUN_AS[@]}" env -i HOME="$USER_HOME" PATH=/usr/bin:/bin QT_QPA_PLATFORM=offscreen \
  "$WIZARD" --package "$WORK/elsewhere/missing.zip" >"$WORK/missing.log" 2>&1 || status=$?
[ "$status" -eq 2 ] || fail "--package with a missing file ended with $status"
grep -q 'missing.zip' "$WORK/missing.log" || fail "no message names the missing package"
echo "missing named package: done"
