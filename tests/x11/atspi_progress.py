#!/usr/bin/env python3
"""Reads the progress window through the accessibility bus (AT-SPI), as a
screen reader does, while an update runs: during a listing, during a file
transfer and during the wait for the restarting adapter. Each read must be
answered while that step is still under way, and what it read must be the
step's own text and the bar's live value. During the boot ROM's upload the
wizard is moved, and the screen must show the page at its new place.

The adapter is hostile_ftp.py on loopback with slow listings and slow data
connections, so that each step lasts long enough to be read in; the update
is a backup followed by a boot ROM update, chosen on the update page.

    dbus-run-session -- x11_session.py -- atspi_progress.py --wizard PATH --source DIR
"""
import argparse
import os
import re
import subprocess
import sys
import time

import gi
gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

from atspi_names import start_accessible_wizard  # noqa: E402
from x11_support import PASSWORD, TITLE, WizardSetup, key, type_text, windows_named  # noqa: E402

# A read that takes longer than this is a wizard that does not answer. The
# goal for a read is far lower; bench_responsiveness measures it.
HANG_GUARD_S = 10.0

DOWNLOADING = "Downloading files from the adapter."
UPLOADING_BOOT_ROM = "Uploading the new Boot ROM file."
WAITING = re.compile(r"^Waiting for adapter to come back from reboot\. \((\d+) s\)$")


class Failure(Exception):
    pass


def wait_until(what, test, seconds=60):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = test()
        if value:
            return value
        time.sleep(0.05)
    raise Failure("waited in vain for " + what)


class CommandLog:
    """The commands the adapter received, as its command log has them."""

    def __init__(self, path):
        self.path = path

    def lines(self):
        if not os.path.exists(self.path):
            return []
        with open(self.path, encoding="utf-8", errors="replace") as log:
            return [line.rstrip("\n") for line in log if line.strip()]

    def last(self):
        lines = self.lines()
        if not lines:
            return 0, ""
        fields = lines[-1].split(None, 1)
        return len(lines), fields[1] if len(fields) > 1 else ""


def children(node):
    try:
        return [node.get_child_at_index(i) for i in range(node.get_child_count())]
    except Exception:
        return []


def descendants(node, role):
    found = []
    for child in children(node):
        if child is None:
            continue
        try:
            if child.get_role() == role:
                found.append(child)
        except Exception:
            continue
        found.extend(descendants(child, role))
    return found


class ProgressReader:
    """One read of the progress window: its text line and its bar's value,
    each asked of the wizard over the bus (nothing from the client's cache)."""

    def __init__(self, app):
        self.app = app
        self.latencies = []

    def read(self, caption="Update Progress"):
        started = time.monotonic()
        window = None
        for child in children(self.app):
            try:
                if child is not None and (child.get_name() or "").startswith(caption):
                    window = child
                    break
            except Exception:
                continue
        text = value = None
        if window is not None:
            labels = descendants(window, Atspi.Role.LABEL)
            bars = descendants(window, Atspi.Role.PROGRESS_BAR)
            if labels:
                text = labels[0].get_name()
            if bars:
                value = bars[0].get_value_iface().get_current_value()
        elapsed = time.monotonic() - started
        self.latencies.append(elapsed)
        if elapsed > HANG_GUARD_S:
            raise Failure("a read of the progress window took %.1f s" % elapsed)
        return text, value


def read_during(reader, log, what, is_step, check):
    """Waits for the adapter's last command to be the step's, reads the
    window, and holds the read to the step: no command came in meanwhile,
    so the step was still under way when the wizard answered."""
    count, command = wait_until(what, lambda: (lambda c: c if is_step(c[1]) else None)(log.last()), 120)
    text, value = reader.read()
    after = log.last()
    if after[0] != count:
        raise Failure("%s: the step was over before the read was answered (%r, then %r)" % (what, command, after[1]))
    check(text, value)
    print("during %s (%s): %r, bar at %s, read in %.3f s" % (what, command, text, value, reader.latencies[-1]))
    return text, value


