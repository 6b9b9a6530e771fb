#!/usr/bin/python3
"""rq880 as a user runs it: a process, its output and its exit status, against
simulated adapters. Run one group: cli_tests.py MainPaths (see CMakeLists.txt)."""
import fcntl
import json
import os
import pty
import re
import select
import signal
import subprocess
import sys
import time
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cli_support import PASSWORD, PYTHON, MAKE_SAMPLE, RQ880, CliTestCase, main  # noqa: E402

OK, FAILED, USAGE, TIMEOUT, NAME, BAD_PASSWORD, CONNECT, NO_RETURN, NOT_CONFIRMED, BUSY, STOPPED, INTERRUPTED = (
    0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 130)

BACKUP_MEMBERS = {"QRB.o", "setup", "startup", "version.txt", "HTML/index.html", "HTML/setup.html",
                  "HTML/images/logo.gif"}


class MainPaths(CliTestCase):
    """Each command's way through, and what it left on the adapter and on disk."""

    def test_verify_prints_the_installed_versions(self):
        adapter = self.simulator()
        result = self.run_cli("verify", "--adapter", adapter.address)
        self.assertStatus(result, OK)
        self.assertIn("Successfully verified the adapter name and administration account password.", result.stdout)
        self.assertIn("Boot ROM Version: 1.02\nFirmware Version: 1.02\n", result.stdout)
        self.assertTrue(adapter.saw("USER rq880"))
        self.assertEqual(adapter.changing_commands(), [])

    def test_versions_reads_the_package_beside_the_program_or_the_one_named(self):
        result = self.run_cli("versions")
        self.assertStatus(result, OK)
        self.assertIn("Boot ROM Version: 1.10\nFirmware Version: 1.10\n", result.stdout)
        other = self.path("v2.zip")
        subprocess.run([PYTHON, MAKE_SAMPLE, "--package", other, "--package-version", "2.01"], check=True)
        result = self.run_cli("versions", "--package", other)
        self.assertStatus(result, OK)
        self.assertIn("Firmware Version: 2.01", result.stdout)

    def test_backup_writes_the_adapter_into_the_archive(self):
        adapter = self.simulator()
        archive = self.path("lab.zip")
        result = self.run_cli("backup", "--adapter", adapter.address, archive)
        self.assertStatus(result, OK)
        self.assertIn("The adapter's run-time firmware has been successfully backed up.", result.stdout)
        members = self.zip_members(archive)
        self.assertEqual(set(members), BACKUP_MEMBERS)
        tree = self.tree(adapter.root)
        for name, data in members.items():
            self.assertEqual(data, tree[name], name)
        self.assertTrue(adapter.saw("USER JTV_GHI"), "the backup runs with the manufacturing account")
        self.assertEqual(adapter.changing_commands(), [])

    def test_update_without_choice_installs_what_is_newer_and_says_so(self):
        adapter = self.simulator()
        result = self.run_cli("update", "--adapter", adapter.address, "--yes")
        self.assertStatus(result, OK)
        self.assertIn("Newer in the update package: the boot ROM and the run-time firmware", result.stderr)
        self.assertIn("The bootrom has been successfully updated.", result.stdout)
        self.assertIn("The run-time firmware has been successfully updated.", result.stdout)
        self.assertIn("reports the versions that were installed: boot ROM 1.10, run-time firmware 1.10", result.stdout)
        self.assertEqual((adapter.boot_version(), adapter.firmware()), ("1.10", "1.10"))

    def test_update_of_the_firmware_alone_after_a_backup(self):
        adapter = self.simulator()
        before = self.tree(adapter.root)
        archive = self.path("before-update.zip")
        result = self.run_cli("update", "--adapter", adapter.address, "--firmware", "--backup", archive, "--yes")
        self.assertStatus(result, OK)
        self.assertEqual((adapter.boot_version(), adapter.firmware()), ("1.02", "1.10"))
        self.assertEqual(self.zip_members(archive)["QRB.o"], before["QRB.o"])
        self.assertFalse(adapter.saw("site execute"), "no boot ROM burn was asked for")

    def test_update_with_nothing_newer_does_nothing_and_says_so(self):
        adapter = self.simulator(firmware="1.10", extra=["--boot-version", "1.10"])
        result = self.run_cli("update", "--adapter", adapter.address, "--yes")
        self.assertStatus(result, OK)
        self.assertIn("Nothing in the update package is newer than what the adapter has", result.stdout)
        self.assertEqual(adapter.changing_commands(), [])

    def test_restore_puts_a_backup_back(self):
        adapter = self.simulator()
        archive = self.path("old.zip")
        self.assertStatus(self.run_cli("backup", "--adapter", adapter.address, archive), OK)
        self.assertStatus(self.run_cli("update", "--adapter", adapter.address, "--firmware", "--yes"), OK)
        self.assertEqual(adapter.firmware(), "1.10")
        result = self.run_cli("restore", "--adapter", adapter.address, archive, "--yes")
        self.assertStatus(result, OK)
        self.assertIn("The run-time firmware has been successfully updated.", result.stdout)
        self.assertEqual(adapter.firmware(), "1.02")
        self.assertEqual(self.tree(adapter.root)["QRB.o"], self.zip_members(archive)["QRB.o"])

    def test_verbose_shows_the_commands_and_never_the_password(self):
        adapter = self.simulator()
        result = self.run_cli("verify", "--adapter", adapter.address, "--verbose")
        self.assertStatus(result, OK)
        self.assertIn("> USER rq880", result.stderr)
        self.assertIn("> PASS ****", result.stderr)
        self.assertIn("> site version", result.stderr)
        self.assertNotIn(PASSWORD, result.stderr + result.stdout)

    def test_password_from_a_file_and_quiet_output(self):
        adapter = self.simulator()
        password_file = self.path("pw")
        with open(password_file, "w") as out:
            out.write(PASSWORD + "\n")
        result = self.run_cli("verify", "--adapter", adapter.address, "--password-file", password_file, "--quiet",
                              env=self.environment(RQ880_PASSWORD=None))
        self.assertStatus(result, OK)
        self.assertEqual(result.stdout + result.stderr, "")


