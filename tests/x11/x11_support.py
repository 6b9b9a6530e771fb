"""What the scripts of tests/x11 share: keys typed with xdotool, processes
stopped for good, and a wizard set up as a user has it: a copy of the
program in a folder of its own with the sample update package beside it,
and the simulated adapter with the sample files on a free loopback port."""
import os
import shutil
import subprocess
import sys
import tempfile
import time

TITLE = "Marwellco RQ880 GPIB-LAN Adapter Update Wizard"
PASSWORD = "admin"


def key(*keys, pause=0.4):
    subprocess.run(["xdotool", "key", "--delay", "80"] + list(keys), check=True)
    time.sleep(pause)


def type_text(text):
    subprocess.run(["xdotool", "type", "--delay", "30", text], check=True)
    time.sleep(0.3)


def windows_named(name):
    """The visible windows whose title holds name."""
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", name],
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    return found.stdout.split()


def stop(process):
    if process is None or process.poll() is not None:
        return
    process.terminate()
    try:
        process.wait(timeout=5)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


class WizardSetup:
    """Use in a with statement: everything it started is stopped and its
    folder removed at the end. The adapter is adapter_sim.py, or another
    script of tools/adapter-sim (hostile_ftp.py) with more switches; every
    command it receives goes to command_log."""

    def __init__(self, wizard, source, prefix, server="adapter_sim.py", server_args=()):
        self.work = tempfile.mkdtemp(prefix=prefix)
        self.processes = []
        program = os.path.join(self.work, "program")
        os.makedirs(program)
        self.wizard = os.path.join(program, os.path.basename(wizard))
        shutil.copy2(wizard, self.wizard)
        adapter_root = os.path.join(self.work, "adapter")
        subprocess.run([sys.executable, os.path.join(source, "tools/adapter-sim/make_sample.py"),
                        "--adapter", adapter_root, "--package", os.path.join(program, "v1.10.zip")], check=True)
        self.sim_log = os.path.join(self.work, "adapter-sim.log")
        self.command_log = os.path.join(self.work, "commands.log")
        self.start([sys.executable, os.path.join(source, "tools/adapter-sim", server), "--root", adapter_root,
                    "--port", "0", "--admin-password", PASSWORD, "--boot-version", "1.02",
                    "--command-log", self.command_log] + list(server_args), self.sim_log)
        self.address = None
        for _ in range(300):
            with open(self.sim_log) as log:
                lines = [line for line in log if line.startswith("listening on ")]
            if lines:
                self.address = lines[0].split()[-1]
                break
            time.sleep(0.1)

    def __enter__(self):
        return self

    def __exit__(self, *_):
        for process in reversed(self.processes):
            stop(process)
        shutil.rmtree(self.work, ignore_errors=True)

    def start(self, command, log, env=None):
        process = subprocess.Popen(command, stdout=open(log, "w"), stderr=subprocess.STDOUT, env=env)
        self.processes.append(process)
        return process

    def start_wizard(self, env):
        return self.start([self.wizard], os.path.join(self.work, "wizard.log"), env)

    def logs(self):
        text = ""
        for name in ("wizard.log", "adapter-sim.log", "commands.log"):
            path = os.path.join(self.work, name)
            if os.path.exists(path):
                text += "--- %s\n%s\n" % (name, open(path).read()[-4000:])
        return text
