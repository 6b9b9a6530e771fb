#!/usr/bin/python3
"""The Ansible collection rq880.adapters against simulated adapters: the
modules as a playbook uses them, check mode, failures, the rolling update of
docs/fleet.md and the modules' documentation. Run one group:
collection_test.py Firmware (see CMakeLists.txt)."""
import datetime
import fcntl
import importlib
import json
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from collection_support import SOURCE, CollectionTestCase, ansible_environment  # noqa: E402
from cli_support import PYTHON, MAKE_SAMPLE, main  # noqa: E402

MODULES = ("info", "backup", "firmware")

# One task of a module with every option from the host's variables (omitted
# where a host has none), so that each host of an inventory is one case. With
# only_for, the task runs for the hosts whose rq880_task names the module.
MODULE_OPTIONS = {
    "info": "",
    "backup": '\n        dest: "{{ rq880_dest }}"',
    "firmware": ('\n        package: "{{ rq880_package_here | default(rq880_package) }}"'
                 '\n        version: "{{ rq880_version | default(omit) }}"'),
}
PLAY = """
- hosts: adapters
  gather_facts: false
  tasks:"""


def task(module, only_for=False):
    return """
    - name: %s
      rq880.adapters.%s:
        adapter: "{{ rq880_adapter }}"
        password: "{{ rq880_password | default(omit) }}"
        password_file: "{{ rq880_password_file | default(omit) }}"
        rq880: "{{ rq880_program | default(rq880) }}"%s
""" % (module, module, MODULE_OPTIONS[module]) + ("""      when: rq880_task == "%s"
""" % module if only_for else "")


