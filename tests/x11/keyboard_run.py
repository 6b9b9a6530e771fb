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
import shutil
import subprocess
import sys
import tempfile
import time
import zipfile

TITLE = "Marwellco RQ880 GPIB-LAN Adapter Update Wizard"
PASSWORD = "admin"


class Failure(Exception):
    pass


def windows(name):
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", name],
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    return found.stdout.split()


def wait_until(what, test, seconds=30):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if test():
            time.sleep(0.5)  # drawn, and the focus settled
            return
        time.sleep(0.1)
    raise Failure("waited in vain for " + what)


def key(*keys):
    subprocess.run(["xdotool", "key", "--delay", "80"] + list(keys), check=True)
    time.sleep(0.4)


def type_text(text):
    subprocess.run(["xdotool", "type", "--delay", "30", text], check=True)
    time.sleep(0.3)


class Run:
    def __init__(self, args, work):
        self.args = args
        self.work = work
        self.processes = []
        self.shots = 0

    def shot(self, name):
        if not self.args.screenshots:
            return
        os.makedirs(self.args.screenshots, exist_ok=True)
        self.shots += 1
        raw = os.path.join(self.work, "screen.png")
        subprocess.run(["import", "-window", "root", raw], check=True)
        # The root window is black around the windows: cut it away.
        target = os.path.join(self.args.screenshots, "%02d-%s.png" % (self.shots, name))
        subprocess.run(["convert", raw, "-trim", "+repage", target], check=True)

    def start(self, command, log, env=None):
        process = subprocess.Popen(command, stdout=open(log, "w"), stderr=subprocess.STDOUT, env=env)
        self.processes.append(process)
        return process

    def stop_all(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()

    def main(self):
        source = self.args.source
        program = os.path.join(self.work, "program")
        adapter_root = os.path.join(self.work, "adapter")
        os.makedirs(program)
        wizard = os.path.join(program, os.path.basename(self.args.wizard))
        shutil.copy2(self.args.wizard, wizard)
        subprocess.run([sys.executable, os.path.join(source, "tools/adapter-sim/make_sample.py"),
                        "--adapter", adapter_root, "--package", os.path.join(program, "v1.10.zip")], check=True)

        sim_log = os.path.join(self.work, "adapter-sim.log")
        self.start([sys.executable, os.path.join(source, "tools/adapter-sim/adapter_sim.py"), "--root", adapter_root,
                    "--port", "0", "--admin-password", PASSWORD, "--boot-version", "1.02"], sim_log)
        address = []

        def listening():
            with open(sim_log) as log:
                for line in log:
                    if line.startswith("listening on "):
                        address.append(line.split()[-1])
                        return True
            return False
        wait_until("the simulated adapter", listening)

        env = dict(os.environ)
        if self.args.scale:
            env["QT_SCALE_FACTOR"] = self.args.scale
        wizard_process = self.start([wizard], os.path.join(self.work, "wizard.log"), env)
        wait_until("the wizard", lambda: windows(TITLE))
        self.shot("intro")

        key("Return")  # Next
        wait_until("the access page", lambda: True, 1)
        type_text(address[0])  # the focus starts in the name field
        key("Tab")
        type_text(PASSWORD)
        self.shot("access")
        key("Return")  # verifies
        wait_until("the box over the progress window",
                   lambda: windows("Verifying the Connection") and len(windows(TITLE)) >= 2)
        self.shot("verified")
        key("Return")  # OK
        wait_until("the box to go", lambda: len(windows(TITLE)) == 1 and not windows("Verifying the Connection"))

        key("Return")  # Next: the update package's versions are read
        wait_until("the selection page", lambda: True, 1)
        self.shot("selection")
        key("Return")  # Update is offered and chosen: Next
        wait_until("the update page", lambda: True, 1)
        self.shot("update")
        key("alt+b")  # Back
        wait_until("the selection page again", lambda: True, 1)

        # The focus is on the chosen option; Down chooses Backup, Tab goes
        # on to its file field.
        backup = os.path.join(self.work, "out", "adapter backup.zip")
        os.makedirs(os.path.dirname(backup))
        key("Down")
        key("Tab")
        type_text(backup)
        self.shot("backup-chosen")
        key("Return")  # Next: the backup runs
        wait_until("the backup", lambda: os.path.exists(backup) and not windows("Backup Progress"), 60)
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
    work = tempfile.mkdtemp(prefix="rq880-keyboard-")
    run = Run(args, work)
    try:
        run.main()
        return 0
    except Failure as failure:
        print("FAILED: %s" % failure, file=sys.stderr)
        for log in ("wizard.log", "adapter-sim.log"):
            path = os.path.join(work, log)
            if os.path.exists(path):
                print("--- " + log, file=sys.stderr)
                print(open(path).read()[-4000:], file=sys.stderr)
        return 1
    finally:
        run.stop_all()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
