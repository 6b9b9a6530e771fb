#!/usr/bin/python3
"""The outcome table: what rq880 leaves behind when the line drops, a reply
is lost or the power fails at any one command of an operation.

For one operation and one fault variant: a run without a fault gives the
number N of commands the operation sends; then, for every k in 1..N, a fresh
simulated adapter has the fault strike its command k, rq880 runs the
operation once, and the row is one of

  done         exit 0, and the adapter (or the archive) is what the operation
               promises;
  untouched    a failure said on stderr, and the adapter's files, its boot
               ROM and (backup) the old archive exactly as before;
  recoverable  a failure whose output names a setup copy that exists or says
               what to do ("again", or an rq880 command), and the very same
               command run once more (same adapter, same folders, no fault
               now) ends done, with the adapter's own setup;
  wrong        anything else: printed with what was wrong.

Whatever a run claims must also be true: "has restarted" only when the
adapter did restart (a reboot, a burn or a power cut during that run), "has
been successfully ..." only when the adapter is what the operation promises,
"The boot ROM was not updated." only when it was not.

Rows next to a cut line may differ from one run of the table to the next:
whether the client notices the closed connection before it sends its next
command is a race on the client's side, and a right program is right
either way.

    outcome_table.py firmware cut            # the whole table of one test
    outcome_table.py firmware cut --k 37     # one row, told in full
    outcome_table.py firmware cut --k 37 --keep   # and keep its folders

Operations: firmware, bootrom, restore, backup; variants: cut, lose-reply, power.
"""
import argparse
import concurrent.futures
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "cli"))
from cli_support import MAKE_SAMPLE, PASSWORD, PYTHON, RQ880, SOURCE, Simulator, read_tree  # noqa: E402

sys.path.insert(0, os.path.dirname(MAKE_SAMPLE))
import make_sample  # noqa: E402

OPERATIONS = ("firmware", "bootrom", "restore", "backup")
VARIANTS = ("cut", "lose-reply", "power")

# The program's waits for a restarting adapter and its FTP time-outs shrink
# by this (the time-outs never below three seconds): its wait for a restart
# becomes 1.5 s, against the simulated adapter's 0.8 s away. After a burn
# the adapter waits one second before it goes away, so the boot ROM's rows
# wait 3 s, lest a busy machine let the program in before the burn. The
# program's watch probes the adapter every 0.15 s; away for only 0.3 s, it
# was once missed on a loaded machine that let the watch's thread wait.
WAIT_SCALE = {"bootrom": "0.1"}
DEFAULT_WAIT_SCALE = "0.05"
RESTART_SECONDS = 0.8
RUN_LIMIT = 60           # seconds for one run of rq880; more is a hang
SETTLE_LIMIT = 30        # seconds for the adapter to be back and not burning
ADAPTER_FIRMWARE = "1.02"
ADAPTER_BOOT = "1.02"
NEWER = "1.10"
RESTORED_FIRMWARE = "1.05"

BACKUP_KEEPS = ("QRB.o", "setup", "startup", "version.txt")
BACKUP_FOLDERS = ("HTML/",)
NOT_RUNTIME = ("BURNROM", "bootrom.txt")

SUCCESS_LINES = {
    "firmware": "The run-time firmware has been successfully updated.",
    "restore": "The run-time firmware has been successfully updated.",
    "bootrom": "The bootrom has been successfully updated.",
    "backup": "The adapter's run-time firmware has been successfully backed up.",
}
RESTART_CLAIM = "The adapter has restarted"
BOOT_ROM_NOT_UPDATED = "The boot ROM was not updated."
SETUP_COPY = re.compile(r"(/\S*?\.rq880-setup)\b")
SAYS_WHAT_TO_DO = re.compile(r"\bagain\b|\brq880 (verify|versions|backup|update|restore)\b", re.IGNORECASE)