class ExitStatuses(CliTestCase):
    """Each failure kind ends with its own status."""

    def test_each_failure_kind(self):
        wrong_password = self.environment(RQ880_PASSWORD="not-the-password")
        cases = [
            # name, simulator switches (None: no simulator), arguments after the adapter, environment, status
            ("usage", None, ["verify", "--adapter", "x", "--frobnicate"], None, USAGE),
            ("time-out", ["--no-greeting"], ["verify"], None, TIMEOUT),
            ("name not resolved", None, ["verify", "--adapter", "no-such-adapter.invalid"], None, NAME),
            ("bad password", [], ["verify"], wrong_password, BAD_PASSWORD),
            ("backup cut off", ["--drop-after-bytes", "20000"], ["backup", self.path("cut.zip")], None, FAILED),
            ("never returns", ["--never-return"], ["update", "--firmware", "--yes"], None, NO_RETURN),
            ("not confirmed", [], ["update", "--firmware"], None, NOT_CONFIRMED),
        ]
        for name, switches, args, env, status in cases:
            with self.subTest(name):
                if switches is not None:
                    adapter = self.simulator(extra=switches)
                    args = [args[0], "--adapter", adapter.address, *args[1:]]
                result = self.run_cli(*args, env=env)
                self.assertStatus(result, status)
        self.assertFalse(os.path.exists(self.path("cut.zip")), "no archive from a backup cut off")

    def test_connection_refused(self):
        # A port that a simulator held and gave up: nothing listens there.
        adapter = self.simulator()
        address = adapter.address
        adapter.stop()
        self.assertStatus(self.run_cli("verify", "--adapter", address), CONNECT)


class BadInput(CliTestCase):
    """Refused with a clear message and a non-zero status; nothing goes to the adapter."""

    def damaged_zip(self):
        path = self.path("damaged.zip")
        marker = b"THE-MEMBER-THAT-IS-DAMAGED" * 8
        with zipfile.ZipFile(path, "w", zipfile.ZIP_STORED) as archive:
            archive.writestr("version.txt", "1.02\r\n")
            archive.writestr("QRB.o", marker)
        with open(path, "r+b") as data:
            content = data.read()
            at = content.index(marker) + 10
            data.seek(at)
            data.write(b"#")
        return path

    def test_bad_input_is_refused_before_anything_is_sent(self):
        adapter = self.simulator()
        not_a_zip = self.path("notes.zip")
        with open(not_a_zip, "w") as out:
            out.write("not an archive\n")
        damaged = self.damaged_zip()
        same_package = self.path("v1.02.zip")
        subprocess.run([PYTHON, MAKE_SAMPLE, "--package", same_package, "--package-version", "1.02"], check=True)
        a = adapter.address
        twice = self.path("twice.txt")
        with open(twice, "w") as out:
            out.write("%s\n# again:\n%s\n" % (a, a))
        crowded = self.path("crowded.txt")
        with open(crowded, "w") as out:
            out.write("%s pw extra\n" % a)
        lost = self.path("lost.txt")
        with open(lost, "w") as out:
            out.write("%s %s\n" % (a, self.path("no-such-password-file")))
        cases = [
            ("unknown option", ["backup", "--adapter", a, "--bogus", self.path("x.zip")], "unknown option --bogus"),
            ("password on the command line", ["verify", "--adapter", a, "--password", "x"],
             "never taken from the command line"),
            ("missing archive", ["restore", "--adapter", a, self.path("missing.zip"), "--yes"],
             "Unable to access the specified file for the restore operation."),
            ("not a zip", ["restore", "--adapter", a, not_a_zip, "--yes"], "Restore file specified is invalid."),
            ("archive that does not unpack whole", ["restore", "--adapter", a, damaged, "--yes"],
             "Restore file specified is invalid."),
            ("package that is not a zip", ["update", "--adapter", a, "--package", not_a_zip, "--yes"],
             "not a zip archive that unpacks whole"),
            ("archive in a folder that does not exist",
             ["backup", "--adapter", a, self.path("no", "such", "folder", "x.zip")], "does not exist"),
            ("no command", ["--adapter", a], "no command given"),
            ("backup without its archive", ["backup", "--adapter", a], "needs exactly one FILE.zip"),
            ("fleet with an adapter listed twice", ["backup", "--adapters", twice, self.path("{adapter}.zip")],
             "is listed twice"),
            ("fleet line of three columns", ["verify", "--adapters", crowded], "at most a password file"),
            ("fleet file missing", ["verify", "--adapters", self.path("none.txt")], "cannot be read"),
            ("fleet password file missing", ["verify", "--adapters", lost], "the password file cannot be read"),
            ("canary without a fleet", ["update", "--adapter", a, "--canary", "1", "--yes"],
             "--canary goes with --adapters"),
            ("canary of no adapter", ["update", "--adapters", twice, "--canary", "0", "--yes"],
             "--canary takes a number from 1"),
            ("canary for a backup", ["backup", "--adapters", twice, "--canary", "1", self.path("{adapter}.zip")],
             "--canary goes with update and restore, not with backup"),
            ("failures not a number", ["restore", "--adapters", twice, "--max-failures", "two", "--yes",
                                       self.path("x.zip")], "--max-failures takes a number from 1"),
            ("failures for a verification", ["verify", "--adapters", twice, "--max-failures", "1"],
             "--max-failures goes with update and restore, not with verify"),
            ("history of a fleet", ["history", "--adapters", twice], "--adapters goes with"),
        ]
        for name, args, message in cases:
            with self.subTest(name):
                result = self.run_cli(*args)
                self.assertNotEqual(result.returncode, 0)
                self.assertIn(result.returncode, (USAGE,), result.stderr)
                self.assertIn(message, result.stdout + result.stderr)
                self.assertEqual(adapter.commands(), [], "something was sent to the adapter")

    def test_package_with_nothing_newer_is_refused_when_a_part_is_asked_for(self):
        adapter = self.simulator()
        same_package = self.path("v1.02.zip")
        subprocess.run([PYTHON, MAKE_SAMPLE, "--package", same_package, "--package-version", "1.02"], check=True)
        result = self.run_cli("update", "--adapter", adapter.address, "--firmware", "--package", same_package,
                              "--yes")
        self.assertStatus(result, USAGE)
        self.assertIn("holds nothing newer than the adapter", result.stderr)
        # Only the verification's login went out, which reads the versions.
        self.assertEqual(adapter.changing_commands(), [])
        self.assertFalse(adapter.saw("USER JTV_GHI"))

    def test_no_terminal_and_no_yes_sends_nothing(self):
        adapter = self.simulator()
        result = self.run_cli("restore", "--adapter", adapter.address, self.path("whatever.zip"))
        self.assertStatus(result, NOT_CONFIRMED)
        self.assertIn("must be confirmed", result.stderr)
        self.assertEqual(adapter.commands(), [])