class Firmware(CollectionTestCase):
    """Only an adapter older than the package is updated, and changed says so."""

    def test_first_run_updates_and_a_second_changes_nothing(self):
        play = PLAY + task("firmware")
        cases = {
            # host: simulator switches, variables, versions after each run, parts updated by the first run
            "older": ({}, {}, ("1.10", "1.10"), ["boot_rom", "firmware"]),
            "firmware-older": ({"extra": ["--boot-version", "1.10"]}, {"rq880_version": "1.10"}, ("1.10", "1.10"),
                               ["firmware"]),
            "boot-rom-older": ({"firmware": "1.10"}, {}, ("1.10", "1.10"), ["boot_rom"]),
            "current": ({"firmware": "1.10", "extra": ["--boot-version", "1.10"]}, {}, ("1.10", "1.10"), []),
            "newer": ({"firmware": "2.01", "extra": ["--boot-version", "1.10a"]}, {"rq880_version": "1.10"},
                      ("1.10a", "2.01"), []),
        }
        adapters = {host: self.simulator(**switches) for host, (switches, _, _, _) in cases.items()}
        before = {host: (adapter.boot_version(), adapter.firmware()) for host, adapter in adapters.items()}
        inventory = self.inventory({"adapters": {host: self.adapter_vars(adapters[host], **variables)
                                                 for host, (_, variables, _, _) in cases.items()}})

        first = self.playbook(play, inventory)
        self.assertEqual(first.rc, 0, first.describe())
        for host, (_, _, after, updated) in cases.items():
            with self.subTest(host=host, run=1):
                result = first.results("firmware")[host]
                self.assertEqual(result["changed"], bool(updated), result)
                self.assertEqual(result["updated"], updated)
                self.assertEqual(result["boot_rom"], {"before": before[host][0], "after": after[0]})
                self.assertEqual(result["firmware"], {"before": before[host][1], "after": after[1]})
                self.assertEqual((adapters[host].boot_version(), adapters[host].firmware()), after)
                self.assertEqual(result["package_versions"], {"boot_rom": "1.10", "firmware": "1.10"})
                if not updated:
                    self.assertEqual(adapters[host].changing_commands(), [], "an adapter not older was left alone")
                if "boot_rom" not in updated:
                    self.assertFalse(adapters[host].saw("site execute"), "no boot ROM burnt")

        changing = {host: len(adapter.changing_commands()) for host, adapter in adapters.items()}
        second = self.playbook(play, inventory)
        self.assertEqual(second.rc, 0, second.describe())
        for host, (_, _, after, _) in cases.items():
            with self.subTest(host=host, run=2):
                result = second.results("firmware")[host]
                self.assertFalse(result["changed"], result)
                self.assertEqual(result["updated"], [])
                self.assertEqual(result["boot_rom"], {"before": after[0], "after": after[0]})
                self.assertEqual(result["firmware"], {"before": after[1], "after": after[1]})
                self.assertEqual(adapters[host].changing_commands()[changing[host]:], [])
                self.assertEqual(second.stats()[host]["changed"], 0)

    def test_an_unfinished_update_is_finished_whatever_the_versions_say(self):
        # An update cut after the format (the line drops while the adapter's setup goes up) leaves a note on
        # this host; the half-written adapter's version file is the new one already.
        adapter = self.simulator(extra=["--boot-version", "1.10", "--drop-after-bytes", "4", "--drop-path", "/setup",
                                        "--drop-direction", "stor"])
        with open(os.path.join(adapter.root, "setup"), "rb") as own:
            setup = own.read()
        cut = self.run_cli("update", "--adapter", adapter.address, "--firmware", "--yes")
        self.assertEqual(cut.returncode, 1, cut.stderr)
        with open(os.path.join(adapter.root, "version.txt"), "w") as version:
            version.write("1.10\r\n")
        inventory = self.inventory({"adapters": {"cut": self.adapter_vars(adapter)}})
        play = PLAY + task("info") + task("firmware")

        sent = len(adapter.changing_commands())
        check = self.playbook(play, inventory, "--check")
        self.assertEqual(check.rc, 0, check.describe())
        planned = check.results("firmware")["cut"]
        self.assertEqual((planned["changed"], planned["updated"]), (True, ["firmware"]), planned)
        self.assertEqual(planned["unfinished_update"]["operation"], "update")
        self.assertEqual(check.results("info")["cut"]["unfinished_update"], planned["unfinished_update"])
        self.assertEqual(adapter.changing_commands()[sent:], [], "check mode sent a change")

        first = self.playbook(play, inventory)
        self.assertEqual(first.rc, 0, first.describe())
        result = first.results("firmware")["cut"]
        self.assertEqual((result["changed"], result["updated"]), (True, ["firmware"]), result)
        self.assertEqual(result["firmware"], {"before": "1.10", "after": "1.10"})
        with open(os.path.join(adapter.root, "setup"), "rb") as now:
            self.assertEqual(now.read(), setup, "the adapter's own setup is back")

        second = self.playbook(play, inventory)
        self.assertEqual(second.rc, 0, second.describe())
        again = second.results("firmware")["cut"]
        self.assertEqual((again["changed"], again["updated"], again["unfinished_update"]), (False, [], None), again)

    def test_a_package_without_the_version_asked_for_is_refused_before_the_adapter_is_asked(self):
        adapter = self.simulator()
        other = self.path("v2.01.zip")
        subprocess.run([PYTHON, MAKE_SAMPLE, "--package", other, "--package-version", "2.01"], check=True)
        cases = {
            "not-in-package": ({"rq880_version": "2.00"}, "holds run-time firmware 1.10 (boot ROM 1.10), not 2.00"),
            "other-package": ({"rq880_version": "1.10", "rq880_package_here": other}, "not 1.10"),
            "no-package": ({"rq880_package_here": self.path("missing.zip")}, "the update package cannot be read"),
        }
        inventory = self.inventory({"adapters": {host: self.adapter_vars(adapter, **variables)
                                                 for host, (variables, _) in cases.items()}})
        run = self.playbook(PLAY + task("firmware"), inventory)
        self.assertNotEqual(run.rc, 0, run.describe())
        for host, (_, message) in cases.items():
            with self.subTest(host):
                result = run.results("firmware")[host]
                self.assertTrue(result.get("failed"), result)
                self.assertFalse(result["changed"])
                self.assertIn(message, result["msg"])
        self.assertEqual(adapter.commands(), [], "nothing was sent to the adapter")