def backup_member(name):
    return name in BACKUP_KEEPS or name.startswith(BACKUP_FOLDERS)


class Fixture:
    """What every row of one operation starts from: the adapter's files, the
    program folder with the update package, the archive to restore or the
    old archive a backup replaces, and what a done row looks like."""

    def __init__(self, operation, folder, program):
        self.operation = operation
        self.folder = folder
        self.adapter = os.path.join(folder, "adapter")
        subprocess.run([PYTHON, MAKE_SAMPLE, "--adapter", self.adapter, "--firmware", ADAPTER_FIRMWARE],
                       check=True)
        self.original = read_tree(self.adapter)
        self.program_folder = os.path.join(folder, "program")
        os.makedirs(self.program_folder)
        shutil.copy2(program, os.path.join(self.program_folder, "rq880"))
        firmware, boot = {"firmware": (NEWER, ADAPTER_BOOT), "bootrom": (ADAPTER_FIRMWARE, NEWER)}.get(
            operation, (NEWER, NEWER))
        self.package = os.path.join(self.program_folder, "v%s.zip" % NEWER)
        subprocess.run([PYTHON, MAKE_SAMPLE, "--package", self.package, "--package-version", firmware,
                        "--package-boot-version", boot], check=True)
        self.package_files = zip_files(self.package)
        self.archive_to_restore = None
        self.old_archive = None
        if operation == "restore":
            self.archive_to_restore = os.path.join(folder, "backup-%s.zip" % RESTORED_FIRMWARE)
            self.restore_files = write_backup(self.archive_to_restore, other_adapter(RESTORED_FIRMWARE))
        elif operation == "backup":
            self.old_archive = os.path.join(folder, "old-backup.zip")
            write_backup(self.old_archive, other_adapter("1.01"))
            with open(self.old_archive, "rb") as f:
                self.old_archive_bytes = f.read()
        self.expected_boot = NEWER if operation == "bootrom" else ADAPTER_BOOT
        if operation == "firmware":
            self.expected = self.with_own_setup(
                {n: d for n, d in self.package_files.items() if n not in NOT_RUNTIME})
        elif operation == "restore":
            self.expected = self.with_own_setup(self.restore_files)
        else:
            # The boot ROM update leaves the files (its image may stay); a
            # backup changes nothing on the adapter.
            self.expected = dict(self.original)
        self.known_setups = {self.original["setup"]: "the adapter's own setup",
                             self.package_files["setup"]: "the update package's setup"}
        if operation == "restore":
            self.known_setups[self.restore_files["setup"]] = "the restored archive's setup"

    def with_own_setup(self, files):
        files = dict(files)
        files["setup"] = self.original["setup"]
        return files

    def arguments(self, address, row_folder):
        if self.operation in ("firmware", "bootrom"):
            return ["update", "--adapter", address, "--yes"]
        if self.operation == "restore":
            return ["restore", "--adapter", address, "--yes", self.archive_to_restore]
        return ["backup", "--adapter", address, os.path.join(row_folder, "backup.zip")]


def zip_files(path):
    with zipfile.ZipFile(path) as archive:
        return {i.filename: archive.read(i.filename) for i in archive.infolist() if not i.is_dir()}


def other_adapter(firmware):
    files = make_sample.adapter_files(firmware)
    files["setup"] = ("hostname=rq880-elsewhere\r\nip=10.1.2.%s\r\ngpib_address=9\r\n"
                      % firmware.replace(".", "")).encode()
    return files


def write_backup(path, files):
    """A zip as rq880 writes a backup: the files a backup keeps and the HTML
    folders, folders first. Returns the files written."""
    kept = {n: d for n, d in files.items() if backup_member(n)}
    folders = sorted({n[:i + 1] for n in kept for i, c in enumerate(n) if c == "/"})
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
        for name in folders:
            archive.writestr(name, b"")
        for name in sorted(kept):
            archive.writestr(name, kept[name])
    return kept