class Json(CliTestCase):
    """--json: one object on standard output and nothing else there."""

    def test_backup_and_update_objects(self):
        adapter = self.simulator()
        archive = self.path("b.zip")
        result = self.run_cli("backup", "--adapter", adapter.address, archive, "--json")
        self.assertStatus(result, OK)
        report = json.loads(result.stdout)
        self.assertEqual(report["operation"], "backup")
        self.assertEqual(report["adapter"], adapter.address)
        self.assertEqual((report["status"], report["outcome"]), (0, "ok"))
        self.assertEqual(report["versions_before"], {"boot_rom": "1.02", "firmware": "1.02"})
        self.assertIsNone(report["versions_after"])
        self.assertEqual([(s["step"], s["outcome"]) for s in report["steps"]], [("verify", "done"), ("backup", "done")])
        self.assertEqual(report["archive"], archive)

        result = self.run_cli("update", "--adapter", adapter.address, "--yes", "--json")
        self.assertStatus(result, OK)
        report = json.loads(result.stdout)
        self.assertEqual(report["versions_after"], {"boot_rom": "1.10", "firmware": "1.10"})
        self.assertEqual(report["package_versions"], {"boot_rom": "1.10", "firmware": "1.10"})
        self.assertEqual([(s["step"], s["outcome"]) for s in report["steps"]],
                         [("verify", "done"), ("boot-rom", "done"), ("firmware", "done")])
        self.assertIn("boot ROM 1.10, run-time firmware 1.10", report["check"])

    def test_a_failure_is_an_object_too(self):
        adapter = self.simulator(extra=["--refuse", "STOR /setup", "--refuse", "STOR setup"])
        result = self.run_cli("update", "--adapter", adapter.address, "--firmware", "--yes", "--json")
        report = json.loads(result.stdout)
        self.assertEqual(result.returncode, report["status"])
        self.assertEqual(report["status"], FAILED)
        self.assertEqual(report["steps"][-1]["step"], "firmware")
        self.assertEqual(report["steps"][-1]["outcome"], "failed")
        self.assertEqual(report["steps"][-1]["message"], "The run-time firmware was not updated.")
        self.assertTrue(report["messages"])

    def test_a_name_beyond_ascii_comes_back_as_it_was(self):
        adapter = self.simulator()
        archive = self.path("Gr\u00fc\u00dfe \u20ac \U0001d11e.zip")
        result = self.run_cli("backup", "--adapter", adapter.address, archive, "--json",
                              env=self.environment(LC_ALL="C.UTF-8"))
        self.assertStatus(result, OK)
        self.assertTrue(result.stdout.isascii(), result.stdout)
        self.assertEqual(json.loads(result.stdout)["archive"], archive)
        self.assertTrue(os.path.exists(archive))

    def test_verify_failure(self):
        result = self.run_cli("verify", "--adapter", "no-such-adapter.invalid", "--json")
        self.assertStatus(result, NAME)
        report = json.loads(result.stdout)
        self.assertEqual(report["outcome"], "name-not-resolved")
        self.assertEqual(report["steps"][0]["outcome"], "failed")