class Failures(CollectionTestCase):
    """A failure names rq880's exit status, its outcome and its messages."""

    def test_each_failure_is_told_with_rq880s_status(self):
        wrong = self.path("wrong-password")
        with open(wrong, "w") as out:
            out.write("not-it\n")
        gone = self.simulator()
        gone_address = gone.address
        gone.stop()
        cases = {
            # host: simulator switches (None: an address where nothing listens), variables, task,
            #       status, outcome, text in msg, changed
            "bad-password": ({}, {"rq880_password_file": wrong}, "info", 5, "bad-password",
                             "the adapter refused the password", False),
            "nobody-there": (None, {}, "info", 6, "connect-failed", "could not connect", False),
            "format-refused": ({"extra": ["--refuse", "site ffs format"]}, {}, "firmware", 1, "failed",
                               "site ffs format refused by the adapter", True),
            "never-returns": ({"extra": ["--never-return"]}, {}, "firmware", 7, "no-return",
                              "did not come back after its restart", True),
            "folder-missing": ({}, {"rq880_dest": self.path("no", "such", "folder", "x.zip")}, "backup", 2,
                               "usage", "does not exist. Nothing was sent to the adapter.", False),
            # Another run holds the adapter: nothing is sent, so nothing changed.
            "held": ({}, {}, "firmware", 9, "busy", "another run of rq880 or of the wizard is working on the adapter",
                     False),
        }
        hosts = {}
        adapters = {}
        for host, (switches, variables, module, _, _, _, _) in cases.items():
            if switches is None:
                variables = dict(variables, rq880_adapter=gone_address)
                hosts[host] = dict(self.adapter_vars(gone, **variables), rq880_task=module)
            else:
                adapters[host] = self.simulator(**switches)
                hosts[host] = dict(self.adapter_vars(adapters[host], **variables), rq880_task=module)
        play = PLAY + "".join(task(module, only_for=True) for module in MODULES)
        locks = self.path("state", "rq880", "locks")
        os.makedirs(locks, mode=0o700, exist_ok=True)
        with open(os.path.join(locks, "127.0.0.1_%d.lock" % adapters["held"].port), "w") as held:
            fcntl.flock(held, fcntl.LOCK_EX)
            held.write("rq880-wizard 4242 update\n")
            held.flush()
            run = self.playbook(play, self.inventory({"adapters": hosts}))
        self.assertNotEqual(run.rc, 0, run.describe())
        self.assertEqual(adapters["held"].changing_commands(), [], "nothing was sent to the adapter held")
        for host, (_, _, module, status, outcome, text, changed) in cases.items():
            with self.subTest(host):
                result = run.results(module)[host]
                self.assertTrue(result.get("failed"), result)
                self.assertEqual((result["status"], result["outcome"]), (status, outcome))
                self.assertIn("rq880 exit status %d" % status, result["msg"])
                self.assertIn(text, result["msg"])
                self.assertEqual(result["changed"], changed)
        self.assertEqual(run.results("firmware")["format-refused"]["updated"], ["boot_rom"],
                         "the boot ROM was burnt before the firmware failed")

    def test_bad_options_are_refused_before_rq880_runs(self):
        adapter = self.simulator()
        cases = {
            # host: variables, text in msg
            "no-program": ({"rq880_program": self.path("no-such-rq880")}, "is not an executable program"),
            "not-on-path": ({"rq880_program": "no-such-rq880"}, "was not found on PATH"),
            "no-password": ({"rq880_password_file": None}, "no password for"),
            "two-passwords": ({"rq880_password": "a-second-password"}, "mutually exclusive: password|password_file"),
        }
        hosts = {}
        for host, (variables, _) in cases.items():
            hosts[host] = {key: value for key, value in self.adapter_vars(adapter, **variables).items()
                           if value is not None}
        run = self.playbook(PLAY + task("info"), self.inventory({"adapters": hosts}))
        for host, (_, text) in cases.items():
            with self.subTest(host):
                result = run.results("info")[host]
                self.assertTrue(result.get("failed"), result)
                self.assertIn(text, result["msg"])
        self.assertEqual(adapter.commands(), [])


