#!/usr/bin/env python3
"""Drives the wizard by keyboard alone (xdotool) on the display in DISPLAY
(see x11_session.py): a verification, a look at the update page, and a
backup, against the simulated adapter on loopback. With --screenshots the
screen is saved at each step (scripts/screenshots puts them into
docs/screenshots/200).

    keyboard_run.py --wizard PATH --source DIR [--screenshots DIR]
"""
import argparse
import os
import subprocess
import sys
import time
import zipfile

from x11_support import PASSWORD, TITLE, WizardSetup, key, type_text, windows_named


class Failure(Exception):
    pass


def wait_until(what, test, seconds=30):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if test():
            time.sleep(0.5)  # drawn, and the focus settled
            return
        time.sleep(0.1)
    raise Failure("waited in vain for " + what)


def settle(what):
    """A page that shows no window of its own to wait for: time enough for
    it to come up even on a busy machine (keys typed meanwhile would queue,
    but one meant for the page could meet a passing progress window)."""
    del what
    time.sleep(2)


class Run:
    def __init__(self, args, setup):
        self.args = args
        self.setup = setup
        self.shots = 0

    def shot(self, name):
        if not self.args.screenshots:
            return
        os.makedirs(self.args.screenshots, exist_ok=True)
        self.shots += 1
        raw = os.path.join(self.setup.work, "screen.png")
        subprocess.run(["import", "-window", "root", raw], check=True)
        # The root window is black around the windows: cut it away.
        target = os.path.join(self.args.screenshots, "%02d-%s.png" % (self.shots, name))
        subprocess.run(["convert", raw, "-trim", "+repage", target], check=True)

    def main(self):
        if not self.setup.address:
            raise Failure("the simulated adapter did not start")
        env = dict(os.environ)
        if self.args.scale:
            env["QT_SCALE_FACTOR"] = self.args.scale
        wizard_process = self.setup.start_wizard(env)
        wait_until("the wizard", lambda: windows_named(TITLE))
        self.shot("intro")

        key("Return")  # Next
        settle("the access page")
        type_text(self.setup.address)  # the focus starts in the name field
        key("Tab")
        type_text(PASSWORD)
        self.shot("access")
        key("Return")  # verifies
        wait_until("the box over the progress window",
                   lambda: windows_named("Verifying the Connection") and len(windows_named(TITLE)) >= 2)
        self.shot("verified")
        key("Return")  # OK
        wait_until("the box to go", lambda: len(windows_named(TITLE)) == 1 and not windows_named("Verifying the Connection"))

        key("Return")  # Next: the update package's versions are read
        settle("the selection page")
        self.shot("selection")
        key("Return")  # Update is offered and chosen: Next
        settle("the update page")
        self.shot("update")
        key("alt+b")  # Back
        settle("the selection page again")

        # The focus is on the chosen option; Down chooses Backup, Tab goes
        # on to its file field.
        backup = os.path.join(self.setup.work, "out", "adapter backup.zip")
        os.makedirs(os.path.dirname(backup))
        key("Down")
        key("Tab")
        type_text(backup)
        self.shot("backup-chosen")
        key("Return")  # Next: the backup runs
        wait_until("the backup", lambda: os.path.exists(backup) and not windows_named("Backup Progress"), 60)
        self.shot("final")
        key("Return")  # Finish
        try:
            code = wizard_process.wait(timeout=20)
        except subprocess.TimeoutExpired:
            raise Failure("Finish did not end the wizard")
        if code != 0:
            raise Failure("the wizard ended with %d" % code)

        with zipfile.ZipFile(backup) as archive:
            names = archive.namelist()
        for name in ("QRB.o", "setup", "startup", "version.txt"):
            if not any(entry.split("/")[-1] == name for entry in names):
                raise Failure("%s is missing from the backup: %s" % (name, names))
        print("driven by keyboard alone: verification, update page, backup of %d entries" % len(names))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--wizard", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--screenshots")
    parser.add_argument("--scale", help="QT_SCALE_FACTOR for the wizard")
    args = parser.parse_args()
    with WizardSetup(args.wizard, args.source, "rq880-keyboard-") as setup:
        try:
            Run(args, setup).main()
            return 0
        except Failure as failure:
            print("FAILED: %s" % failure, file=sys.stderr)
            print(setup.logs(), file=sys.stderr)
            return 1


if __name__ == "__main__":
    sys.exit(main())