class Interrupts(CliTestCase):
    """SIGINT leaves things as Cancel does in the wizard."""

    def interrupt_when(self, process, adapter, predicate):
        self.assertTrue(adapter.wait_until(predicate), "the run never got there")
        process.send_signal(signal.SIGINT)

    def test_sigint_during_a_backup_writes_no_archive(self):
        adapter = self.simulator(extra=["--rate-kbps", "16"])
        archive = self.path("half.zip")
        process = self.start_cli("backup", "--adapter", adapter.address, archive)
        self.interrupt_when(process, adapter, lambda: adapter.saw("RETR /QRB.o") or adapter.saw("RETR QRB.o"))
        out, err = process.communicate(timeout=120)
        self.assertEqual(process.returncode, INTERRUPTED, err)
        self.assertIn("The backup was cancelled. No backup archive was written.", err)
        self.assertFalse(os.path.exists(archive))
        self.assertEqual([name for name in os.listdir(self.temp) if name.endswith(".zip")], [])

    def test_sigint_during_an_upload_lets_it_finish(self):
        adapter = self.simulator(extra=["--rate-kbps", "24"])
        process = self.start_cli("update", "--adapter", adapter.address, "--firmware", "--yes",
                                 env=self.environment(RQ880_TEST_WAIT_SCALE=None))
        self.interrupt_when(process, adapter, lambda: adapter.saw("STOR"))
        # The upload goes on to its end and the adapter restarts; a second
        # interrupt ends the (full-length) wait for it.
        self.assertTrue(adapter.wait_until(lambda: adapter.saw("site reboot"), 120))
        process.send_signal(signal.SIGINT)
        out, err = process.communicate(timeout=120)
        self.assertEqual(process.returncode, INTERRUPTED, err)
        # Written whole and restarted, but not seen back: no success is claimed.
        self.assertNotIn("successfully updated", out)
        self.assertNotIn("was not updated", out)
        self.assertIn("The wait for the adapter was ended before it came back", out)
        self.assertTrue(adapter.wait_until(lambda: os.path.exists(os.path.join(adapter.root, "version.txt"))))
        package = self.zip_members(self.package)
        tree = self.tree(adapter.root)
        for name in ("QRB.o", "startup", "version.txt", "HTML/index.html", "HTML/images/logo.gif"):
            self.assertEqual(tree.get(name), package[name], name)

    def test_sigint_during_the_backup_before_an_update_stops_the_update(self):
        adapter = self.simulator(extra=["--rate-kbps", "16"])
        archive = self.path("pre.zip")
        process = self.start_cli("update", "--adapter", adapter.address, "--yes", "--backup", archive)
        self.interrupt_when(process, adapter, lambda: adapter.saw("RETR /QRB.o") or adapter.saw("RETR QRB.o"))
        out, err = process.communicate(timeout=120)
        self.assertEqual(process.returncode, INTERRUPTED, err)
        self.assertFalse(os.path.exists(archive))
        self.assertEqual(adapter.changing_commands(), [])
        self.assertIn("The boot ROM was not updated.", out)
        self.assertIn("The run-time firmware was not updated.", out)


class Fleet(CliTestCase):
    """Five adapters, one of which refuses its password."""

    def test_five_adapters_one_failing(self):
        adapters = [self.simulator() for _ in range(5)]
        wrong = self.path("wrong-password")
        with open(wrong, "w") as out:
            out.write("not-it\n")
        fleet = self.path("fleet.txt")
        with open(fleet, "w") as out:
            out.write("# the lab\n\n")
            for index, adapter in enumerate(adapters):
                out.write("%s%s   # bench %d\n" % (adapter.address, "  " + wrong if index == 2 else "", index))
        os.makedirs(self.path("backups"))
        pattern = self.path("backups", "{adapter}", "{date}.zip")
        result = self.run_cli("backup", "--adapters", fleet, "--jobs", "3", "--log-dir", self.path("logs"), pattern)
        self.assertStatus(result, BAD_PASSWORD)
        rows = [line.split() for line in result.stdout.splitlines()[1:]]
        self.assertEqual([row[0] for row in rows], [adapter.address for adapter in adapters])
        for index, (adapter, row) in enumerate(zip(adapters, rows)):
            folder = self.path("backups", adapter.address.replace(":", "_"))
            archives = os.listdir(folder) if os.path.isdir(folder) else []
            log = self.path("logs", adapter.address.replace(":", "_") + ".log")
            self.assertEqual(row[-1], log)
            with open(log) as text:
                logged = text.read()
            if index == 2:
                self.assertEqual(row[1:4], ["bad-password", "-", "-"])
                self.assertFalse(os.path.exists(folder), "the folder made for its archive stays empty behind")
                self.assertIn("Could not log onto the adapter with the specified password.", logged)
            else:
                self.assertEqual(row[1:4], ["ok", "1.02", "1.02"])
                self.assertEqual(len(archives), 1)
                self.assertRegex(archives[0], r"^\d{4}-\d{2}-\d{2}\.zip$")
                self.assertEqual(set(self.zip_members(os.path.join(folder, archives[0]))), BACKUP_MEMBERS)
                self.assertIn("Downloading files from the adapter.", logged)

    def test_fleet_json_and_update(self):
        adapters = [self.simulator() for _ in range(3)]
        fleet = self.path("fleet.txt")
        with open(fleet, "w") as out:
            out.write("\n".join(adapter.address for adapter in adapters) + "\n")
        result = self.run_cli("update", "--adapters", fleet, "--firmware", "--yes", "--json",
                              "--log-dir", self.path("logs"))
        self.assertStatus(result, OK)
        reports = json.loads(result.stdout)
        self.assertEqual([report["adapter"] for report in reports], [adapter.address for adapter in adapters])
        for report, adapter in zip(reports, adapters):
            self.assertEqual(report["versions_after"], {"boot_rom": "1.02", "firmware": "1.10"})
            self.assertEqual(adapter.firmware(), "1.10")