def window_geometry(window_id):
    shell = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window_id], stdout=subprocess.PIPE,
                           text=True, check=True).stdout
    values = dict(line.split("=", 1) for line in shell.split() if "=" in line)
    return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])


def region_colours(work, x, y, width, height):
    """How many colours the screen shows in the rectangle, and its mean."""
    shot = os.path.join(work, "screen.png")
    subprocess.run(["import", "-window", "root", shot], check=True)
    out = subprocess.run(["convert", shot, "-crop", "%dx%d+%d+%d" % (width, height, x, y), "+repage",
                          "-format", "%k %[fx:mean]", "info:"], stdout=subprocess.PIPE, text=True,
                         check=True).stdout.split()
    return int(out[0]), float(out[1])


def check_moved_wizard_repainted(setup):
    """Moves the wizard away from under the progress window and looks at
    the part the progress window covered: only a wizard that repaints shows
    its page there (nothing else draws it; Xvfb keeps no contents of a
    covered window)."""
    sheets = [w for w in windows_named(TITLE)]
    progress = windows_named("Update Progress")
    if not sheets or not progress:
        raise Failure("no wizard or progress window to move")
    sheet = sheets[0]
    sx, sy, sw, sh = window_geometry(sheet)
    px, py, pw, ph = window_geometry(progress[0])
    # The covered part, relative to the wizard.
    left, top = max(px, sx) - sx, max(py, sy) - sy
    width = min(px + pw, sx + sw) - sx - left
    height = min(py + ph, sy + sh) - sy - top
    if width < 50 or height < 30:
        raise Failure("the progress window does not cover the wizard (%s, %s)" % ((sx, sy, sw, sh), (px, py, pw, ph)))
    # Down and to the right, clear of where the progress window stays.
    subprocess.run(["xdotool", "windowmove", sheet, str(px + pw + 40), str(py + ph + 40)], check=True)
    wait_until("the wizard at its new place", lambda: window_geometry(sheet)[:2] != (sx, sy), 10)
    time.sleep(1.0)
    nx, ny, _, _ = window_geometry(sheet)
    colours, mean = region_colours(setup.work, nx + left, ny + top, width, height)
    print("wizard moved from (%d, %d) to (%d, %d); the part that was covered shows %d colours, mean %.2f"
          % (sx, sy, nx, ny, colours, mean))
    # The page (disabled while the operation runs) in grey on its light
    # background with its texts and frames; an unpainted part stays black.
    if colours < 3 or mean < 0.3:
        raise Failure("the moved wizard was not repainted where the progress window had been")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--wizard", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--latencies", help="write each read's time in seconds, one a line (bench_responsiveness)")
    args = parser.parse_args()

    # Listings at 60 bytes a second (the root's takes several seconds), data
    # at 8 KiB a second (the firmware image and the boot ROM image take
    # about ten), the adapter back two seconds after its restart.
    slow = ["--listing-rate", "60", "--rate-kbps", "8", "--restart-seconds", "2"]
    with WizardSetup(args.wizard, args.source, "rq880-atspi-progress-", "hostile_ftp.py", slow) as setup:
        try:
            if not setup.address:
                raise Failure("the simulated adapter did not start")
            Atspi.set_timeout(int(HANG_GUARD_S * 1000), int(HANG_GUARD_S * 1000))
            wizard_process, app = start_accessible_wizard(setup)
            if app is None:
                raise Failure("the wizard did not appear on the accessibility bus")
            # Every read goes to the wizard: a cached answer proves nothing.
            app.set_cache_mask(Atspi.Cache.NONE)
            app.clear_cache()
            wait_until("the wizard", lambda: windows_named(TITLE), 30)
            time.sleep(1.0)

            key("Return", pause=1.5)  # Next: the access page
            type_text(setup.address)
            key("Tab")
            type_text(PASSWORD)
            key("Return", pause=0.8)  # verifies; the box says so
            wait_until("the verification's box", lambda: len(windows_named(TITLE)) >= 2, 60)
            time.sleep(0.5)
            key("Return", pause=0.8)  # OK
            wait_until("the box to go", lambda: len(windows_named(TITLE)) == 1, 30)
            key("Return", pause=1.5)  # Next: the selection page
            key("Return", pause=1.5)  # Update is offered and chosen: the update page

            # Backup first, then the boot ROM: ticked and typed through the
            # bus, as assistive tools operate a page.
            def control(role, name):
                # The pages not on screen have controls of the same names.
                for node in descendants(app, role):
                    if node.get_name() == name and node.get_state_set().contains(Atspi.StateType.SHOWING):
                        return node
                raise Failure("no %s named %r" % (role, name))

            backup = os.path.join(setup.work, "out", "before update.zip")
            os.makedirs(os.path.dirname(backup))
            for box in ("Backup ", "Update Boot ROM"):
                node = control(Atspi.Role.CHECK_BOX, box)
                Atspi.Action.do_action(node, 0)
                wait_until("the box %r ticked" % box,
                           lambda: node.get_state_set().contains(Atspi.StateType.CHECKED), 10)
            edit = control(Atspi.Role.TEXT, "Backup File")
            wait_until("the backup file's field", lambda: edit.get_state_set().contains(Atspi.StateType.ENABLED), 10)
            Atspi.EditableText.set_text_contents(edit, backup)
            time.sleep(0.5)
            key("Return", pause=0.8)  # Next: the question before the update
            wait_until("the question", lambda: len(windows_named(TITLE)) >= 2, 30)
            time.sleep(0.5)
            key("Return")  # Yes
            wait_until("the progress window", lambda: windows_named("Update Progress"), 30)

            log = CommandLog(setup.command_log)
            reader = ProgressReader(app)

            def listing(command):
                return command.split(" ")[0].upper() in ("LIST", "NLST", "MLSD")

            def downloading_check(text, value):
                if text != DOWNLOADING:
                    raise Failure("during the listing the window read %r" % text)
                if value is None:
                    raise Failure("no bar")

            _, listed_at = read_during(reader, log, "a listing", listing, downloading_check)

            def transfer_check(text, value):
                downloading_check(text, value)
                if value <= listed_at:
                    raise Failure("the bar stood at %s during the transfer, as during the listing" % value)

            read_during(reader, log, "the firmware image's download", lambda c: c == "RETR /QRB.o", transfer_check)

            def upload_check(text, value):
                if text != UPLOADING_BOOT_ROM:
                    raise Failure("during the boot ROM's upload the window read %r" % text)

            read_during(reader, log, "the boot ROM's upload", lambda c: c == "STOR /BURNROM", upload_check)
            check_moved_wizard_repainted(setup)

            # The wait counts down: two reads some seconds apart show two
            # counts, the second lower.
            def waiting():
                text, _ = reader.read()
                match = WAITING.match(text or "")
                return int(match.group(1)) if match else None

            first = wait_until("the restart wait", waiting, 120)
            time.sleep(3.0)
            second = wait_until("the restart wait, later", waiting, 10)
            print("during the restart wait: %d s, then %d s" % (first, second))
            if not second < first:
                raise Failure("the count stood still: %d s, then %d s" % (first, second))

            wait_until("the end of the update", lambda: not windows_named("Update Progress"), 120)
            time.sleep(1.0)
            key("Return")  # Finish
            try:
                code = wizard_process.wait(timeout=20)
            except subprocess.TimeoutExpired:
                raise Failure("Finish did not end the wizard")
            if code != 0:
                raise Failure("the wizard ended with %d" % code)
            if not os.path.exists(backup):
                raise Failure("no backup was written")
            print("%d reads of the progress window, the slowest in %.3f s"
                  % (len(reader.latencies), max(reader.latencies)))
            if args.latencies:
                with open(args.latencies, "w") as out:
                    out.writelines("%.6f\n" % seconds for seconds in reader.latencies)
            return 0
        except Failure as failure:
            print("FAILED: %s" % failure, file=sys.stderr)
            print(setup.logs(), file=sys.stderr)
            return 1


if __name__ == "__main__":
    sys.exit(main())