class CheckMode(CollectionTestCase):
    """--check: the versions are read, nothing that changes an adapter is sent."""

    def test_check_mode_reads_and_changes_nothing(self):
        cases = {
            # host: simulator switches, firmware changed, parts it would update
            "older": ({}, True, ["boot_rom", "firmware"]),
            "current": ({"firmware": "1.10", "extra": ["--boot-version", "1.10"]}, False, []),
        }
        adapters = {host: self.simulator(**switches) for host, (switches, _, _) in cases.items()}
        before = {host: (adapter.boot_version(), adapter.firmware(), self.tree(adapter.root))
                  for host, adapter in adapters.items()}
        inventory = self.inventory({"adapters": {
            host: self.adapter_vars(adapter, rq880_dest=self.path(host + ".zip")) for host, adapter in adapters.items()}})
        run = self.playbook(PLAY + task("info") + task("firmware") + task("backup"), inventory, "--check")
        self.assertEqual(run.rc, 0, run.describe())
        for host, (_, changed, updated) in cases.items():
            with self.subTest(host):
                adapter = adapters[host]
                firmware = run.results("firmware")[host]
                self.assertEqual((firmware["changed"], firmware["updated"]), (changed, updated))
                self.assertEqual(firmware["boot_rom"]["after"], "1.10", "what the update would install")
                self.assertEqual(firmware["firmware"]["after"], "1.10")
                self.assertFalse(run.results("info")[host]["changed"])
                backup = run.results("backup")[host]
                self.assertTrue(backup["changed"])
                self.assertEqual(backup["archive"], self.path(host + ".zip"))
                self.assertFalse(os.path.exists(self.path(host + ".zip")), "no archive written in check mode")

                self.assertTrue(adapter.saw("site version"), "the versions were read")
                site = [line for line in adapter.commands() if line.split(" ", 1)[-1].lower().startswith("site")]
                self.assertEqual({line.split(" ", 1)[-1] for line in site}, {"site version"})
                self.assertFalse(adapter.saw("STOR"))
                self.assertEqual(adapter.changing_commands(), [])
                self.assertEqual((adapter.boot_version(), adapter.firmware(), self.tree(adapter.root)), before[host])