class StagedRollout(CliTestCase):
    """--canary and --max-failures: a roll-out that stops starts no adapter after the rule says stop, tells each
    adapter left out and why, and ends with its own status; the adapters that ran keep their own outcomes."""

    FORMAT_REFUSED = ["--refuse", "site ffs format"]

    def fleet(self, failing=(), refused_password=()):
        """Six adapters, those at the indices in failing refusing to format their flash."""
        adapters = [self.simulator(extra=self.FORMAT_REFUSED if index in failing else ()) for index in range(6)]
        wrong = self.path("wrong-password")
        with open(wrong, "w") as out:
            out.write("not-it\n")
        path = self.path("fleet.txt")
        with open(path, "w") as out:
            for index, adapter in enumerate(adapters):
                out.write(adapter.address + ("  " + wrong if index in refused_password else "") + "\n")
        return adapters, path

    def update(self, fleet, *options):
        return self.run_cli("update", "--adapters", fleet, "--firmware", "--yes", "--log-dir", self.path("logs"),
                            *options)

    def rows(self, result):
        """The table: adapter -> its outcome column (which may be words with spaces)."""
        rows = {}
        for line in result.stdout.splitlines()[1:]:
            adapter, rest = line.split(None, 1)
            rows[adapter] = re.split(r"\s{2,}", rest)[0]
        return rows

    def test_a_failing_canary_stops_the_roll_out_before_the_rest(self):
        adapters, fleet = self.fleet(failing={1})
        result = self.update(fleet, "--canary", "2", "--jobs", "2")
        self.assertStatus(result, STOPPED)
        rows = self.rows(result)
        self.assertEqual(list(rows), [adapter.address for adapter in adapters])
        self.assertEqual(rows[adapters[0].address], "ok")
        self.assertEqual(rows[adapters[1].address], "failed")
        for adapter in adapters[2:]:
            self.assertEqual(rows[adapter.address], "not started: canary failed")
            self.assertEqual(adapter.commands(), [], "an adapter after the canaries received a command")
            self.assertEqual(adapter.firmware(), "1.02")
        self.assertEqual(adapters[0].firmware(), "1.10")
        self.assertIn("the roll-out stopped (canary failed): 4 of 6 adapters not started", result.stderr)

    def test_canaries_that_end_well_let_the_rest_follow(self):
        adapters, fleet = self.fleet()
        result = self.update(fleet, "--canary", "2", "--max-failures", "1", "--jobs", "3", "--json")
        self.assertStatus(result, OK)
        self.assertEqual([report["outcome"] for report in json.loads(result.stdout)], ["ok"] * 6)
        self.assertEqual([adapter.firmware() for adapter in adapters], ["1.10"] * 6)

    def test_one_at_a_time_no_adapter_starts_after_the_last_failure_allowed(self):
        adapters, fleet = self.fleet(failing={1, 2, 4})
        result = self.update(fleet, "--max-failures", "2", "--jobs", "1", "--json")
        self.assertStatus(result, STOPPED)
        reports = json.loads(result.stdout)
        self.assertEqual([(report["adapter"], report["outcome"], report["status"]) for report in reports],
                         [(adapters[0].address, "ok", OK), (adapters[1].address, "failed", FAILED),
                          (adapters[2].address, "failed", FAILED)] +
                         [(adapter.address, "stopped", STOPPED) for adapter in adapters[3:]])
        for report, adapter in zip(reports[3:], adapters[3:]):
            self.assertEqual(report["messages"], ["not started: 2 failures"])
            self.assertIsNone(report["versions_before"])
            self.assertEqual(adapter.commands(), [], "an adapter started after the second failure")
        self.assertEqual([adapter.firmware() for adapter in adapters[:3]], ["1.10", "1.02", "1.02"])

    def test_with_several_jobs_those_under_way_finish_and_none_starts_after(self):
        # The first adapter fails at once (its password is refused); the two beside it are under way then.
        adapters, fleet = self.fleet(refused_password={0})
        result = self.update(fleet, "--max-failures", "1", "--jobs", "3")
        self.assertStatus(result, STOPPED)
        rows = self.rows(result)
        self.assertEqual(rows[adapters[0].address], "bad-password")
        started = [adapter for adapter in adapters if adapter.commands()]
        self.assertLessEqual(set(adapter.address for adapter in started),
                             set(adapter.address for adapter in adapters[:3]))
        for adapter in adapters[1:]:
            if adapter in started:
                # Under way when the failure came: finished, not cut off.
                self.assertEqual(rows[adapter.address], "ok")
                self.assertEqual(adapter.firmware(), "1.10")
            else:
                self.assertEqual(rows[adapter.address], "not started: 1 failure")
        for adapter in adapters[3:]:
            self.assertEqual(adapter.commands(), [])

    def test_a_fleet_that_was_not_stopped_keeps_the_status_of_its_first_failure(self):
        # The failure comes last: nothing is left to stop.
        adapters, fleet = self.fleet(refused_password={5})
        result = self.update(fleet, "--max-failures", "1", "--jobs", "2")
        self.assertStatus(result, BAD_PASSWORD)
        self.assertNotIn("not started", result.stdout)
        self.assertEqual([adapter.firmware() for adapter in adapters[:5]], ["1.10"] * 5)