class Run:
    """One run of rq880: its exit status and output, and the adapter after it
    settled (back from any restart, no burn due)."""

    def __init__(self, result, seconds, state_before, state, tree, timed_out=False):
        self.status = result.returncode if result is not None else None
        self.stdout = result.stdout if result is not None else ""
        self.stderr = result.stderr if result is not None else ""
        self.seconds = seconds
        self.state_before = state_before
        self.state = state
        self.tree = tree
        self.timed_out = timed_out

    @property
    def output(self):
        return self.stdout + self.stderr

    def restarted(self):
        count = lambda s: s.get("restarts", 0) + s.get("power_cuts", 0)  # noqa: E731
        return count(self.state) > count(self.state_before)

    def describe(self, label):
        status = "no end within %d s (killed)" % RUN_LIMIT if self.timed_out else "exit %s" % self.status
        lines = ["  %s: %s after %.2f s; adapter: restarts %d, power cuts %d, boot ROM %s" % (
            label, status, self.seconds, self.state.get("restarts", 0), self.state.get("power_cuts", 0),
            self.state.get("boot_version"))]
        for name, text in (("stdout", self.stdout), ("stderr", self.stderr)):
            tail = [l for l in text.splitlines() if l.strip()][-8:]
            lines.append("    %s%s" % (name, ":" if tail else ": (nothing)"))
            lines.extend("      | " + l for l in tail)
        return lines


class Row:
    def __init__(self, operation, variant, k):
        self.operation = operation
        self.variant = variant
        self.k = k
        self.outcome = None
        self.reasons = []
        self.command = "?"
        self.first = None
        self.again = None
        self.folder = None
        self.log = []
        self.first_commands = 0
        # Command k of the run without a fault, when this run's differs.
        self.clean_command = None

    def report(self, whole_log=False):
        lines = ["%s %s k=%d (command %d: %s): %s" % (self.operation, self.variant, self.k, self.k, self.command,
                                                       self.outcome)]
        if self.clean_command is not None:
            lines.append("  (command %d of the run without a fault: %s)" % (self.k, self.clean_command))
        lines.extend("  - " + r for r in self.reasons)
        if self.first is not None:
            lines.extend(self.first.describe("run"))
        if self.again is not None:
            lines.extend(self.again.describe("second run"))
        # What changed the adapter beyond files, at a glance.
        sites = ["%d %s" % (n, line.split(" ", 1)[-1]) for n, line in enumerate(self.log, 1)
                 if re.match(r"\S+ site (?!version)", line, re.IGNORECASE)]
        if sites:
            lines.append("  SITE commands (second run from %d): %s" % (self.first_commands + 1, "; ".join(sites))
                         if self.again is not None else "  SITE commands: " + "; ".join(sites))
        if whole_log:
            lines.append("  commands the adapter received (k marked):")
            shown = range(1, len(self.log) + 1)
        else:
            lines.append("  commands the adapter received around k:")
            shown = range(max(1, self.k - 3), min(self.first_commands, self.k + 8) + 1)
        for number in shown:
            if number == self.first_commands + 1:
                lines.append("    --- the second run:")
            lines.append("  %s %3d %s" % (">" if number == self.k else " ", number, self.log[number - 1]))
        if self.folder:
            lines.append("  folders kept: " + self.folder)
        return "\n".join(lines)


