#!/usr/bin/python3
"""The update package's signature, as a user of rq880 meets it: one row per
kind of package (signed by a trusted key, armoured or binary; changed after
signing; a signature of another file; an unknown, expired or revoked key; a
truncated signature; unsigned, with and without a signature required), each
run through `versions` and through `update` against a simulated adapter.

The keys are made here, in GnuPG homes of the test's own (no key material is
kept in the repository), and trusted by putting them into the user's keys
folder, $XDG_DATA_HOME/rq880/keys: the program runs with a private
XDG_DATA_HOME and no other override. Run one group: signature_table.py Table.
"""
import hashlib
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cli_support import CliTestCase, main  # noqa: E402

OK, USAGE = 0, 2

# Keys are made as of this time, so that a key valid for a day has long
# expired, while it could still sign then.
KEYS_MADE_AT = "20200101T000000"
EXPIRED_KEY_SIGNED_AT = "20200101T010000"

VENDOR = "RQ880 Test Vendor <vendor@example.org>"
STRANGER = "Stranger <stranger@example.org>"
EXPIRED = "Expired Vendor <expired@example.org>"
REVOKED = "Revoked Vendor <revoked@example.org>"

REFUSED = "The update package is refused: it is not unpacked, and nothing of it is sent to the adapter."
UNSIGNED_WARNING = "Warning: the update package is not signed"


class Keyring:
    """A GnuPG home of its own, removed (with any agent) by close()."""

    def __init__(self, root, name):
        self.home = os.path.join(root, name)
        os.mkdir(self.home, 0o700)

    def gpg(self, *args):
        result = subprocess.run(
            ["gpg", "--homedir", self.home, "--batch", "--no-tty", "--pinentry-mode", "loopback", "--passphrase", "",
             "--status-fd", "1", *args], capture_output=True, text=True)
        if result.returncode != 0:
            raise RuntimeError("gpg %s failed:\n%s%s" % (" ".join(args), result.stdout, result.stderr))
        return result.stdout

    def make_key(self, user_id, validity="never"):
        output = self.gpg("--faked-system-time", KEYS_MADE_AT, "--quick-gen-key", user_id, "ed25519", "sign",
                          validity)
        for line in output.splitlines():
            if line.startswith("[GNUPG:] KEY_CREATED P "):
                return line.split()[-1]
        raise RuntimeError("no fingerprint for " + user_id)

    def export(self, fingerprint, path, armoured):
        self.gpg("--yes", "--output", path, *(["--armor"] if armoured else []), "--export", fingerprint)

    def sign(self, fingerprint, path, signature, armoured, made_at=None):
        self.gpg("--yes", "--local-user", fingerprint, "--output", signature, *(["--armor"] if armoured else []),
                 *(["--faked-system-time", made_at] if made_at else []), "--detach-sign", path)

    def revocation(self, fingerprint):
        # GnuPG keeps the certificate with a colon before its armour line.
        with open(os.path.join(self.home, "openpgp-revocs.d", fingerprint + ".rev")) as kept:
            return kept.read().replace(":-----BEGIN PGP PUBLIC KEY BLOCK-----", "-----BEGIN PGP PUBLIC KEY BLOCK-----")

    def close(self):
        subprocess.run(["gpgconf", "--homedir", self.home, "--kill", "all"], capture_output=True)