class History(CliTestCase):
    """Every operation rq880 runs on an adapter is appended to $XDG_STATE_HOME/rq880/history.jsonl, which rq880
    history prints; never a password, and never a torn line when fleets write at once."""

    def history_file(self):
        return self.path("state", "rq880", "history.jsonl")

    def records(self):
        with open(self.history_file(), encoding="utf-8") as history:
            return [json.loads(line) for line in history]

    def test_each_operation_is_recorded_and_printed(self):
        import hashlib
        adapter = self.simulator()
        other = self.simulator()
        archive = self.path("before.zip")
        wrong = self.path("wrong-password")
        with open(wrong, "w") as out:
            out.write("not-it\n")
        for args in (["backup", "--adapter", adapter.address, archive],
                     ["update", "--adapter", adapter.address, "--firmware", "--yes"],
                     ["verify", "--adapter", other.address, "--password-file", wrong],
                     ["restore", "--adapter", adapter.address, archive, "--yes"]):
            self.run_cli(*args)
        with open(self.package, "rb") as package:
            sha256 = hashlib.sha256(package.read()).hexdigest()
        records = self.records()
        shown = [(r["program"], r["adapter"], r["operation"], r["outcome"]) for r in records]
        a, o = adapter.address, other.address
        self.assertEqual(shown, [("rq880", a, "verify", "ok"), ("rq880", a, "backup", "ok"),
                                 ("rq880", a, "verify", "ok"), ("rq880", a, "update", "ok"),
                                 ("rq880", o, "verify", "bad-password"),
                                 ("rq880", a, "verify", "ok"), ("rq880", a, "restore", "ok")])
        backup, update, refused, restore = records[1], records[3], records[4], records[6]
        self.assertEqual(backup["archive"], archive)
        self.assertEqual(backup["versions_before"], {"boot_rom": "1.02", "firmware": "1.02"})
        self.assertEqual(update["versions_before"], {"boot_rom": "1.02", "firmware": "1.02"})
        self.assertEqual(update["versions_after"], {"boot_rom": "1.02", "firmware": "1.10"})
        self.assertEqual(update["package_sha256"], sha256)
        self.assertTrue(os.path.isfile(update["setup_copy"]), update)
        self.assertIsNone(refused["versions_before"])
        self.assertEqual(restore["archive"], archive)
        self.assertEqual(restore["versions_before"], {"boot_rom": "1.02", "firmware": "1.10"})
        self.assertEqual(restore["versions_after"], {"boot_rom": "1.02", "firmware": "1.02"})
        self.assertIsNone(restore["package_sha256"])
        for record in records:
            self.assertRegex(record["time"], r"^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z$")
        self.assertEqual(os.stat(self.history_file()).st_mode & 0o777, 0o600)

        # rq880 history: the same records, all or one adapter's, as JSON or as a table.
        listed = self.run_cli("history", "--json")
        self.assertStatus(listed, OK)
        self.assertEqual(json.loads(listed.stdout), records)
        mine = self.run_cli("history", "--json", "--adapter", o.upper().replace("127.0.0.1", "127.0.0.1"))
        self.assertEqual(json.loads(mine.stdout), [refused])
        table = self.run_cli("history", "--adapter", a)
        self.assertStatus(table, OK)
        lines = table.stdout.splitlines()
        self.assertEqual(lines[0].split(), ["TIME", "(UTC)", "PROGRAM", "ADAPTER", "OPERATION", "OUTCOME", "BOOT", "ROM",
                                            "FIRMWARE", "FILES"])
        self.assertEqual(len(lines), 1 + 6)
        self.assertIn("update     ok       1.02      1.02 > 1.10", lines[4])
        self.assertIn("package sha256 " + sha256[:16], lines[4])
        self.assertIn("archive " + archive, lines[2])
        self.assertIn(self.history_file(), table.stderr)
        self.assertNotIn(o, table.stdout)

        # No password, of either account, anywhere in the history.
        with open(self.history_file(), "rb") as history:
            content = history.read()
        for secret in (PASSWORD, "not-it", "halyard"):
            self.assertNotIn(secret.encode(), content)

    def test_fleets_append_at_once_without_a_torn_line(self):
        adapters = [self.simulator() for _ in range(12)]
        fleets = []
        for number in range(3):
            path = self.path("fleet-%d.txt" % number)
            with open(path, "w") as out:
                out.write("\n".join(adapter.address for adapter in adapters[number::3]) + "\n")
            fleets.append(path)
        # Three fleets at once, three times over: each adapter has one login at a time.
        for round_ in range(3):
            runs = [self.start_cli("verify", "--adapters", fleet, "--jobs", "4", "--log-dir",
                                   self.path("logs-%d-%d" % (round_, number)))
                    for number, fleet in enumerate(fleets)]
            for run in runs:
                self.assertEqual(run.wait(timeout=120), OK, run.stderr.read())
        with open(self.history_file(), encoding="utf-8") as history:
            lines = history.read().split("\n")
        self.assertEqual(lines[-1], "", "the file ends with a whole line")
        records = [json.loads(line) for line in lines[:-1]]
        counted = {}
        for record in records:
            self.assertEqual((record["operation"], record["outcome"]), ("verify", "ok"))
            counted[record["adapter"]] = counted.get(record["adapter"], 0) + 1
        self.assertEqual(counted, {adapter.address: 3 for adapter in adapters})
        listed = self.run_cli("history", "--json")
        self.assertEqual(len(json.loads(listed.stdout)), 36)
        self.assertNotIn("warning", listed.stderr)

    def test_a_history_that_cannot_be_written_is_told_and_fails_nothing(self):
        adapter = self.simulator()
        # A folder where the history file should be.
        os.makedirs(self.history_file())
        archive = self.path("b.zip")
        result = self.run_cli("backup", "--adapter", adapter.address, archive)
        self.assertStatus(result, OK)
        self.assertTrue(os.path.isfile(archive))
        self.assertEqual(result.stderr.count("could not be added to the history of operations"), 2, result.stderr)
        listed = self.run_cli("history")
        self.assertStatus(listed, FAILED)
        self.assertIn("the history cannot be read", listed.stderr)