class Table:
    def __init__(self, operation, variant, work, program, keep=False):
        self.operation = operation
        self.variant = variant
        self.work = work
        self.keep = keep
        self.fixture = Fixture(operation, os.path.join(work, "fixture"), program)
        self.harness_problems = []
        self.lock = threading.Lock()
        self.clean_log = []

    # --- one row

    def row_folders(self, folder):
        """A row's own program folder (the program and the package, linked),
        its own user folders, and for a backup the old archive in place."""
        program = os.path.join(folder, "program")
        os.makedirs(program)
        for entry in os.listdir(self.fixture.program_folder):
            source = os.path.join(self.fixture.program_folder, entry)
            try:
                os.link(source, os.path.join(program, entry))
            except OSError:
                shutil.copy2(source, os.path.join(program, entry))
        for sub in ("data", "state", "config", "runtime", "home", "tmp"):
            os.makedirs(os.path.join(folder, sub), mode=0o700)
        if self.fixture.old_archive:
            shutil.copy2(self.fixture.old_archive, os.path.join(folder, "backup.zip"))

    def environment(self, folder):
        env = {key: value for key, value in os.environ.items()
               if not key.startswith(("RQ880_", "XDG_"))}
        env.update(RQ880_PASSWORD=PASSWORD, LC_ALL="C",
                   RQ880_TEST_WAIT_SCALE=WAIT_SCALE.get(self.operation, DEFAULT_WAIT_SCALE),
                   HOME=os.path.join(folder, "home"), TMPDIR=os.path.join(folder, "tmp"),
                   XDG_DATA_HOME=os.path.join(folder, "data"), XDG_STATE_HOME=os.path.join(folder, "state"),
                   XDG_CONFIG_HOME=os.path.join(folder, "config"),
                   XDG_RUNTIME_DIR=os.path.join(folder, "runtime"))
        return env

    def run_once(self, simulator, folder):
        """Runs the operation's command once and lets the adapter settle."""
        state_before = settled_state(simulator)
        if state_before is None:
            raise HarnessError("the simulated adapter did not settle before the run")
        program = os.path.join(folder, "program", "rq880")
        started = time.monotonic()
        timed_out = False
        try:
            result = subprocess.run([program, *self.fixture.arguments(simulator.address, folder)],
                                    env=self.environment(folder), cwd=folder, stdin=subprocess.DEVNULL,
                                    capture_output=True, text=True, errors="replace", timeout=RUN_LIMIT)
        except subprocess.TimeoutExpired as expired:
            timed_out = True
            result = subprocess.CompletedProcess(expired.cmd, None, text_of(expired.stdout),
                                                 text_of(expired.stderr))
        seconds = time.monotonic() - started
        state = settled_state(simulator)
        if state is None:
            raise HarnessError("the simulated adapter did not come back within %d s after the run" % SETTLE_LIMIT)
        return Run(result, seconds, state_before, state, read_tree(simulator.root), timed_out)

    def run_row(self, k, fault=True):
        row = Row(self.operation, self.variant, k)
        name = "%s-%03d" % (self.variant, k) if fault else "clean"
        folder = os.path.join(self.work, name)
        simulator = None
        try:
            self.row_folders(folder)
            extra = ["--fault-at", str(k), "--fault", self.variant] if fault else []
            simulator = Simulator(folder, extra=extra, tree=self.fixture.adapter, restart_seconds=RESTART_SECONDS)
            row.first = self.run_once(simulator, folder)
            row.log = simulator.commands()
            row.first_commands = len(row.log)
            if fault:
                row.command = row.log[k - 1].split(" ", 1)[-1] if len(row.log) >= k else "(never sent)"
                clean = self.clean_log[k - 1].split(" ", 1)[-1] if len(self.clean_log) >= k else None
                if clean is not None and command_kind(clean) != command_kind(row.command):
                    row.clean_command = clean
            self.classify(row, simulator, folder)
            row.log = simulator.commands()
        except Exception as err:  # the row could not be made: the table is not sound
            row.outcome = "wrong"
            row.reasons.append("harness: %s" % err)
            with self.lock:
                self.harness_problems.append("row %s: %s" % (name, err))
        finally:
            if simulator is not None:
                simulator.stop()
                with open(os.path.join(simulator.folder, "stderr.log"), errors="replace") as f:
                    errors = f.read()
                if "Traceback" in errors:
                    with self.lock:
                        self.harness_problems.append("the simulated adapter of %s logged an exception:\n%s"
                                                     % (name, errors))
            if self.keep:
                row.folder = folder
            else:
                shutil.rmtree(folder, ignore_errors=True)
        return row

    # --- what a run left

    def done_problems(self, run, folder):
        """What keeps the adapter (or the archive) from being what the
        operation promises; empty when it is."""
        fixture = self.fixture
        problems = []
        if run.state.get("boot_version") != fixture.expected_boot:
            problems.append("boot ROM %s, not %s" % (run.state.get("boot_version"), fixture.expected_boot))
        tree = dict(run.tree)
        if self.operation == "bootrom" and "BURNROM" in tree:
            if tree.pop("BURNROM") != fixture.package_files["BURNROM"]:
                problems.append("/BURNROM on the adapter is not the package's image")
        problems.extend(self.tree_differences(tree, fixture.expected))
        if self.operation == "backup":
            problems.extend(self.archive_problems(os.path.join(folder, "backup.zip"), run.tree))
        return problems

    def archive_problems(self, path, adapter_tree):
        try:
            with zipfile.ZipFile(path) as archive:
                bad = archive.testzip()
                if bad is not None:
                    return ["the archive's member %s is damaged" % bad]
                members = {i.filename: archive.read(i.filename) for i in archive.infolist() if not i.is_dir()}
        except (OSError, zipfile.BadZipFile) as err:
            return ["the archive does not open: %s" % err]
        kept = {n: d for n, d in adapter_tree.items() if backup_member(n)}
        problems = []
        missing = sorted(set(kept) - set(members))
        extra = sorted(set(members) - set(kept))
        differ = sorted(n for n in set(kept) & set(members) if kept[n] != members[n])
        if missing:
            problems.append("the archive lacks " + ", ".join(missing))
        if extra:
            problems.append("the archive holds what the adapter has not: " + ", ".join(extra))
        if differ:
            problems.append("the archive's %s differ from the adapter's" % ", ".join(differ))
        return problems

    def tree_differences(self, tree, expected):
        problems = []
        missing = sorted(set(expected) - set(tree))
        extra = sorted(set(tree) - set(expected))
        if missing:
            problems.append("missing on the adapter: " + ", ".join("/" + n for n in missing))
        if extra:
            problems.append("on the adapter and not expected: " + ", ".join("/" + n for n in extra))
        for name in sorted(set(tree) & set(expected)):
            if tree[name] == expected[name]:
                continue
            if name == "setup":
                problems.append("/setup is %s, not %s" % (self.setup_name(tree[name]),
                                                         self.setup_name(expected[name])))
            else:
                problems.append("/%s differs (%d bytes, %d expected)" % (name, len(tree[name]), len(expected[name])))
        if "setup" in missing:
            problems.append("the adapter's own setup is gone")
        return problems

    def setup_name(self, data):
        return self.fixture.known_setups.get(data, "a setup of %d bytes nobody wrote" % len(data))

    def untouched_problems(self, run, folder):
        fixture = self.fixture
        problems = []
        if run.state.get("boot_version") != ADAPTER_BOOT:
            problems.append("boot ROM %s, was %s" % (run.state.get("boot_version"), ADAPTER_BOOT))
        tree = dict(run.tree)
        if self.operation == "bootrom":
            tree.pop("BURNROM", None)
        problems.extend(self.tree_differences(tree, fixture.original))
        if self.operation == "backup" and self.old_archive_changed(folder):
            problems.append("the old archive was changed")
        return problems

    def old_archive_changed(self, folder):
        try:
            with open(os.path.join(folder, "backup.zip"), "rb") as f:
                return f.read() != self.fixture.old_archive_bytes
        except OSError:
            return True

    def claim_problems(self, run, folder, label):
        problems = []
        if RESTART_CLAIM in run.stdout and not run.restarted():
            problems.append("the %s says the adapter has restarted, but it neither rebooted, burned nor lost "
                            "its power during that run" % label)
        if BOOT_ROM_NOT_UPDATED in run.stdout and run.state.get("boot_version") != run.state_before.get("boot_version"):
            problems.append("the %s says \"%s\", but the adapter burned boot ROM %s" % (
                label, BOOT_ROM_NOT_UPDATED, run.state.get("boot_version")))
        if "%s" in run.output:
            problems.append("the %s prints a message with its place for the detail left unfilled (\"%%s\")" % label)
        if SUCCESS_LINES[self.operation] in run.stdout:
            wrong = self.done_problems(run, folder)
            if wrong:
                problems.append("the %s says \"%s\", but %s" % (label, SUCCESS_LINES[self.operation],
                                                                "; ".join(wrong)))
        return problems

    def guidance(self, run):
        """What the output tells the user to do next, or None."""
        for path in SETUP_COPY.findall(run.output):
            if os.path.isfile(path):
                return "names the setup copy " + path
        match = SAYS_WHAT_TO_DO.search(run.output)
        if match:
            return "says \"%s\"" % match.group(0)
        return None

    # --- the outcome

    def classify(self, row, simulator, folder):
        first = row.first
        if first.timed_out:
            row.outcome = "wrong"
            row.reasons.append("rq880 did not end within %d s" % RUN_LIMIT)
            return
        claims = self.claim_problems(first, folder, "run")
        if first.status == 0:
            problems = ["exit 0, but " + p for p in self.done_problems(first, folder)] + claims
            row.outcome = "wrong" if problems else "done"
            row.reasons.extend(problems)
            return
        untouched = self.untouched_problems(first, folder)
        if claims:
            row.outcome = "wrong"
            row.reasons.extend(claims)
            return
        if not untouched:
            if first.stderr.strip():
                row.outcome = "untouched"
            else:
                row.outcome = "wrong"
                row.reasons.append("failed (exit %s) without a word on stderr" % first.status)
            return
        if self.operation == "backup" and self.old_archive_changed(folder):
            row.outcome = "wrong"
            row.reasons.append("the backup failed and the old archive is not what it was")
            return
        told = self.guidance(first)
        if told is None:
            row.outcome = "wrong"
            row.reasons.append("failed (exit %s) and changed the adapter (%s), but names no setup copy and "
                               "says nothing of what to do" % (first.status, "; ".join(untouched)))
            return
        # The user does what they were told: the same command once more.
        row.again = self.run_once(simulator, folder)
        again = row.again
        problems = []
        if again.timed_out:
            problems.append("the second run did not end within %d s" % RUN_LIMIT)
        elif again.status != 0:
            problems.append("the second run failed too (exit %s)" % again.status)
        problems.extend("after the second run: " + p for p in self.done_problems(again, folder))
        problems.extend(self.claim_problems(again, folder, "second run"))
        if problems:
            row.outcome = "wrong"
            row.reasons.append("the run failed (exit %s), changed the adapter (%s) and %s; the same command "
                               "again:" % (first.status, "; ".join(untouched), told))
            row.reasons.extend(problems)
        else:
            row.outcome = "recoverable"

    # --- the table

    def clean_run(self):
        row = self.run_row(0, fault=False)
        if row.outcome != "done":
            raise HarnessError("the run without a fault is not done, so there is no table to make:\n"
                               + row.report(whole_log=True))
        self.clean_log = row.log
        return len(row.log), row

    def run(self, ks=None, jobs=4, progress=None):
        n, clean = self.clean_run()
        if ks is None:
            ks = range(1, n + 1)
        rows = []
        with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
            futures = {pool.submit(self.run_row, k): k for k in ks}
            for future in concurrent.futures.as_completed(futures):
                row = future.result()
                rows.append(row)
                if progress:
                    progress(row)
        rows.sort(key=lambda r: r.k)
        return n, clean, rows