class InfoAndBackup(CollectionTestCase):
    """info changes nothing; backup writes the archive it names."""

    def test_info_reads_the_versions_and_never_changes(self):
        adapters = {"lab-1": self.simulator(), "lab-2": self.simulator(firmware="1.10a")}
        wrapper = self.path("rq880-argv")
        argv_log = self.path("argv.log")
        with open(wrapper, "w") as out:
            # The real program, with its command line and where its password
            # came from written down.
            out.write('#!/bin/sh\nprintf "%%s|" "$@" >>"%s"\necho "${RQ880_PASSWORD+env}" >>"%s"\nexec "%s" "$@"\n'
                      % (argv_log, argv_log, self.program))
        os.chmod(wrapper, 0o755)
        secret_env = self.simulator(password="only-in-the-environment")
        adapters["lab-3"] = secret_env
        hosts = {host: self.adapter_vars(adapter) for host, adapter in adapters.items()}
        hosts["lab-3"] = dict(ansible_connection="local", rq880_adapter=secret_env.address,
                              rq880_password="only-in-the-environment", rq880_program=wrapper)
        run = self.playbook(PLAY + task("info") + task("info"), self.inventory({"adapters": hosts}), "-vvv")
        self.assertEqual(run.rc, 0, run.describe())
        expected = {"lab-1": ("1.02", "1.02"), "lab-2": ("1.02", "1.10a"), "lab-3": ("1.02", "1.02")}
        for host, adapter in adapters.items():
            with self.subTest(host):
                result = run.results("info")[host]
                self.assertFalse(result["changed"])
                self.assertEqual((result["boot_rom"], result["firmware"]), expected[host])
                self.assertEqual(adapter.changing_commands(), [])
        self.assertEqual(run.stats()["lab-1"]["changed"], 0)
        with open(argv_log) as log:
            calls = log.read().splitlines()
        self.assertEqual(len(calls), 2, calls)
        for call in calls:
            self.assertTrue(call.endswith("|env"), "the password went through the environment: " + call)
            self.assertNotIn("only-in-the-environment", call)
        self.assertNotIn("only-in-the-environment", run.stdout + run.stderr)

    def test_backup_writes_the_archive_it_returns(self):
        adapter = self.simulator()
        os.makedirs(self.path("backups"))
        inventory = self.inventory({"adapters": {"lab-1": self.adapter_vars(adapter)}})
        for dest, expected in ((self.path("backups", "lab-1.zip"), self.path("backups", "lab-1.zip")),
                               (self.path("backups", "{adapter}-{date}.zip"),
                                self.path("backups", "%s-%s.zip" % (adapter.address.replace(":", "_"),
                                                                    datetime.datetime.utcnow().strftime("%Y-%m-%d"))))):
            with self.subTest(dest):
                run = self.playbook(PLAY + task("backup"), inventory, "-e", "rq880_dest=" + dest)
                self.assertEqual(run.rc, 0, run.describe())
                result = run.results("backup")["lab-1"]
                self.assertTrue(result["changed"])
                self.assertEqual(result["archive"], expected)
                self.assertEqual((result["boot_rom"], result["firmware"]), ("1.02", "1.02"))
                members = self.zip_members(result["archive"])
                self.assertEqual(members["QRB.o"], self.tree(adapter.root)["QRB.o"])
        self.assertEqual(adapter.changing_commands(), [])

    def test_a_relative_dest_is_refused(self):
        adapter = self.simulator()
        inventory = self.inventory({"adapters": {"lab-1": self.adapter_vars(adapter)}})
        run = self.playbook(PLAY + task("backup"), inventory, "-e", "rq880_dest=lab-1.zip")
        result = run.results("backup")["lab-1"]
        self.assertTrue(result.get("failed"), result)
        self.assertIn("absolute", result["msg"])
        self.assertEqual(adapter.commands(), [])