class Keys:
    """The publisher's keys and the folder of those an operator trusts."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="rq880-keys-")
        self.trusted = os.path.join(self.root, "trusted")
        os.mkdir(self.trusted)
        self.publisher = Keyring(self.root, "publisher")
        self.fingerprints = {}
        self.user_ids = {VENDOR: VENDOR, STRANGER: STRANGER, EXPIRED: EXPIRED, REVOKED: REVOKED}
        for user_id, validity in ((VENDOR, "never"), (STRANGER, "never"), (EXPIRED, "1d"), (REVOKED, "never")):
            self.fingerprints[user_id] = self.publisher.make_key(user_id, validity)
        self.publisher.export(self.fingerprints[VENDOR], os.path.join(self.trusted, "vendor.asc"), True)
        self.publisher.export(self.fingerprints[EXPIRED], os.path.join(self.trusted, "expired.gpg"), False)
        # The revocation reaches the trusted folder; the publisher's keyring
        # goes on signing with the key, as a stolen copy would.
        revoking = Keyring(self.root, "revoking")
        try:
            exported = os.path.join(self.root, "revoked.gpg")
            self.publisher.export(self.fingerprints[REVOKED], exported, False)
            revoking.gpg("--import", exported)
            certificate = os.path.join(self.root, "revocation.asc")
            with open(certificate, "w") as out:
                out.write(self.publisher.revocation(self.fingerprints[REVOKED]))
            revoking.gpg("--import", certificate)
            revoking.export(self.fingerprints[REVOKED], os.path.join(self.trusted, "revoked.gpg"), False)
        finally:
            revoking.close()

    def close(self):
        self.publisher.close()
        shutil.rmtree(self.root, ignore_errors=True)


# One row: how the package is signed and what rq880 must make of it.
#   signature: None (unsigned), or (suffix, signer, damage) with damage one of
#              None, "changed" (the package changed after signing), "other"
#              (a signature of another file), "truncated"
#   require:   None, "flag" (--require-signature) or "environment"
#              (RQ880_REQUIRE_SIGNATURE=1)
#   status:    --json's signature status; shown: the signer named (user id
#              and fingerprint), fingerprint: the fingerprint alone
#   line:      what the user is told of the signature
ROWS = [
    dict(name="good_armoured", signature=(".asc", VENDOR, None), require=None, status="good", allowed=True,
         shown=VENDOR, line="Signed by %s, fingerprint %s." % (VENDOR, "{fpr}")),
    dict(name="good_binary", signature=(".sig", VENDOR, None), require="flag", status="good", allowed=True,
         shown=VENDOR, line="Signed by %s, fingerprint %s." % (VENDOR, "{fpr}")),
    dict(name="changed_after_signing", signature=(".sig", VENDOR, "changed"), require=None, status="bad",
         allowed=False, shown=None, line="Refused: the signature does not match the package."),
    dict(name="signature_of_another_file", signature=(".asc", VENDOR, "other"), require=None, status="bad",
         allowed=False, shown=None, line="Refused: the signature does not match the package."),
    dict(name="unknown_key", signature=(".sig", STRANGER, None), require=None, status="unknown-key", allowed=False,
         fingerprint=STRANGER, line="Refused: signed by a key that is not trusted (fingerprint {fpr})."),
    dict(name="expired_key", signature=(".sig", EXPIRED, None), require=None, status="expired", allowed=False,
         shown=EXPIRED, line="Refused: the signature or its key has expired (signed by %s, fingerprint {fpr})."
         % EXPIRED),
    dict(name="revoked_key", signature=(".asc", REVOKED, None), require=None, status="revoked", allowed=False,
         shown=REVOKED, line="Refused: the signing key has been revoked (signed by %s, fingerprint {fpr})."
         % REVOKED),
    dict(name="truncated_signature", signature=(".sig", VENDOR, "truncated"), require=None, status="bad",
         allowed=False, shown=None, line="Refused: the signature cannot be checked ("),
    dict(name="unsigned", signature=None, require=None, status="unsigned", allowed=True, shown=None,
         line="Not signed: nothing shows who made this package."),
    dict(name="unsigned_required_by_flag", signature=None, require="flag", status="unsigned", allowed=False,
         shown=None, line="Refused: the package is not signed, and a signature is required."),
    dict(name="unsigned_required_by_environment", signature=None, require="environment", status="unsigned",
         allowed=False, shown=None, line="Refused: the package is not signed, and a signature is required."),
]


class SignatureCase(CliTestCase):
    """The keys for every row, made once; each test trusts them through its own XDG_DATA_HOME."""

    keys = None

    @classmethod
    def setUpClass(cls):
        cls.keys = Keys()

    @classmethod
    def tearDownClass(cls):
        cls.keys.close()

    def setUp(self):
        super().setUp()
        shutil.copytree(self.keys.trusted, self.path("data", "rq880", "keys"))

    def sign(self, row):
        """Signs the package beside the program as the row says."""
        if row["signature"] is None:
            return
        suffix, signer, damage = row["signature"]
        fingerprint = self.keys.fingerprints[signer]
        signature = self.package + suffix
        armoured = suffix == ".asc"
        made_at = EXPIRED_KEY_SIGNED_AT if signer == EXPIRED else None
        if damage == "other":
            other = self.path("other.zip")
            with open(other, "wb") as out:
                out.write(b"another file")
            self.keys.publisher.sign(fingerprint, other, signature, armoured)
            return
        self.keys.publisher.sign(fingerprint, self.package, signature, armoured, made_at)
        if damage == "changed":
            with open(self.package, "ab") as package:
                package.write(b"\0")
        elif damage == "truncated":
            os.truncate(signature, os.path.getsize(signature) // 2)

    def run_row(self, row, *args):
        flag = ["--require-signature"] if row["require"] == "flag" else []
        env = self.environment(RQ880_REQUIRE_SIGNATURE="1" if row["require"] == "environment" else None)
        return self.run_cli(*args, *flag, env=env)


class Table(SignatureCase):
    """Every row through `versions` and `update`: what the user is told, the exit status, --json's
    fields, and that nothing reaches the adapter from a refused package."""

    def check_row(self, row):
        self.sign(row)
        with open(self.package, "rb") as package:
            sha256 = hashlib.sha256(package.read()).hexdigest()
        named = row.get("shown") or row.get("fingerprint")
        fingerprint = self.keys.fingerprints[named] if named else None
        line = row["line"].replace("{fpr}", fingerprint or "")
        status = OK if row["allowed"] else USAGE

        # versions: the signature's line and the SHA-256 among the result
        # lines; a refused package's versions are not read.
        result = self.run_row(row, "versions")
        self.assertStatus(result, status)
        self.assertIn("Update package: %s\nSignature: %s" % (self.package, line), result.stdout)
        self.assertIn("SHA-256: %s\n" % sha256, result.stdout)
        self.assertEqual("Firmware Version: 1.10" in result.stdout, row["allowed"], result.stdout)
        if not row["allowed"]:
            self.assertIn(REFUSED + "\n%s: %s" % (self.package, line), result.stderr)
        self.assertEqual(UNSIGNED_WARNING in result.stderr, row["status"] == "unsigned" and row["allowed"],
                         result.stderr)

        # update --json: the same, and the adapter untouched by a refused one.
        adapter = self.simulator()
        result = self.run_row(row, "update", "--adapter", adapter.address, "--firmware", "--yes", "--json")
        self.assertStatus(result, status)
        report = json.loads(result.stdout)
        self.assertEqual(report["signature"], {
            "status": row["status"],
            "signer": self.keys.user_ids[row["shown"]] if row.get("shown") else None,
            "fingerprint": fingerprint,
        })
        self.assertEqual(report["package_sha256"], sha256)
        self.assertEqual(report["package"], self.package)
        self.assertIn("SHA-256 of the update package: " + sha256, result.stderr)
        self.assertIn("Signature: " + line, result.stderr)
        if row["allowed"]:
            self.assertEqual(report["steps"][-1], {"step": "firmware", "outcome": "done",
                                                   "message": "The run-time firmware has been successfully updated."})
            self.assertEqual(adapter.firmware(), "1.10")
        else:
            self.assertIsNone(report["package_versions"])
            self.assertEqual(report["steps"], [])
            told = REFUSED + "\n%s: %s" % (self.package, line)
            self.assertTrue(any(message.startswith(told) for message in report["messages"]), report["messages"])
            # Refused before the verification: not even a login.
            self.assertEqual(adapter.commands(), [])
            self.assertEqual(adapter.firmware(), "1.02")


class Output(SignatureCase):
    """Where else the package's SHA-256 and signature are written, and a reader that goes away."""

    def test_a_fleets_logs_name_the_package_and_its_sha256(self):
        self.sign(ROWS[0])
        with open(self.package, "rb") as package:
            sha256 = hashlib.sha256(package.read()).hexdigest()
        adapters = [self.simulator(), self.simulator()]
        fleet = self.path("fleet.txt")
        with open(fleet, "w") as out:
            out.write("".join(adapter.address + "\n" for adapter in adapters))
        logs = self.path("logs")
        result = self.run_cli("update", "--adapters", fleet, "--firmware", "--yes", "--log-dir", logs)
        self.assertStatus(result, OK)
        for adapter in adapters:
            with open(os.path.join(logs, adapter.address.replace(":", "_") + ".log")) as log:
                text = log.read()
            self.assertIn("SHA-256 of the update package: " + sha256, text)
            self.assertIn("Signature: Signed by " + VENDOR, text)

    def test_a_refused_fleet_sends_nothing_to_any_adapter(self):
        self.sign(ROWS[2])
        adapters = [self.simulator(), self.simulator()]
        fleet = self.path("fleet.txt")
        with open(fleet, "w") as out:
            out.write("".join(adapter.address + "\n" for adapter in adapters))
        result = self.run_cli("update", "--adapters", fleet, "--firmware", "--yes", "--log-dir", self.path("logs"))
        self.assertStatus(result, USAGE)
        for adapter in adapters:
            self.assertEqual(adapter.commands(), [])

    def test_a_reader_that_goes_away_ends_nothing_loudly(self):
        # GPGME leaves SIGPIPE ignored once it has checked a signature: the
        # lost output must end neither in a message nor in another status.
        self.sign(ROWS[0])
        for args in (["versions"], ["versions", "--json"]):
            with self.subTest(args=args):
                process = subprocess.Popen([self.program, *args], env=self.environment(), stdin=subprocess.DEVNULL,
                                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, cwd=self.temp)
                self.processes.append(process)
                process.stdout.close()
                errors = process.stderr.read()
                process.stderr.close()
                self.assertEqual(process.wait(60), OK)
                self.assertEqual(errors, b"")


# One test per row, each from a fresh program folder, package and adapter.
for _row in ROWS:
    setattr(Table, "test_" + _row["name"], lambda self, row=_row: self.check_row(row))


if __name__ == "__main__":
    main()
