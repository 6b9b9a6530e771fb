"""Runs the built rq880 as a user does, against simulated adapters on 127.0.0.1.

The program is copied into a private folder of its own for each test (its
"program folder": working folders and the update package live beside it), so
that a test can check that no working folder stays behind.
"""
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import zipfile

PYTHON = "/usr/bin/python3"
RQ880 = os.environ.get("RQ880_CLI_PATH", "")
SOURCE = os.environ.get("RQ880_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
SIM = os.path.join(SOURCE, "tools", "adapter-sim", "adapter_sim.py")
HOSTILE_SIM = os.path.join(SOURCE, "tools", "adapter-sim", "hostile_ftp.py")
MAKE_SAMPLE = os.path.join(SOURCE, "tools", "adapter-sim", "make_sample.py")
PASSWORD = "secret"


def read_tree(root):
    """Every file under root: relative path -> bytes."""
    files = {}
    for folder, _, names in os.walk(root):
        for name in names:
            path = os.path.join(folder, name)
            with open(path, "rb") as data:
                files[os.path.relpath(path, root)] = data.read()
    return files


class Simulator:
    """One simulated adapter; ends with stop(), or by itself when its lifeline closes.
    Its flash is the sample adapter's (fill), a copy of the folder tree, or empty; script
    may name another server that takes the simulator's switches (hostile_ftp.py)."""

    def __init__(self, folder, name="adapter", extra=(), firmware="1.02", password=PASSWORD, fill=True,
                 tree=None, restart_seconds=0.5, script=SIM):
        self.folder = os.path.join(folder, "sim-" + name)
        self.root = os.path.join(self.folder, "root")
        if tree is not None:
            shutil.copytree(tree, self.root)
        else:
            os.makedirs(self.root)
            if fill:
                subprocess.run([PYTHON, MAKE_SAMPLE, "--adapter", self.root, "--firmware", firmware], check=True)
        self.log = os.path.join(self.folder, "commands.log")
        self.state = os.path.join(self.folder, "state.json")
        self.errors = open(os.path.join(self.folder, "stderr.log"), "w")
        self.process = subprocess.Popen(
            [PYTHON, script, "--root", self.root, "--port", "0", "--admin-password", password,
             "--restart-seconds", str(restart_seconds), "--command-log", self.log, "--state-file", self.state,
             "--watch-stdin", *extra],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=self.errors,
            text=True)
        line = self.process.stdout.readline()
        match = re.search(r"listening on (\S+):(\d+)", line)
        if not match:
            self.stop()
            raise RuntimeError("the simulator did not start: " + line)
        self.port = int(match.group(2))
        self.address = "127.0.0.1:%d" % self.port

    def commands(self):
        try:
            with open(self.log, encoding="utf-8", errors="replace") as log:
                return [line.rstrip("\n") for line in log]
        except FileNotFoundError:
            return []

    def saw(self, prefix):
        return any(line.split(" ", 1)[-1].lower().startswith(prefix.lower()) for line in self.commands())

    def changing_commands(self):
        """Commands that change the adapter: uploads, folders, SITE other than version."""
        changing = []
        for line in self.commands():
            command = line.split(" ", 1)[-1].lower()
            if command.startswith(("stor", "mkd", "dele", "rmd")) or (
                    command.startswith("site") and not command.startswith("site version")):
                changing.append(line)
        return changing

    def boot_version(self):
        with open(self.state) as state:
            return json.load(state)["boot_version"]

    def firmware(self):
        with open(os.path.join(self.root, "version.txt")) as version:
            return version.read().strip()

    def wait_until(self, predicate, limit=60):
        end = time.monotonic() + limit
        while time.monotonic() < end:
            if predicate():
                return True
            time.sleep(0.05)
        return False

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        for stream in (self.process.stdin, self.process.stdout, self.errors):
            if stream:
                stream.close()


class CliTestCase(unittest.TestCase):
    """A private program folder with rq880 and the sample package v1.10.zip."""

    def setUp(self):
        self.assertTrue(RQ880 and os.path.exists(RQ880), "RQ880_CLI_PATH names no program")
        self.temp = tempfile.mkdtemp(prefix="rq880-cli-")
        self.bin = os.path.join(self.temp, "bin")
        os.makedirs(self.bin)
        self.program = os.path.join(self.bin, "rq880")
        shutil.copy2(RQ880, self.program)
        self.package = os.path.join(self.bin, "v1.10.zip")
        subprocess.run([PYTHON, MAKE_SAMPLE, "--package", self.package], check=True)
        self.simulators = []
        self.processes = []

    def tearDown(self):
        for process in self.processes:
            if process.poll() is None:
                process.kill()
                process.wait()
        for simulator in self.simulators:
            simulator.stop()
        left = [name for name in os.listdir(self.bin) if name.startswith("$T$")]
        shutil.rmtree(self.temp, ignore_errors=True)
        self.assertEqual(left, [], "working folders left beside the program")

    def path(self, *parts):
        return os.path.join(self.temp, *parts)

    def simulator(self, **kwargs):
        simulator = Simulator(self.temp, name=str(len(self.simulators)), **kwargs)
        self.simulators.append(simulator)
        return simulator

    def environment(self, **extra):
        env = {key: value for key, value in os.environ.items() if not key.startswith("RQ880_")}
        env.update(RQ880_PASSWORD=PASSWORD, RQ880_TEST_WAIT_SCALE="0.1",
                   XDG_DATA_HOME=self.path("data"), XDG_STATE_HOME=self.path("state"), LC_ALL="C")
        for key, value in extra.items():
            if value is None:
                env.pop(key, None)
            else:
                env[key] = value
        return env

    def run_cli(self, *args, env=None, timeout=120, cwd=None):
        result = subprocess.run([self.program, *args], env=env or self.environment(), stdin=subprocess.DEVNULL,
                                capture_output=True, text=True, timeout=timeout, cwd=cwd or self.temp)
        # A message's place for its detail is filled, whatever the run ended with.
        self.assertNotIn("%s", result.stdout + result.stderr, "a message printed with its \"%s\" unfilled")
        return result

    def start_cli(self, *args, env=None):
        process = subprocess.Popen([self.program, *args], env=env or self.environment(), stdin=subprocess.DEVNULL,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, cwd=self.temp)
        self.processes.append(process)
        return process

    def assertStatus(self, result, status):
        self.assertEqual(result.returncode, status,
                         "stdout:\n%s\nstderr:\n%s" % (result.stdout, result.stderr))

    def zip_members(self, path):
        with zipfile.ZipFile(path) as archive:
            self.assertIsNone(archive.testzip())
            return {info.filename: archive.read(info.filename) for info in archive.infolist() if not info.is_dir()}

    def tree(self, root):
        return read_tree(root)


def main():
    unittest.main(module="__main__", argv=[sys.argv[0], *sys.argv[1:]], verbosity=2)