class OneAdapterOneRun(CliTestCase):
    """Two runs never work on one adapter at once, and a run that did not finish is finished by the next."""

    def lock_file(self, adapter):
        # No runtime folder in the tests' environment: the locks live in the state folder.
        folder = self.path("state", "rq880", "locks")
        os.makedirs(folder, mode=0o700, exist_ok=True)
        return os.path.join(folder, "127.0.0.1_%d.lock" % adapter.port)

    def written_by_session(self, adapter):
        return [line for line in adapter.commands() if line.startswith("JTV_GHI ")]

    def test_an_adapter_held_by_another_run_is_left_alone(self):
        adapter = self.simulator()
        with open(self.lock_file(adapter), "w") as held:
            fcntl.flock(held, fcntl.LOCK_EX)
            held.write("rq880-wizard 4242 update\n")
            held.flush()
            for args in (["backup", "--adapter", adapter.address, self.path("b.zip")],
                         ["update", "--adapter", adapter.address, "--yes"]):
                result = self.run_cli(*args)
                self.assertStatus(result, BUSY)
                self.assertIn("Another program is working on this adapter.", result.stderr)
                self.assertIn("rq880-wizard, process 4242, update", result.stderr)
        self.assertEqual(self.written_by_session(adapter), [], "nothing but the verification reached it")
        self.assertFalse(os.path.exists(self.path("b.zip")))

    def test_two_updates_started_together_update_the_adapter_once(self):
        adapter = self.simulator(extra=["--rate-kbps", "64"])
        first = self.start_cli("update", "--adapter", adapter.address, "--firmware", "--yes")
        time.sleep(0.05)
        second = self.start_cli("update", "--adapter", "localhost:%d" % adapter.port, "--firmware", "--yes")
        results = sorted([first.wait(timeout=120), second.wait(timeout=120)])
        self.assertEqual(results, [OK, BUSY], [p.stderr.read() for p in (first, second)])
        self.assertEqual(sum(1 for line in adapter.commands() if line.endswith("site ffs format")), 1)
        self.assertEqual(adapter.firmware(), "1.10")

    def test_a_fleet_names_each_adapter_once_and_gives_each_an_archive(self):
        adapters = [self.simulator(), self.simulator()]
        fleet = self.path("fleet.txt")
        cases = [
            # One adapter under two names.
            ("%s\nlocalhost:%d\n" % (adapters[0].address, adapters[0].port), self.path("{adapter}.zip"),
             "are the same adapter"),
            # One archive for two adapters.
            ("%s\n%s\n" % (adapters[0].address, adapters[1].address), self.path("all.zip"),
             "the same archive for more than one adapter"),
        ]
        for text, archive, told in cases:
            with open(fleet, "w") as out:
                out.write(text)
            result = self.run_cli("backup", "--adapters", fleet, "--log-dir", self.path("logs"), archive)
            self.assertStatus(result, USAGE)
            self.assertIn(told, result.stderr)
        for adapter in adapters:
            self.assertEqual(adapter.commands(), [], "nothing was sent")
        self.assertEqual([name for name in os.listdir(self.temp) if name.endswith(".zip")], [])

    def test_a_cut_update_is_noted_told_and_finished_with_the_adapters_own_setup(self):
        # The line drops during the upload of the adapter's setup, after the format.
        adapter = self.simulator(extra=["--drop-after-bytes", "4", "--drop-path", "/setup",
                                        "--drop-direction", "stor"])
        with open(os.path.join(adapter.root, "setup"), "rb") as own:
            setup = own.read()
        first = self.run_cli("update", "--adapter", adapter.address, "--firmware", "--yes")
        self.assertStatus(first, FAILED)
        copies = re.findall(r"\S+\.rq880-setup", first.stderr)
        self.assertEqual(len(set(copies)), 1, first.stderr)
        self.assertEqual(first.stderr.count("A copy of the adapter's own setup file is kept"), 1, first.stderr)

        verified = self.run_cli("verify", "--adapter", adapter.address, "--json")
        self.assertStatus(verified, OK)
        report = json.loads(verified.stdout)
        self.assertEqual(report["unfinished_update"]["setup_copy"], copies[0])
        self.assertIn("An earlier update of this adapter did not finish.", verified.stderr)

        # The same command again: the adapter's setup comes from the copy, not
        # from what the cut left on the adapter.
        again = self.run_cli("update", "--adapter", adapter.address, "--firmware", "--yes")
        self.assertStatus(again, OK)
        self.assertIn("The adapter's own setup file is put back", again.stderr)
        with open(os.path.join(adapter.root, "setup"), "rb") as now:
            self.assertEqual(now.read(), setup)
        self.assertEqual(adapter.firmware(), "1.10")
        self.assertIsNone(json.loads(self.run_cli("verify", "--adapter", adapter.address,
                                                  "--json").stdout)["unfinished_update"])


