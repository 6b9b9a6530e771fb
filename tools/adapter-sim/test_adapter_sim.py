#!/usr/bin/python3
"""Checks the simulated adapter with the standard library's FTP client,
in active mode as the wizard uses it, on 127.0.0.1 only."""
import ftplib
import io
import json
import os
import re
import select
import socket
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SIM = os.path.join(HERE, "adapter_sim.py")
ADMIN_PASSWORD = "secret"


class Sim:
    """One simulated adapter process on a fresh file system."""

    def __init__(self, *extra, restart_seconds=1.0):
        self.folder = tempfile.TemporaryDirectory(prefix="rq880-sim-test-")
        self.root = os.path.join(self.folder.name, "root")
        os.makedirs(self.root)
        self.log = os.path.join(self.folder.name, "commands.log")
        self.state = os.path.join(self.folder.name, "state.json")
        self.process = subprocess.Popen(
            [sys.executable, SIM, "--root", self.root, "--port", "0",
             "--admin-password", ADMIN_PASSWORD, "--restart-seconds", str(restart_seconds),
             "--command-log", self.log, "--state-file", self.state, *extra],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, stdin=subprocess.DEVNULL)
        ready, _, _ = select.select([self.process.stdout], [], [], 10)
        line = self.process.stdout.readline().decode() if ready else ""
        match = re.fullmatch(r"listening on 127\.0\.0\.1:(\d+)\n", line)
        if not match:
            self.stop()
            raise RuntimeError("the simulated adapter did not start: %r" % line)
        self.port = int(match.group(1))

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.process.stdout.close()
        self.process.stderr.close()
        self.folder.cleanup()

    def login(self, user="rq880", password=ADMIN_PASSWORD, timeout=10):
        ftp = ftplib.FTP(timeout=timeout)
        try:
            ftp.connect("127.0.0.1", self.port)
            ftp.login(user, password)
        except BaseException:
            ftp.close()
            raise
        ftp.set_pasv(False)
        return ftp

    def state_now(self):
        with open(self.state) as f:
            return json.load(f)

    def wait_for(self, predicate, seconds=10):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            if predicate(self.state_now()):
                return True
            time.sleep(0.05)
        return False

    def write(self, relative, data):
        path = os.path.join(self.root, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)


def retrieve(ftp, path):
    out = io.BytesIO()
    ftp.retrbinary("RETR " + path, out.write)
    return out.getvalue()


def listing(ftp, path):
    lines = []
    ftp.retrlines("LIST " + path, lines.append)
    return lines


def close_quietly(ftp):
    try:
        ftp.close()
    except OSError:
        pass


class PlainAdapterTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.sim = Sim()

    @classmethod
    def tearDownClass(cls):
        cls.sim.stop()

    def test_accounts(self):
        cases = [("rq880", ADMIN_PASSWORD, True), ("JTV_GHI", "halyard", True),
                 ("rq880", "wrong", False), ("JTV_GHI", ADMIN_PASSWORD, False), ("guest", "halyard", False)]
        for user, password, accepted in cases:
            with self.subTest(user=user, password=password):
                if accepted:
                    self.sim.login(user, password).quit()
                else:
                    with self.assertRaisesRegex(ftplib.error_perm, "^530"):
                        self.sim.login(user, password)
        with open(self.sim.log) as f:
            log = f.read()
        self.assertIn("rq880 PASS ****\n", log)
        self.assertNotIn(ADMIN_PASSWORD, log)

    def test_site_commands(self):
        ftp = self.sim.login("JTV_GHI", "halyard")
        lines = ftp.sendcmd("site version").split("\n")
        self.assertTrue(lines[0].startswith("200-") and lines[-1].startswith("200 "), lines)
        self.assertTrue(any(re.match(r'200-.*Boot:1\.02"', l) for l in lines[1:-1]), lines)
        self.assertTrue(ftp.sendcmd("site ffs sync").startswith("200"))
        with self.assertRaisesRegex(ftplib.error_perm, "^500"):
            ftp.sendcmd("site chmod 777 /setup")
        ftp.quit()
        with open(self.sim.log) as f:
            self.assertIn("JTV_GHI site version\n", f.read())

    def test_names_with_blanks_travel_both_ways(self):
        ftp = self.sim.login()
        ftp.mkd("/my folder")
        ftp.storbinary("STOR /my folder/a file.txt", io.BytesIO(b"\x00\r\nbinary\n"))
        entries = listing(ftp, "/my folder")
        self.assertEqual(len(entries), 1)
        self.assertRegex(entries[0], r"^-.* a file\.txt$")
        self.assertRegex(next(l for l in listing(ftp, "/") if l.endswith(" my folder")), "^d")
        self.assertEqual(retrieve(ftp, "/my folder/a file.txt"), b"\x00\r\nbinary\n")
        ftp.quit()

    def test_format_empties_the_file_system(self):
        self.sim.write("setup", b"x")
        self.sim.write("HTML/images/logo.gif", b"y")
        ftp = self.sim.login("JTV_GHI", "halyard")
        self.assertTrue(ftp.sendcmd("site ffs format").startswith("200"))
        self.assertEqual(os.listdir(self.sim.root), [])
        self.assertEqual(listing(ftp, "/"), [])
        ftp.quit()


class RestartTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.sim = Sim(restart_seconds=1.0)

    @classmethod
    def tearDownClass(cls):
        cls.sim.stop()

    def test_reboot_drops_the_connection_and_goes_away(self):
        restarts = self.sim.state_now()["restarts"]
        ftp = self.sim.login("JTV_GHI", "halyard")
        with self.assertRaises((EOFError, ConnectionError)):
            ftp.sendcmd("site reboot")
        close_quietly(ftp)
        self.assertTrue(self.sim.state_now()["away"])
        with self.assertRaises(ConnectionRefusedError):
            socket.create_connection(("127.0.0.1", self.sim.port), timeout=5).close()
        self.assertTrue(self.sim.wait_for(lambda s: not s["away"]))
        self.sim.login().quit()
        self.assertEqual(self.sim.state_now()["restarts"], restarts + 1)

    def test_burn_takes_the_version_from_the_image(self):
        ftp = self.sim.login("JTV_GHI", "halyard")
        image = b"\x7fELF" + b"\x01" * 100 + b"BOOTROM-VERSION:1.10a\r\n" + bytes(range(256)) * 20
        ftp.storbinary("STOR /BURNROM", io.BytesIO(image))
        reply = ftp.sendcmd('site execute sp(delayedFunc, 1000, Boot, "BURNROM")')
        self.assertTrue(reply.startswith("200"))
        self.assertTrue(self.sim.wait_for(lambda s: s["away"]))
        self.assertEqual(self.sim.state_now()["boot_version"], "1.10a")
        close_quietly(ftp)
        self.assertTrue(self.sim.wait_for(lambda s: not s["away"]))
        ftp = self.sim.login()
        self.assertIn('Boot:1.10a"', ftp.sendcmd("site version"))
        ftp.quit()


class FaultTest(unittest.TestCase):
    """One adapter with several fault switches at once: they compose."""

    @classmethod
    def setUpClass(cls):
        cls.sim = Sim("--refuse", "site ffs format", "--refuse", "STOR", "--msdos-listing",
                      "--drop-after-bytes", "1000", "--drop-path", "/big file.bin", "--drop-direction", "retr",
                      "--stall-after-bytes", "10", "--stall-path", "/stall.bin",
                      "--drop-on", "LIST /gone", "--long-reply",
                      "--version-reply", 'first\\nBoot:{boot}"x\nlast')
        cls.big = bytes(range(256)) * 20
        cls.sim.write("big file.bin", cls.big)
        cls.sim.write("stall.bin", cls.big)
        cls.sim.write("HTML/index.html", b"<html/>")

    @classmethod
    def tearDownClass(cls):
        cls.sim.stop()

    def test_refusals_answer_with_two_lines(self):
        ftp = self.sim.login()
        for command in ["site  ffs   format", "STOR /new.txt"]:
            with self.subTest(command=command):
                with self.assertRaises(ftplib.error_perm) as caught:
                    if command.startswith("STOR"):
                        ftp.storbinary(command, io.BytesIO(b"data"))
                    else:
                        ftp.sendcmd(command)
                self.assertEqual(str(caught.exception),
                                 "550-%s refused by the adapter.\n550 Flash file system busy." % command)
        self.assertTrue(os.path.exists(os.path.join(self.sim.root, "HTML", "index.html")))
        self.assertFalse(os.path.exists(os.path.join(self.sim.root, "new.txt")))
        ftp.quit()

    def test_msdos_listing(self):
        ftp = self.sim.login()
        lines = listing(ftp, "/")
        self.assertIn(True, [bool(re.fullmatch(r"\d\d-\d\d-\d\d  \d\d:\d\d[AP]M       <DIR>          HTML", l))
                             for l in lines], lines)
        self.assertIn(True, [bool(re.fullmatch(r"\d\d-\d\d-\d\d  \d\d:\d\d[AP]M {17}5120 big file\.bin", l))
                             for l in lines], lines)
        ftp.quit()

    def test_version_reply_is_long_and_scripted(self):
        ftp = self.sim.login()
        reply = ftp.sendcmd("site version")
        self.assertGreater(len(reply), 2048)
        self.assertTrue(reply.endswith('\n200-first\n200-Boot:1.02"x\n200 last'), reply[-80:])
        ftp.quit()

    def test_drop_after_bytes_cuts_the_first_matching_transfer(self):
        ftp = self.sim.login()
        self.assertEqual(retrieve(ftp, "/HTML/index.html"), b"<html/>")
        received = bytearray()
        with self.assertRaises((EOFError, ConnectionError, ftplib.Error)):
            ftp.retrbinary("RETR /big file.bin", received.extend)
            ftp.sendcmd("NOOP")
        self.assertEqual(bytes(received), self.big[:1000])
        close_quietly(ftp)
        ftp = self.sim.login()
        self.assertEqual(retrieve(ftp, "/big file.bin"), self.big)
        ftp.quit()

    def test_stall_freezes_the_transfer_but_keeps_the_connection(self):
        ftp = self.sim.login(timeout=1)
        received = bytearray()
        with self.assertRaises(socket.timeout):
            ftp.retrbinary("RETR /stall.bin", received.extend)
        self.assertEqual(bytes(received), self.big[:10])
        close_quietly(ftp)

    def test_drop_on_closes_without_reply(self):
        ftp = self.sim.login()
        self.assertEqual(len(listing(ftp, "/HTML")), 1)
        with self.assertRaises((EOFError, ConnectionError)):
            listing(ftp, "/gone")
        close_quietly(ftp)


class NoGreetingTest(unittest.TestCase):
    def test_connection_is_accepted_but_never_greeted(self):
        sim = Sim("--no-greeting")
        try:
            with socket.create_connection(("127.0.0.1", sim.port), timeout=5) as s:
                s.sendall(b"USER rq880\r\n")
                s.settimeout(0.5)
                with self.assertRaises(socket.timeout):
                    s.recv(100)
        finally:
            sim.stop()
        self.assertEqual(sim.process.returncode, 0)


if __name__ == "__main__":
    unittest.main()
