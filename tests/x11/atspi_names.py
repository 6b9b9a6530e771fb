#!/usr/bin/env python3
"""Reads the wizard through the accessibility bus (AT-SPI): every push
button, edit, check box and option button it shows has a name. Runs on the
display in DISPLAY (x11_session.py) inside a private session bus
(dbus-run-session), against the simulated adapter on loopback; the pages
are reached by keyboard.

    dbus-run-session -- x11_session.py -- atspi_names.py --wizard PATH --source DIR
"""
import argparse
import os
import subprocess
import sys
import time

import gi
gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

from x11_support import PASSWORD, TITLE, WizardSetup, key, type_text, windows_named  # noqa: E402

CONTROL_ROLES = {
    Atspi.Role.PUSH_BUTTON: "push button",
    Atspi.Role.TEXT: "edit",
    Atspi.Role.ENTRY: "edit",
    Atspi.Role.PASSWORD_TEXT: "edit",
    Atspi.Role.CHECK_BOX: "check box",
    Atspi.Role.RADIO_BUTTON: "option button",
}


def find_application(process_id, seconds=30):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        desktop = Atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(i)
            try:
                if app is not None and app.get_process_id() == process_id:
                    return app
            except Exception:
                pass
        time.sleep(0.2)
    return None


def start_accessible_wizard(setup):
    """Starts the wizard with Qt's accessibility on; returns its process and
    its application on the bus (None when it did not appear there)."""
    env = dict(os.environ)
    env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
    env["QT_ACCESSIBILITY"] = "1"
    wizard_process = setup.start_wizard(env)
    return wizard_process, find_application(wizard_process.pid)


def showing(node):
    try:
        return node.get_state_set().contains(Atspi.StateType.SHOWING)
    except Exception:
        return False


def controls(node, found):
    """(role, name) of every control that is on screen, below node."""
    try:
        count = node.get_child_count()
    except Exception:
        return found
    for i in range(count):
        child = node.get_child_at_index(i)
        if child is None or not showing(child):
            continue
        role = child.get_role()
        if role in CONTROL_ROLES:
            found.append((CONTROL_ROLES[role], child.get_name() or ""))
        controls(child, found)
    return found


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--wizard", required=True)
    parser.add_argument("--source", required=True)
    args = parser.parse_args()

    failures = []
    with WizardSetup(args.wizard, args.source, "rq880-atspi-") as setup:
        if not setup.address:
            print("FAILED: the simulated adapter did not start", file=sys.stderr)
            return 1
        wizard_process, app = start_accessible_wizard(setup)
        if app is None:
            print("FAILED: the wizard did not appear on the accessibility bus", file=sys.stderr)
            return 1
        time.sleep(1.0)

        def check(page, expected):
            # The bus hears of a page change a little after the screen.
            deadline = time.monotonic() + 15
            found = controls(app, [])
            while any(control not in found for control in expected) and time.monotonic() < deadline:
                time.sleep(0.3)
                found = controls(app, [])
            print("%s: %s" % (page, found))
            for role, name in found:
                if not name.strip():
                    failures.append("%s: a %s without a name" % (page, role))
            for control in expected:
                if control not in found:
                    failures.append("%s: no %s named %r" % (page, control[0], control[1]))

        buttons = [("push button", "< Back"), ("push button", "Next >"), ("push button", "Cancel")]
        check("intro", buttons)
        key("Return", pause=0.8)
        check("access", buttons + [("edit", "Name"), ("edit", "Password"), ("push button", "Verify Connection")])
        type_text(setup.address)
        key("Tab", pause=0.8)
        type_text(PASSWORD)
        key("Return", pause=0.8)  # verifies; the box says so
        deadline = time.monotonic() + 30
        while len(windows_named(TITLE)) < 2 and time.monotonic() < deadline:
            time.sleep(0.2)
        time.sleep(0.5)
        key("Return", pause=0.8)  # OK
        key("Return", pause=0.8)  # Next
        check("selection", buttons + [("option button", "Update "), ("option button", "Backup"),
                                      ("option button", "Restore "), ("edit", "Backup File"),
                                      ("edit", "Restore File")])
        key("Return", pause=0.8)  # Update
        check("update", buttons + [("check box", "Update Boot ROM"), ("check box", "Update Run-Time Firmware"),
                                   ("check box", "Backup "), ("edit", "Backup File"), ("push button", "Browse...")])
        key("Escape", pause=0.8)  # Cancel
        try:
            wizard_process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            failures.append("Escape did not cancel the wizard")

    for failure in failures:
        print("FAILED: " + failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