class HelpAndManual(CliTestCase):
    """--help and the man page, written at build time, name the same commands, options, arguments and statuses,
    and the parser refuses an option where they do not show it."""

    def manual(self):
        path = os.environ.get("RQ880_MANUAL_PAGE") or os.path.join(os.path.dirname(RQ880), "rq880.1")
        with open(path) as page:
            return page.read()

    def help(self):
        result = self.run_cli("--help")
        self.assertStatus(result, OK)
        return result.stdout

    @staticmethod
    def plain(roff):
        return roff.replace("\\fR", "").replace("\\fI", "").replace("\\-", "-")

    def test_help_matches_the_man_page(self):
        manual = self.manual().replace("\\-", "-")
        help_text = self.help()
        options = lambda text: set(re.findall(r"(?<![\w-])--[a-z][a-z-]*", text))
        self.assertEqual(options(help_text), options(manual))
        help_statuses = set(re.findall(r"^  (\d+) ", help_text, re.M))
        manual_statuses = set(re.findall(r"^\.B (\d+)$", manual, re.M))
        self.assertEqual(help_statuses, manual_statuses)
        self.assertEqual(help_statuses, {str(s) for s in (OK, FAILED, USAGE, TIMEOUT, NAME, BAD_PASSWORD, CONNECT,
                                                          NO_RETURN, NOT_CONFIRMED, BUSY, STOPPED, INTERRUPTED)})

    def test_each_option_with_its_argument_in_the_same_order(self):
        help_text = self.help()
        listed = help_text[help_text.index("\nOptions:\n"):help_text.index("\nExit status:\n")]
        in_help = re.findall(r"^  (--[a-z-]+)(?: (\S+))?\s{2,}", listed, re.M)
        in_manual = [(self.plain(name), self.plain(argument)) for name, argument in
                     re.findall(r'^\.TP\n\.BI? (\\-\\-[a-z\\-]+)(?: " ([^"]+)")?$', self.manual(), re.M)]
        self.assertGreaterEqual(len(in_help), 15)
        self.assertEqual(in_help, in_manual)

    def test_usage_lines_match_the_synopsis(self):
        help_text = self.help()
        in_help = [" ".join(line.split()) for line in re.findall(r"^  (rq880 .*)$", help_text, re.M)]
        manual = self.manual()
        synopsis = manual[manual.index(".SH SYNOPSIS\n"):]
        synopsis = synopsis[len(".SH SYNOPSIS\n"):synopsis.index("\n.PP\n")]
        in_manual = []
        for block in synopsis.split("\n.br\n"):
            words = []
            for line in block.splitlines():
                words += self.plain(line.partition(" ")[2]).split()
            in_manual.append(" ".join(words).replace("[ ", "[").replace(" ]", "]"))
        self.assertEqual([line.split()[1] for line in in_help],
                         ["verify", "versions", "backup", "update", "restore", "history"])
        self.assertEqual(in_help, in_manual)

    def test_an_option_is_refused_where_the_usage_does_not_show_it(self):
        usage = {line.split()[1]: line for line in re.findall(r"^  (rq880 .*)$", self.help(), re.M)}
        adapter = self.simulator()
        archive = self.path("x.zip")
        base = {"verify": ["--adapter", adapter.address], "versions": [],
                "backup": ["--adapter", adapter.address, archive], "update": ["--adapter", adapter.address],
                "restore": ["--adapter", adapter.address, archive], "history": []}
        shown = {"--adapter": "NAME", "--boot-rom": None, "--firmware": None, "--backup": archive, "--package": archive}
        refused = 0
        for command, line in usage.items():
            for option, value in shown.items():
                if re.search(r"(?<![\w-])%s(?![\w-])" % re.escape(option), line):
                    continue
                with self.subTest(command=command, option=option):
                    args = [command, *base[command], option] + ([value] if value else [])
                    result = self.run_cli(*args)
                    self.assertStatus(result, USAGE)
                    self.assertIn("%s goes with " % option, result.stderr)
                    refused += 1
        self.assertGreaterEqual(refused, 12)
        self.assertEqual(adapter.commands(), [], "something was sent to the adapter")


class Terminal(CliTestCase):
    """On a terminal: the y/N question, the bar and the countdown, the password prompt."""

    def run_on_terminal(self, args, answers, env):
        pid, fd = pty.fork()
        if pid == 0:
            os.chdir(self.temp)
            os.execve(self.program, [self.program, *args], env)
        output = b""
        pending = list(answers)
        status = None
        end = time.monotonic() + 120
        while time.monotonic() < end:
            ready, _, _ = select.select([fd], [], [], 0.1)
            if ready:
                try:
                    chunk = os.read(fd, 4096)
                except OSError:
                    chunk = b""
                if not chunk:
                    break
                output += chunk
            while pending and pending[0][0].encode() in output:
                os.write(fd, pending.pop(0)[1].encode())
        else:
            os.kill(pid, signal.SIGKILL)
            output += b"\n[killed: still running after two minutes]"
        _, status = os.waitpid(pid, 0)
        os.close(fd)
        return os.waitstatus_to_exitcode(status), output.decode(errors="replace")

    def test_question_bar_and_countdown(self):
        adapter = self.simulator()
        env = self.environment(RQ880_PASSWORD=None, RQ880_TEST_WAIT_SCALE="0.1")
        status, screen = self.run_on_terminal(
            ["update", "--adapter", adapter.address, "--firmware"],
            [("Password of the administrator's account", PASSWORD + "\n"), ("[y/N]", "y\n")], env)
        self.assertEqual(status, OK, screen)
        self.assertNotIn(PASSWORD, screen, "the password was echoed")
        self.assertIn("WARNING! The operations that are about to be performing", screen)
        self.assertRegex(screen, r"\[[#.]{20}\] +\d+%  Updating the Firmware\.")
        self.assertRegex(screen, r"Waiting for adapter to come back from reboot\.  \d+ s")
        self.assertEqual(adapter.firmware(), "1.10")

    def test_no_is_the_default_answer(self):
        adapter = self.simulator()
        status, screen = self.run_on_terminal(["update", "--adapter", adapter.address],
                                              [("[y/N]", "\n")], self.environment())
        self.assertEqual(status, NOT_CONFIRMED, screen)
        self.assertEqual(adapter.changing_commands(), [])
        self.assertFalse(adapter.saw("USER JTV_GHI"))


if __name__ == "__main__":
    main()
