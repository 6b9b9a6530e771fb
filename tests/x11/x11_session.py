#!/usr/bin/env python3
"""Runs a command on a display of its own: a new Xvfb on a free display
number with openbox as its window manager, both stopped when the command
ends. The command finds the display in DISPLAY (QT_QPA_PLATFORM=xcb).

    x11_session.py [--size WxH] -- command args...
"""
import argparse
import os
import signal
import subprocess
import sys
import time

from x11_support import stop


def wait_for_window_manager(env, deadline):
    while time.monotonic() < deadline:
        probe = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=env,
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        if probe.returncode == 0 and "window id" in probe.stdout:
            return True
        time.sleep(0.1)
    return False


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--size", default="2560x1600")
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    if not command:
        parser.error("no command")

    server = window_manager = None
    read_end, write_end = os.pipe()
    try:
        # -displayfd: the server takes the first free display number and
        # writes it to the pipe once it accepts connections.
        server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", args.size + "x24",
                                   "-nolisten", "tcp", "-noreset"],
                                  pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                  start_new_session=True)
        os.close(write_end)
        write_end = None
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read_end, 16)
            if not chunk:
                print("Xvfb did not start", file=sys.stderr)
                return 1
            number += chunk
        env = dict(os.environ)
        env["DISPLAY"] = ":" + number.decode().strip()
        env["QT_QPA_PLATFORM"] = "xcb"
        env.pop("WAYLAND_DISPLAY", None)
        window_manager = subprocess.Popen(["openbox", "--sm-disable"], env=env, stdout=subprocess.DEVNULL,
                                          stderr=subprocess.DEVNULL, start_new_session=True)
        if not wait_for_window_manager(env, time.monotonic() + 20):
            print("openbox did not start on " + env["DISPLAY"], file=sys.stderr)
            return 1
        print("display " + env["DISPLAY"] + " with openbox", flush=True)
        return subprocess.run(command, env=env).returncode
    finally:
        if write_end is not None:
            os.close(write_end)
        os.close(read_end)
        stop(window_manager)
        stop(server)


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    sys.exit(main())