class HarnessError(Exception):
    pass


def command_kind(command):
    """A command without the arguments that differ from run to run (the
    address and port of PORT)."""
    return "PORT" if command.upper().startswith("PORT ") else command


def text_of(data):
    if data is None:
        return ""
    return data.decode("utf-8", "replace") if isinstance(data, bytes) else data


def settled_state(simulator):
    """The adapter's state once it is listening and no burn is due; None if
    that takes more than SETTLE_LIMIT seconds."""
    end = time.monotonic() + SETTLE_LIMIT
    while time.monotonic() < end:
        try:
            with open(simulator.state) as f:
                state = json.load(f)
        except (OSError, ValueError):
            state = None
        if state is not None and not state.get("away") and not state.get("burn_pending"):
            return state
        if simulator.process.poll() is not None:
            return None
        time.sleep(0.05)
    return None


def count_line(operation, variant, n, rows, seconds):
    counts = {outcome: sum(1 for r in rows if r.outcome == outcome)
              for outcome in ("done", "untouched", "recoverable", "wrong")}
    return "%s %s: N=%d done=%d untouched=%d recoverable=%d wrong=%d (%.0f s)" % (
        operation, variant, n, counts["done"], counts["untouched"], counts["recoverable"], counts["wrong"],
        seconds)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("operation", choices=OPERATIONS)
    parser.add_argument("variant", choices=VARIANTS)
    parser.add_argument("--k", type=int, action="append", metavar="K",
                        help="run only row K (repeatable) and tell it in full")
    parser.add_argument("--jobs", type=int, default=4, help="rows at a time (default 4)")
    parser.add_argument("--keep", action="store_true", help="keep the rows' folders (simulator, logs, archives)")
    parser.add_argument("--summary", default=os.environ.get("RQ880_OUTCOMES_SUMMARY"),
                        help="append the count line to this file")
    parser.add_argument("--program", default=RQ880 or os.path.join(SOURCE, "build", "cli", "rq880"),
                        help="the rq880 to run (default: $RQ880_CLI_PATH, else build/cli/rq880)")
    args = parser.parse_args(argv)
    if not os.path.isfile(args.program):
        print("%s: no such program (set RQ880_CLI_PATH or --program)" % args.program, file=sys.stderr)
        return 2

    started = time.monotonic()
    work = tempfile.mkdtemp(prefix="rq880-outcomes-%s-%s-" % (args.operation, args.variant))
    table = Table(args.operation, args.variant, work, args.program, keep=args.keep)
    one_by_one = args.k is not None

    def progress(row):
        print("k=%-3d %-11s %s" % (row.k, row.outcome, row.command), flush=True)

    try:
        try:
            n, clean, rows = table.run(ks=args.k, jobs=args.jobs, progress=None if one_by_one else progress)
        except HarnessError as err:
            print(err, file=sys.stderr)
            return 1
        seconds = time.monotonic() - started
        print()
        print("The run without a fault sent N=%d commands; it took %.1f s." % (n, clean.first.seconds))
        shown = rows if one_by_one else [r for r in rows if r.outcome == "wrong"]
        if shown:
            print()
            print("%s:" % ("Rows" if one_by_one else "Wrong rows"))
        for row in shown:
            print(row.report(whole_log=one_by_one))
            print()
        for problem in table.harness_problems:
            print("HARNESS: " + problem)
        line = count_line(args.operation, args.variant, n, rows, seconds)
        print(line)
        if args.summary and not one_by_one:
            os.makedirs(os.path.dirname(os.path.abspath(args.summary)), exist_ok=True)
            with open(args.summary, "a") as out:
                out.write(time.strftime("%Y-%m-%d %H:%M:%S  ") + line + "\n")
        if args.keep:
            print("folders kept in " + work)
        failed = table.harness_problems or any(r.outcome == "wrong" for r in rows)
        return 1 if failed else 0
    finally:
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