class RollingUpdate(CollectionTestCase):
    """docs/fleet/rq880-rolling-update.yml as it is: batches of 1, 2 and a
    quarter; a batch with more than a quarter failed ends the play."""

    PLAYBOOK = os.path.join(SOURCE, "docs", "fleet", "rq880-rolling-update.yml")

    def test_a_failing_batch_stops_the_later_ones(self):
        with open(self.PLAYBOOK) as playbook, open(os.path.join(SOURCE, "docs", "fleet.md")) as page:
            self.assertIn(playbook.read(), page.read(), "docs/fleet.md shows the playbook as it is")
        # Batches: [lab-1], [lab-2, lab-3], [lab-4], [lab-5], [lab-6]; lab-3's
        # flash refuses the format, so the second batch fails at 50 %.
        switches = {"lab-3": ["--refuse", "site ffs format"]}
        names = ["lab-%d" % n for n in range(1, 7)]
        adapters = {name: self.simulator(extra=switches.get(name, [])) for name in names}
        inventory = self.inventory({"rq880_adapters": {
            name: {"rq880_adapter": adapter.address, "rq880_password_file": self.password_file}
            for name, adapter in adapters.items()}})
        run = self.playbook(self.PLAYBOOK, inventory, "-e", "rq880_work=" + self.path("site"))
        self.assertNotEqual(run.rc, 0, run.describe())

        updates = run.results("Update the adapter")
        self.assertEqual(sorted(updates), ["lab-1", "lab-2", "lab-3"])
        for name in ("lab-1", "lab-2"):
            with self.subTest(name):
                self.assertTrue(updates[name]["changed"])
                self.assertEqual(updates[name]["firmware"], {"before": "1.02", "after": "1.10"})
                self.assertEqual((adapters[name].boot_version(), adapters[name].firmware()), ("1.10", "1.10"))
                date = datetime.datetime.utcnow().strftime("%Y-%m-%d")
                archive = self.path("site", name, "before-update-%s.zip" % date)
                self.assertEqual(self.zip_members(archive)["version.txt"].strip(), b"1.02")
        self.assertTrue(updates["lab-3"].get("failed"))
        self.assertEqual(updates["lab-3"]["status"], 1)
        self.assertIn("site ffs format refused by the adapter", updates["lab-3"]["msg"])
        for name in ("lab-4", "lab-5", "lab-6"):
            self.assertEqual(adapters[name].commands(), [], name + "'s batch was never started")
            self.assertNotIn(name, run.stats())


class Documentation(CollectionTestCase):
    """ansible-doc shows every module, as its code takes its options."""

    def test_ansible_doc_matches_each_modules_options(self):
        env = ansible_environment(self.path("doc-home"), ANSIBLE_COLLECTIONS_PATH=self.collection.path)
        sys.path.insert(0, self.collection.path)
        try:
            for name in MODULES:
                with self.subTest(name):
                    shown = subprocess.run(["ansible-doc", "rq880.adapters." + name], env=env,
                                           capture_output=True, text=True, timeout=60)
                    self.assertEqual(shown.returncode, 0, shown.stderr)
                    for heading in ("OPTIONS", "EXAMPLES", "RETURN VALUES", "adapter", "password_file"):
                        self.assertIn(heading, shown.stdout)
                    documented = json.loads(subprocess.run(
                        ["ansible-doc", "--json", "rq880.adapters." + name], env=env, check=True,
                        capture_output=True, text=True, timeout=60).stdout)["rq880.adapters." + name]
                    options = documented["doc"]["options"]
                    code = importlib.import_module("ansible_collections.rq880.adapters.plugins.modules." + name)
                    self.assertEqual(set(options), set(code.ARGUMENT_SPEC))
                    for option, spec in code.ARGUMENT_SPEC.items():
                        self.assertEqual(options[option].get("type", "str"), spec.get("type", "str"), option)
                        self.assertEqual(options[option].get("required", False), spec.get("required", False),
                                         option)
                        self.assertEqual(options[option].get("default"), spec.get("default"), option)
                        self.assertEqual(options[option].get("choices"), spec.get("choices"), option)
                    self.assertTrue(code.ARGUMENT_SPEC["password"]["no_log"])
                    self.assertTrue(documented["doc"]["attributes"]["check_mode"]["support"] == "full")
                    self.assertTrue(documented["examples"].strip())
                    self.assertTrue(documented["return"])
        finally:
            sys.path.remove(self.collection.path)

    def test_the_collection_carries_the_programs_version(self):
        with open(os.path.join(SOURCE, "CMakeLists.txt")) as cmake:
            version = re.search(r"project\(\S+ .*VERSION (\d+)\.(\d+)(?:\.(\d+))?", cmake.read())
        with open(os.path.join(self.collection.root, "MANIFEST.json")) as manifest:
            info = json.load(manifest)["collection_info"]
        self.assertEqual(info["version"], "%s.%s.%s" % (version.group(1), version.group(2), version.group(3) or 0))
        self.assertEqual((info["namespace"], info["name"]), ("rq880", "adapters"))


if __name__ == "__main__":
    main()
