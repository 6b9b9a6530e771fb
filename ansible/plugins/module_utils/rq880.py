# -*- coding: utf-8 -*-
"""What the modules of rq880.adapters share: the options every module takes,
running rq880 with --json, reading the object it prints, and saying why it
failed. No FTP here: everything that talks to an adapter is rq880's."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import json
import os
import re

# rq880's exit statuses (rq880 --help, man rq880), as a failed task says them.
EXIT_STATUSES = {
    0: "everything asked for was done",
    1: "the operation did not finish, or the adapter came back with other versions",
    2: "bad command line or bad input; nothing was sent to the adapter",
    3: "the adapter did not answer in time",
    4: "the adapter's name could not be resolved",
    5: "the adapter refused the password",
    6: "rq880 could not connect to the adapter",
    7: "the adapter did not come back after its restart",
    8: "the operation was not confirmed",
    9: "another run of rq880 or of the wizard is working on the adapter; nothing was sent to it",
    10: "a staged roll-out stopped before every adapter was started",
    130: "rq880 was stopped by SIGINT or SIGTERM",
}


def adapter_argument_spec(**more):
    """The options of every module (documented in the doc fragment
    rq880.adapters.adapter), with a module's own added."""
    spec = dict(
        adapter=dict(type="str", required=True),
        password=dict(type="str", no_log=True),
        password_file=dict(type="path", no_log=False),
        rq880=dict(type="str", default="rq880"),
    )
    spec.update(more)
    return spec


ADAPTER_MUTUALLY_EXCLUSIVE = [("password", "password_file")]


class Version:
    """A boot ROM or firmware version as rq880 reads it: major, minor (a whole
    number, so 1.10 is newer than 1.9) and one optional letter. rq880 shows
    0.00 without a letter (a version it could not read) as "Unknown"."""

    _FORM = re.compile(r"(\d*)(?:\.(\d*))?([A-Za-z]?)")

    def __init__(self, text):
        self.text = "" if text is None or text == "Unknown" else str(text)
        match = self._FORM.match(self.text)
        self.major = int(match.group(1) or 0)
        self.minor = int(match.group(2) or 0)
        self.letter = match.group(3) or " "

    def _key(self):
        return (self.major, self.minor, ord(self.letter))

    def __eq__(self, other):
        return self._key() == other._key()

    def __ne__(self, other):
        return not self == other

    def __lt__(self, other):
        return self._key() < other._key()

    def __gt__(self, other):
        return other < self


PARTS = ("boot_rom", "firmware")


def newer_parts(package_versions, installed_versions):
    """The parts ("boot_rom", "firmware") that the package holds newer than
    what is installed: what rq880 update installs when asked for nothing in
    particular."""
    return [part for part in PARTS
            if Version(package_versions.get(part)) > Version(installed_versions.get(part))]


class Rq880Run:
    """One run of rq880: its exit status, its --json object (None when it
    printed none), and what it wrote."""

    def __init__(self, command, rc, stdout, stderr):
        self.command = command
        self.rc = rc
        self.stdout = stdout or ""
        self.stderr = stderr or ""
        self.report = None
        try:
            report = json.loads(self.stdout)
        except ValueError:
            report = None
        if isinstance(report, dict):
            self.report = report

    @property
    def ok(self):
        return self.rc == 0 and self.report is not None

    def get(self, key, default=None):
        value = self.report.get(key) if self.report else None
        return default if value is None else value

    def versions(self, key):
        """versions_before, versions_after or package_versions: a dict with
        boot_rom and firmware, or None."""
        value = self.get(key)
        if not isinstance(value, dict):
            return None
        return dict((part, value.get(part)) for part in PARTS)

    def messages(self):
        """What rq880 told: the messages of its object, or without one the
        lines it wrote to standard error (a problem with the command line or
        the password comes as text only)."""
        if self.report is not None:
            return [str(m) for m in self.get("messages", []) if m]
        return [line for line in self.stderr.splitlines()
                if line.strip() and not line.startswith("Try 'rq880 --help'")]

    def unfinished_update(self):
        """The update of the adapter that formatted it and was not seen to
        finish, as rq880 verify found it noted (operation, began,
        setup_copy), or None."""
        value = self.get("unfinished_update")
        return value if isinstance(value, dict) else None

    def steps(self, outcome=None):
        """The names of the steps rq880 reported, those with that outcome
        (done, failed, unverified: sent, but its result not seen) when one is
        given."""
        return [step.get("step") for step in self.get("steps", [])
                if isinstance(step, dict) and (outcome is None or step.get("outcome") == outcome)]

    def meaning(self):
        if self.rc < 0:
            return "rq880 was ended by signal %d" % -self.rc
        return EXIT_STATUSES.get(self.rc, "rq880 ended with exit status %d" % self.rc)

    def outcome(self):
        return self.get("outcome", "unknown" if self.rc else "ok")


class Rq880:
    """Runs rq880 for one module: the program the task names, the adapter and
    its password (through RQ880_PASSWORD or --password-file, never on the
    command line)."""

    def __init__(self, module):
        self.module = module
        self.adapter = module.params["adapter"]
        self.program = self._program(module.params["rq880"])

    def _program(self, name):
        if "/" in name:
            path = os.path.expanduser(name)
            if not (os.path.isfile(path) and os.access(path, os.X_OK)):
                self.module.fail_json(msg="rq880: %s is not an executable program" % path)
            return path
        path = self.module.get_bin_path(name, required=False)
        if not path:
            self.module.fail_json(msg="rq880: %s was not found on PATH; give the option rq880 as its path" % name)
        return path

    def _password(self):
        """The arguments and environment that carry the password to rq880."""
        params = self.module.params
        if params.get("password") is not None:
            return [], {"RQ880_PASSWORD": params["password"]}
        if params.get("password_file"):
            return ["--password-file", params["password_file"]], {}
        if "RQ880_PASSWORD" in os.environ:
            return [], {}
        self.module.fail_json(msg="no password for %s: give password or password_file (or set RQ880_PASSWORD "
                                  "in the task's environment)" % self.adapter)

    def run(self, command, *args, **kwargs):
        """rq880 COMMAND --json [--adapter ADAPTER ...] ARGS; with
        adapter=False (rq880 versions) no adapter and no password."""
        argv = [self.program, command, "--json"]
        environment = {}
        if kwargs.get("adapter", True):
            password_args, environment = self._password()
            argv += ["--adapter", self.adapter] + password_args
        argv += list(args)
        rc, stdout, stderr = self.module.run_command(argv, environ_update=environment)
        return Rq880Run(command, rc, stdout, stderr)

    def fail(self, run, what, **result):
        """Fails the task with rq880's exit status, its outcome word and its
        messages."""
        messages = run.messages()
        text = "%s: %s failed: %s (rq880 exit status %d, %s)" % (
            self.adapter, what, run.meaning(), run.rc, run.outcome())
        if messages:
            text += ": " + " ".join(messages)
        failure = dict(changed=False, adapter=self.adapter)
        failure.update(result)
        failure.update(msg=text, status=run.rc, outcome=run.outcome(), messages=messages, stderr=run.stderr,
                       report=run.report)
        self.module.fail_json(**failure)
