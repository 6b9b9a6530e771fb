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
HOSTILE = os.path.join(HERE, "hostile_ftp.py")
ADMIN_PASSWORD = "secret"
BURN = 'site execute sp(delayedFunc, 1000, Boot, "BURNROM")'


class Sim:
    """One simulated adapter process on a fresh file system; files (relative
    path: bytes) are there before it starts."""

    def __init__(self, *extra, restart_seconds=1.0, script=SIM, files=None):
        self.folder = tempfile.TemporaryDirectory(prefix="rq880-sim-test-")
        self.root = os.path.join(self.folder.name, "root")
        os.makedirs(self.root)
        for relative, data in (files or {}).items():
            self.write(relative, data)
        self.log = os.path.join(self.folder.name, "commands.log")
        self.state = os.path.join(self.folder.name, "state.json")
        # A file, not a pipe: nobody reads it while the server runs.
        self.errors = os.path.join(self.folder.name, "stderr.log")
        # Standard input is the lifeline: should this process be killed,
        # the server sees it close and ends too.
        with open(self.errors, "wb") as errors:
            self.process = subprocess.Popen(
                [sys.executable, script, "--root", self.root, "--port", "0",
                 "--admin-password", ADMIN_PASSWORD, "--restart-seconds", str(restart_seconds),
                 "--command-log", self.log, "--state-file", self.state, "--watch-stdin", *extra],
                stdout=subprocess.PIPE, stderr=errors, stdin=subprocess.PIPE)
        ready, _, _ = select.select([self.process.stdout], [], [], 10)
        line = self.process.stdout.readline().decode() if ready else ""
        match = re.fullmatch(r"listening on 127\.0\.0\.1:(\d+)\n", line)
        if not match:
            self.stop()
            raise RuntimeError("the simulated adapter did not start: %r" % line)
        self.port = int(match.group(1))

    def stop(self):
        """Ends the server; an exception it logged on the way fails the caller."""
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.process.stdin.close()
        self.process.stdout.close()
        with open(self.errors, errors="replace") as f:
            errors = f.read()
        self.folder.cleanup()
        if "Traceback" in errors:
            raise AssertionError("the server logged an exception:\n" + errors)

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


def raw_listing(ftp, command):
    """The listing's bytes as they came, line ends and control characters kept."""
    data = bytearray()
    ftp.retrbinary(command, data.extend)
    return bytes(data)


class Control:
    """A control connection driven by hand, for replies ftplib would choke on."""

    def __init__(self, port, timeout=10):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=timeout)
        self.pending = bytearray()
        self.scanned = 0  # pending holds no reply's last line before this

    def close(self):
        self.sock.close()

    def send(self, line):
        self.sock.sendall(line if isinstance(line, bytes) else line.encode() + b"\r\n")

    def reply(self):
        """One whole reply (bytes): up to a line whose code is followed by a blank."""
        while True:
            while True:
                cut = self.pending.find(b"\r\n", self.scanned)
                if cut < 0:
                    break
                line = self.pending[self.scanned:cut]
                self.scanned = cut + 2
                if len(line) >= 4 and line[:3].isdigit() and line[3:4] == b" ":
                    reply = bytes(self.pending[:self.scanned])
                    del self.pending[:self.scanned]
                    self.scanned = 0
                    return reply
            chunk = self.sock.recv(65536)
            if not chunk:
                raise EOFError("connection closed after %d bytes" % len(self.pending))
            self.pending += chunk

    def command(self, line):
        self.send(line)
        return self.reply()

    def login(self, user="rq880", password=ADMIN_PASSWORD):
        self.command("USER " + user)
        return self.command("PASS " + password)

    def receive(self, at_least, seconds=20):
        """Bytes as they come, until at least that many arrived."""
        end = time.monotonic() + seconds
        while len(self.pending) < at_least and time.monotonic() < end:
            chunk = self.sock.recv(65536)
            if not chunk:
                break
            self.pending += chunk
        return bytes(self.pending)


def active_data(control, source="127.0.0.1"):
    """A listening socket and the PORT command that names it."""
    listener = socket.socket()
    listener.bind((source, 0))
    listener.listen(1)
    listener.settimeout(10)
    host, port = listener.getsockname()
    return listener, "PORT %s,%d,%d" % (host.replace(".", ","), port // 256, port % 256)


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


class EmbeddedListingTest(unittest.TestCase):
    def test_lines_have_the_embedded_shape(self):
        stamp = time.mktime((2026, 12, 12, 21, 53, 38, 0, 0, -1))
        sim = Sim("--embedded-listing",
                  files={"QRB.o": b"q" * 71699, "a file.txt": b"x", "HTML/index.html": b"<html/>",
                         "my folder/x": b"", "a folder with a long name/x": b""})
        try:
            os.utime(os.path.join(sim.root, "QRB.o"), (stamp, stamp))
            os.utime(os.path.join(sim.root, "a file.txt"), (stamp, stamp))
            ftp = sim.login()
            self.assertEqual(listing(ftp, "/"), [
                "       512 Jan-01-1980 00:00:00  HTML             <DIR>",
                "     71699 Dec-12-2026 21:53:38  QRB.o",
                "         1 Dec-12-2026 21:53:38  a file.txt",
                "       512 Jan-01-1980 00:00:00  a folder with a long name <DIR>",
                "       512 Jan-01-1980 00:00:00  my folder        <DIR>"])
            self.assertEqual(listing(ftp, "/HTML/index.html"),
                             [l for l in listing(ftp, "/HTML") if l.endswith("  index.html")])
            ftp.quit()
        finally:
            sim.stop()


class LinkTest(unittest.TestCase):
    """Links in the root: listed as links, followed inside the root, refused
    when they lead out of it."""

    @classmethod
    def setUpClass(cls):
        cls.sim = Sim(files={"HTML/index.html": b"<html/>", "HTML/images/logo.gif": b"GIF"})
        cls.outside = tempfile.TemporaryDirectory(prefix="rq880-sim-outside-")
        with open(os.path.join(cls.outside.name, "secret"), "wb") as f:
            f.write(b"secret")
        root = cls.sim.root
        os.symlink("HTML", os.path.join(root, "web"))
        os.symlink(os.path.join(root, "HTML", "images"), os.path.join(root, "pictures"))
        os.symlink("HTML/index.html", os.path.join(root, "start page"))
        os.symlink("..", os.path.join(root, "HTML", "up"))
        os.symlink(cls.outside.name, os.path.join(root, "outside"))
        os.symlink(os.path.join(cls.outside.name, "secret"), os.path.join(root, "secret"))
        os.symlink("nowhere", os.path.join(root, "dangling"))

    @classmethod
    def tearDownClass(cls):
        cls.sim.stop()
        cls.outside.cleanup()

    def test_listing_shows_links_with_their_targets(self):
        ftp = self.sim.login()
        lines = listing(ftp, "/")
        expected = {"web": "HTML", "pictures": "/HTML/images", "start page": "HTML/index.html",
                    "outside": self.outside.name, "secret": os.path.join(self.outside.name, "secret"),
                    "dangling": "nowhere"}
        for name, target in expected.items():
            with self.subTest(name=name):
                shape = r"l[rwx-]{9} .* %s -> %s" % (re.escape(name), re.escape(target))
                self.assertIn(True, [bool(re.fullmatch(shape, l)) for l in lines], lines)
        ftp.quit()

    def test_working_folder_is_where_the_link_leads(self):
        ftp = self.sim.login()
        cases = [("/web", "/HTML"), ("/pictures", "/HTML/images"), ("/HTML/up", "/"),
                 ("/HTML/up/web/up/pictures", "/HTML/images"), ("/web/images/../up", "/")]
        for path, resolved in cases:
            with self.subTest(path=path):
                self.assertEqual(ftp.cwd(path), '250 "%s" is the current directory.' % resolved)
                self.assertEqual(ftp.pwd(), resolved)
        ftp.cwd("/web")
        lines = []
        ftp.retrlines("LIST", lines.append)
        self.assertEqual([l.split()[-1] for l in lines if not l.startswith("l")], ["images", "index.html"])
        self.assertEqual(retrieve(ftp, "index.html"), b"<html/>")
        ftp.quit()

    def test_links_to_files_are_fetched(self):
        ftp = self.sim.login()
        ftp.sendcmd("TYPE I")
        self.assertEqual(ftp.size("/start page"), 7)
        self.assertEqual(retrieve(ftp, "/start page"), b"<html/>")
        self.assertEqual(retrieve(ftp, "/web/images/logo.gif"), b"GIF")
        ftp.quit()

    def test_links_out_of_the_root_are_refused(self):
        ftp = self.sim.login()
        attempts = [lambda: ftp.cwd("/outside"), lambda: retrieve(ftp, "/secret"),
                    lambda: retrieve(ftp, "/outside/secret"), lambda: listing(ftp, "/outside"),
                    lambda: ftp.storbinary("STOR /outside/new", io.BytesIO(b"x")),
                    lambda: ftp.mkd("/outside/new")]
        for number, attempt in enumerate(attempts):
            with self.subTest(attempt=number):
                with self.assertRaisesRegex(ftplib.error_perm, "^550 .*outside"):
                    attempt()
        self.assertEqual(os.listdir(self.outside.name), ["secret"])
        self.assertEqual(ftp.pwd(), "/")
        ftp.quit()


class ListOptionsTest(unittest.TestCase):
    """Dot files, with and without --hide-dot-files, and LIST's option words."""

    FILES = {".hidden": b"h", "visible": b"v", "-dash": b"d", "sub/.inner": b"i", "sub/shown": b"s"}

    def names(self, ftp, command):
        lines = []
        ftp.retrlines(command, lines.append)
        return sorted(l if command.startswith("NLST") else l.split()[-1] for l in lines)

    def test_dot_files(self):
        everything = [".hidden", "-dash", "sub", "visible"]
        shown = ["-dash", "sub", "visible"]
        cases = [
            ((), "LIST", everything), ((), "LIST -a", everything),
            (("--hide-dot-files",), "LIST", shown), (("--hide-dot-files",), "LIST -a", everything),
            (("--hide-dot-files",), "LIST -la", everything), (("--hide-dot-files",), "LIST -A", everything),
            (("--hide-dot-files",), "NLST", shown), (("--hide-dot-files",), "NLST -a", everything),
            (("--hide-dot-files",), "LIST /sub", ["shown"]),
            (("--hide-dot-files",), "LIST -a /sub", [".inner", "shown"]),
            (("--hide-dot-files", "--dot-entries"), "LIST", shown),
            (("--hide-dot-files", "--dot-entries"), "LIST -a", [".", ".."] + everything),
            (("--hide-dot-files",), "LIST -dash", ["-dash"]),
        ]
        sims = {}
        try:
            for switches, command, expected in cases:
                if switches not in sims:
                    sims[switches] = Sim(*switches, files=self.FILES)
                with self.subTest(switches=switches, command=command):
                    ftp = sims[switches].login()
                    self.assertEqual(self.names(ftp, command), sorted(expected))
                    ftp.quit()
        finally:
            for sim in sims.values():
                sim.stop()

    def test_plain_list_after_cwd_lists_the_working_folder(self):
        sim = Sim(files=self.FILES)
        try:
            ftp = sim.login()
            ftp.cwd("/sub")
            self.assertEqual(self.names(ftp, "LIST"), [".inner", "shown"])
            self.assertEqual(self.names(ftp, "NLST"), [".inner", "shown"])
            ftp.quit()
        finally:
            sim.stop()


class DataModeRefusalTest(unittest.TestCase):
    """--refuse-port and --refuse-pasv: exact replies, the other mode unharmed."""

    def test_refusals(self):
        cases = [("--refuse-port", "502 'port' not implemented", ("PORT", "EPRT"), True),
                 ("--refuse-pasv", "550 Permission denied.", ("PASV", "EPSV"), False)]
        for switch, text, refused, working_mode_is_passive in cases:
            with self.subTest(switch=switch):
                sim = Sim(switch, text, files={"HTML/index.html": b"<html/>"})
                try:
                    control = Control(sim.port)
                    control.reply()
                    control.login()
                    listener, port_command = active_data(control)
                    with listener:
                        commands = {"PORT": port_command, "EPRT": "EPRT |1|127.0.0.1|%d|" % listener.getsockname()[1],
                                    "PASV": "PASV", "EPSV": "EPSV"}
                        for command in refused:
                            self.assertEqual(control.command(commands[command]), text.encode() + b"\r\n")
                        # A transfer without a data connection is refused, not left waiting.
                        self.assertEqual(control.command("RETR /HTML/index.html")[:4], b"425 ")
                    control.close()
                    ftp = sim.login()
                    ftp.set_pasv(working_mode_is_passive)
                    self.assertEqual(retrieve(ftp, "/HTML/index.html"), b"<html/>")
                    ftp.set_pasv(not working_mode_is_passive)
                    with self.assertRaises(ftplib.Error) as caught:
                        retrieve(ftp, "/HTML/index.html")
                    self.assertEqual(str(caught.exception), text)
                    ftp.quit()
                finally:
                    sim.stop()


class SlowAdapterTest(unittest.TestCase):
    """--reply-delay-ms and --rate-kbps. Only lower bounds on times: a busy
    machine makes things slower, never faster."""

    DELAY = 0.3

    @classmethod
    def setUpClass(cls):
        cls.data = bytes(range(256)) * 600  # 150 KiB
        cls.sim = Sim("--reply-delay-ms", str(int(cls.DELAY * 1000)),
                      "--version-reply", "one\\ntwo\\nthree", files={"QRB.o": cls.data})

    @classmethod
    def tearDownClass(cls):
        cls.sim.stop()

    def timed(self, action):
        start = time.monotonic()
        result = action()
        return result, time.monotonic() - start

    def test_every_reply_waits(self):
        control, took = self.timed(lambda: Control(self.sim.port))
        greeting, took = self.timed(control.reply)
        self.assertTrue(greeting.startswith(b"220 "))
        self.assertGreaterEqual(took, self.DELAY * 0.9)
        for line in ["USER rq880", "PASS " + ADMIN_PASSWORD, "NOOP", "site version"]:
            with self.subTest(line=line):
                reply, took = self.timed(lambda: control.command(line))
                self.assertGreaterEqual(took, self.DELAY * 0.9)
        self.assertEqual(reply, b"200-one\r\n200-two\r\n200 three\r\n")
        # The connect-back waits too; the reply follows once it is made.
        listener, port_command = active_data(control)
        with listener:
            reply, took = self.timed(lambda: control.command(port_command))
            self.assertTrue(reply.startswith(b"200 "))
            self.assertGreaterEqual(took, self.DELAY * 0.9)
            listener.settimeout(0)
            listener.accept()[0].close()
        self.assertEqual(control.command("QUIT")[:4], b"221 ")
        self.assertEqual(control.sock.recv(10), b"")
        control.close()

    def test_port_reply_waits_once(self):
        # The connect-back's wait runs beside the reply's, as the opening of
        # a data connection is part of answering PORT: one delay in all, not
        # one after the other. (A bound from above, with ample room: twice
        # the delay is what the fault looked like.)
        sim = Sim("--reply-delay-ms", "1000")
        try:
            control = Control(sim.port)
            control.reply()
            control.login()
            for attempt in range(2):
                with self.subTest(attempt=attempt):
                    listener, port_command = active_data(control)
                    with listener:
                        reply, took = self.timed(lambda: control.command(port_command))
                        self.assertTrue(reply.startswith(b"200 "))
                        self.assertGreaterEqual(took, 0.9)
                        self.assertLess(took, 1.7)
                        listener.settimeout(0)
                        listener.accept()[0].close()
                    # The next reply waits its whole delay again.
                    _, took = self.timed(lambda: control.command("NOOP"))
                    self.assertGreaterEqual(took, 0.9)
            control.close()
        finally:
            sim.stop()

    def test_passive_data_connection_waits(self):
        control = Control(self.sim.port)
        control.reply()
        control.login()
        control.command("TYPE I")
        port = int(re.search(rb"\(\|\|\|(\d+)\|\)", control.command("EPSV")).group(1))
        data, _ = self.timed(lambda: socket.create_connection(("127.0.0.1", port), timeout=10))
        control.send("RETR /QRB.o")
        first, took = self.timed(lambda: data.recv(1))
        self.assertEqual(first, self.data[:1])
        self.assertGreaterEqual(took, self.DELAY * 0.9)
        data.close()
        control.close()

    def test_connections_wait_side_by_side(self):
        # Sleeping server code would greet one connection after the other.
        count = 6
        start = time.monotonic()
        controls = [Control(self.sim.port) for _ in range(count)]
        for control in controls:
            self.assertTrue(control.reply().startswith(b"220 "))
            control.close()
        self.assertLess(time.monotonic() - start, (count - 1) * self.DELAY)

    def test_rate_holds_both_ways(self):
        # On an adapter of its own: the reply delays would hide the pacing.
        sim = Sim("--rate-kbps", "250", files={"QRB.o": self.data})
        try:
            seconds = len(self.data) / (250 * 1024)
            ftp = sim.login(timeout=30)
            for passive in (False, True):
                with self.subTest(passive=passive):
                    ftp.set_pasv(passive)
                    got, took = self.timed(lambda: retrieve(ftp, "/QRB.o"))
                    self.assertEqual(got, self.data)
                    self.assertGreaterEqual(took, seconds * 0.9)
                    # The socket buffers swallow the upload at once: the
                    # final reply tells when the adapter had it all.
                    _, took = self.timed(lambda: ftp.storbinary("STOR /copy", io.BytesIO(self.data)))
                    with open(os.path.join(sim.root, "copy"), "rb") as f:
                        self.assertEqual(f.read(), self.data)
                    self.assertGreaterEqual(took, seconds * 0.9)
            ftp.quit()
        finally:
            sim.stop()


class ConnectFromTest(unittest.TestCase):
    def test_active_data_connection_comes_from_the_given_address(self):
        sim = Sim("--connect-from", "127.0.0.2", files={"setup": b"ip=dhcp"})
        try:
            control = Control(sim.port)
            control.reply()
            control.login()
            listener, port_command = active_data(control)
            with listener:
                self.assertTrue(control.command(port_command).startswith(b"200 "))
                data, peer = listener.accept()
                self.assertEqual(peer[0], "127.0.0.2")
                control.send("RETR /setup")
                received = b""
                while True:
                    chunk = data.recv(100)
                    if not chunk:
                        break
                    received += chunk
                data.close()
            self.assertEqual(received, b"ip=dhcp")
            self.assertRegex(control.reply(), rb"^1(25|50) ")
            self.assertTrue(control.reply().startswith(b"226 "))
            control.close()
        finally:
            sim.stop()


class WrongFirmwareTest(unittest.TestCase):
    """Uploads that come out short, and restarts that bring the old firmware back."""

    def test_shortened_upload_is_reported_complete(self):
        sim = Sim("--shorten-upload", "/setup", "--shorten-upload", "/HTML/a.html", "--shorten-bytes", "3")
        try:
            ftp = sim.login()
            ftp.sendcmd("TYPE I")
            ftp.mkd("/HTML")
            ftp.cwd("/HTML")
            for path, stored_as in [("/setup", "setup"), ("a.html", "HTML/a.html"), ("/startup", "startup")]:
                with self.subTest(path=path):
                    reply = ftp.storbinary("STOR " + path, io.BytesIO(b"0123456789"))
                    self.assertTrue(reply.startswith("226"), reply)
                    expected = 10 if path == "/startup" else 7
                    self.assertEqual(os.path.getsize(os.path.join(sim.root, stored_as)), expected)
                    self.assertEqual(ftp.size("/" + stored_as), expected)
            ftp.quit()
        finally:
            sim.stop()

    def test_reboot_and_burn_keep_the_old_versions(self):
        for at_start in (b"1.02\r\n", None):
            with self.subTest(version_file=at_start):
                sim = Sim("--reboot-keeps-version", restart_seconds=0.3,
                          files={"version.txt": at_start} if at_start else {})
                try:
                    ftp = sim.login()
                    ftp.storbinary("STOR /version.txt", io.BytesIO(b"1.10\r\n"))
                    self.assertIn('Runtime:1.10"', ftp.sendcmd("site version"))
                    with self.assertRaises((EOFError, ConnectionError)):
                        ftp.sendcmd("site reboot")
                    close_quietly(ftp)
                    self.assertTrue(sim.wait_for(lambda s: s["restarts"] == 1 and not s["away"]))
                    path = os.path.join(sim.root, "version.txt")
                    if at_start is None:
                        self.assertFalse(os.path.exists(path))
                    else:
                        with open(path, "rb") as f:
                            self.assertEqual(f.read(), at_start)
                    ftp = sim.login()
                    ftp.storbinary("STOR /BURNROM", io.BytesIO(b"\x7fELF BOOTROM-VERSION:1.10\n"))
                    ftp.storbinary("STOR /version.txt", io.BytesIO(b"1.10\r\n"))
                    ftp.sendcmd(BURN)
                    self.assertTrue(sim.wait_for(lambda s: s["restarts"] == 2 and not s["away"]))
                    close_quietly(ftp)
                    ftp = sim.login()
                    reply = ftp.sendcmd("site version")
                    self.assertIn('Boot:1.02" Runtime:%s"' % ("1.02" if at_start else "none"), reply)
                    self.assertEqual(sim.state_now()["boot_version"], "1.02")
                    ftp.quit()
                finally:
                    sim.stop()


class CommandLogTest(unittest.TestCase):
    def test_every_command_is_one_line_whatever_it_holds(self):
        sim = Sim()
        try:
            control = Control(sim.port)
            control.reply()
            control.login()
            control.command(b"MKD /A\nsite ffs format\r\n")
            control.command(b"MKD /B\rsite ffs format\r\n")
            control.send(b"MKD /C\r\nsite ffs sync\r\n")
            control.reply()
            control.reply()
            control.command(b"MKD /tab\there\\x7f\x7f\r\n")
            self.assertEqual(control.command(b"MKD /nul\x00here\r\n")[:4], b"501 ")
            control.close()
            with open(sim.log, encoding="utf-8") as f:
                log = f.read().splitlines()
            self.assertEqual(log[2:], ["rq880 MKD /A\\nsite ffs format", "rq880 MKD /B\\rsite ffs format",
                                       "rq880 MKD /C", "rq880 site ffs sync", "rq880 MKD /tab\\there\\\\x7f\\x7f",
                                       "rq880 MKD /nul\\x00here"])
            self.assertEqual(len(os.listdir(sim.root)), 4)
        finally:
            sim.stop()




def is_noop_reply(reply):
    return reply.startswith(b"200 I successfully")


def fault_switches(kind, k):
    return ("--fault", kind, "--fault-at", str(k))


def read_all(sock):
    data = bytearray()
    while True:
        chunk = sock.recv(65536)
        if not chunk:
            return bytes(data)
        data += chunk


def log_lines(sim):
    with open(sim.log, encoding="utf-8") as f:
        return f.read().splitlines()


class FaultAtCountTest(unittest.TestCase):
    """--fault-at K numbers command lines as the command log does: over every
    connection, before the login, refused, refused for a NUL byte and
    dropped lines included."""

    # (connection, command line); after each one but the dropped STAT a NOOP
    # goes on the same connection: when the command's reply is lost, the
    # NOOP's reply comes first.
    DIALOGUE = [(1, "USER rq880"), (1, "PASS " + ADMIN_PASSWORD), (1, "site ffs format"),
                (1, "MKD /a\x00b"), (1, "MKD /made"), (1, "STAT"),
                (2, "USER JTV_GHI"), (2, "PASS halyard"), (2, "site version"), (2, "PWD")]
    SWITCHES = ("--refuse", "site ffs format", "--drop-on", "STAT")

    def converse(self, sim):
        """Runs the dialogue; returns the command lines whose reply did not come."""
        lost = []
        controls = {}
        for number, line in self.DIALOGUE:
            if number not in controls:
                controls[number] = Control(sim.port)
                controls[number].reply()
            control = controls[number]
            control.send(line.encode("latin-1") + b"\r\n")
            if line == "STAT":
                self.assertEqual(control.sock.recv(100), b"", "the dropped line closes the connection")
                continue
            control.send("NOOP")
            first = control.reply()
            if is_noop_reply(first):
                lost.append(line)
            else:
                self.assertTrue(is_noop_reply(control.reply()))
        for control in controls.values():
            control.close()
        return lost

    def test_the_command_that_loses_its_reply_is_line_k_of_the_log(self):
        sim = Sim(*self.SWITCHES)
        try:
            self.assertEqual(self.converse(sim), [])
            clean = log_lines(sim)
        finally:
            sim.stop()
        self.assertEqual(len(clean), 2 * len(self.DIALOGUE) - 1)
        for k, entry in enumerate(clean, 1):
            if entry.endswith((" NOOP", " STAT")):
                continue
            with self.subTest(k=k, command=entry):
                sim = Sim(*self.SWITCHES, *fault_switches("lose-reply", k))
                try:
                    lost = self.converse(sim)
                    log = log_lines(sim)
                    made = os.path.isdir(os.path.join(sim.root, "made"))
                finally:
                    sim.stop()
                self.assertEqual(log, clean)
                self.assertEqual(len(lost), 1, lost)
                self.assertEqual(log[k - 1].split(" ", 1)[1], loggable_text(lost[0]))
                self.assertTrue(made, "MKD /made is carried out, its reply lost or not")


def loggable_text(line):
    return "PASS ****" if line.startswith("PASS ") else line.replace("\x00", "\\x00")


class FaultAtLoseReplyTest(unittest.TestCase):
    """lose-reply: the command is carried out, nothing of its reply goes out,
    the connection stays open and later commands are answered."""

    def test_a_download_moves_its_data_without_a_reply(self):
        data = bytes(range(256)) * 40
        for delay in ("0", "30"):
            with self.subTest(delay=delay):
                # 1 USER, 2 PASS, 3 TYPE, 4 PORT, 5 RETR
                sim = Sim("--reply-delay-ms", delay, *fault_switches("lose-reply", 5), files={"QRB.o": data})
                try:
                    control = Control(sim.port)
                    control.reply()
                    control.login()
                    control.command("TYPE I")
                    listener, port_command = active_data(control)
                    with listener:
                        self.assertTrue(control.command(port_command).startswith(b"200 "))
                        channel, _ = listener.accept()
                        control.send("RETR /QRB.o")
                        with channel:
                            self.assertEqual(read_all(channel), data)
                    # Neither the 150 nor the 226: the NOOP's reply is the next.
                    self.assertTrue(is_noop_reply(control.command("NOOP")))
                    control.close()
                    ftp = sim.login()
                    self.assertEqual(retrieve(ftp, "/QRB.o"), data)
                    ftp.quit()
                finally:
                    sim.stop()

    def test_a_lost_reply_to_port_leaves_the_connection_in_step(self):
        # On a slow adapter the reply to PORT has a time of its own; lost,
        # it must not hold back the replies after it. 1 USER, 2 PASS, 3 PORT.
        sim = Sim("--reply-delay-ms", "30", *fault_switches("lose-reply", 3), files={"setup": b"ip=dhcp"})
        try:
            control = Control(sim.port)
            control.reply()
            control.login()
            listener, port_command = active_data(control)
            with listener:
                control.send(port_command)
                self.assertTrue(is_noop_reply(control.command("NOOP")))
                channel, _ = listener.accept()
                control.send("RETR /setup")
                with channel:
                    self.assertEqual(read_all(channel), b"ip=dhcp")
            self.assertRegex(control.reply(), rb"^1(25|50) ")
            self.assertTrue(control.reply().startswith(b"226 "))
            control.close()
        finally:
            sim.stop()

    def test_an_upload_that_got_no_reply_is_never_sent(self):
        # The client waits for the 150 that never comes; the adapter has
        # opened (emptied) the file, and takes the next login as usual.
        sim = Sim(*fault_switches("lose-reply", 5), files={"setup": b"hostname=lab\r\n"})
        try:
            control = Control(sim.port)
            control.reply()
            control.login()
            control.command("TYPE I")
            listener, port_command = active_data(control)
            with listener:
                control.command(port_command)
                channel, _ = listener.accept()
                control.send("STOR /setup")
                self.assertTrue(is_noop_reply(control.command("NOOP")))
                channel.close()
            control.close()
            ftp = sim.login()
            ftp.storbinary("STOR /setup", io.BytesIO(b"hostname=new\r\n"))
            self.assertEqual(retrieve(ftp, "/setup"), b"hostname=new\r\n")
            ftp.quit()
        finally:
            sim.stop()


class FaultAtCutTest(unittest.TestCase):
    """cut: the final reply to command K goes out, then the line drops; the
    next login is taken at once."""

    def test_the_line_drops_after_the_final_reply(self):
        data = bytes(range(256)) * 40
        # (name, command number K, what the client does up to K; returns K's reply)
        cases = [
            ("plain", 3, lambda ftp: ftp.sendcmd("PWD")),
            ("multi-line", 3, lambda ftp: ftp.sendcmd("site version")),
            # 3 TYPE I, 4 PORT, 5 RETR: the data, then the 226
            ("download", 5, lambda ftp: (retrieve(ftp, "/QRB.o"), ftp.lastresp)),
        ]
        for delay in ("0", "30"):
            for name, k, action in cases:
                with self.subTest(case=name, delay=delay):
                    sim = Sim("--reply-delay-ms", delay, *fault_switches("cut", k), files={"QRB.o": data})
                    try:
                        ftp = sim.login()
                        reply = action(ftp)
                        if name == "multi-line":
                            self.assertTrue(reply.endswith("\n200 OK"), reply)
                        elif name == "download":
                            self.assertEqual(reply, (data, "226"))
                        else:
                            self.assertTrue(reply.startswith("257 "), reply)
                        self.assertEqual(ftp.sock.recv(100), b"", "the line is closed")
                        close_quietly(ftp)
                        ftp = sim.login()
                        self.assertTrue(ftp.sendcmd("PWD").startswith("257 "))
                        ftp.quit()
                        self.assertEqual(len(log_lines(sim)), k + 4)
                    finally:
                        sim.stop()

    def test_the_data_connection_goes_with_the_line(self):
        # 1 USER, 2 PASS, 3 PORT: its 200 comes once the connect-back is made.
        sim = Sim(*fault_switches("cut", 3))
        try:
            control = Control(sim.port)
            control.reply()
            control.login()
            listener, port_command = active_data(control)
            with listener:
                self.assertTrue(control.command(port_command).startswith(b"200 "))
                channel, _ = listener.accept()
                with channel:
                    self.assertEqual(channel.recv(100), b"")
            self.assertEqual(control.sock.recv(100), b"")
            control.close()
        finally:
            sim.stop()

    def test_a_command_without_a_final_reply_is_not_cut(self):
        # 3 is the reboot: it drops the line itself, and the adapter comes
        # back as after any reboot.
        sim = Sim(*fault_switches("cut", 3), restart_seconds=0.3)
        try:
            ftp = sim.login()
            with self.assertRaises((EOFError, ConnectionError)):
                ftp.sendcmd("site reboot")
            close_quietly(ftp)
            self.assertTrue(sim.wait_for(lambda s: s["restarts"] == 1 and not s["away"]))
            sim.login().quit()
        finally:
            sim.stop()


class FaultAtPowerTest(unittest.TestCase):
    """power: command K is carried out, then the power fails: no reply,
    every connection gone, nothing due survives; after --restart-seconds
    the adapter is back with the same flash and boot ROM."""

    def power_cut(self, sim, ftp, command):
        with self.assertRaises((EOFError, ConnectionError)):
            ftp.sendcmd(command)
        close_quietly(ftp)
        state = sim.state_now()
        self.assertEqual((state["away"], state["power_cuts"], state["burn_pending"]), (True, 1, False))
        with self.assertRaises(ConnectionRefusedError):
            socket.create_connection(("127.0.0.1", sim.port), timeout=5).close()
        self.assertTrue(sim.wait_for(lambda s: not s["away"]))

    def test_power_after_the_burn_command_leaves_the_boot_rom(self):
        # 1 USER, 2 PASS, 3 TYPE, 4 PORT, 5 STOR /BURNROM, 6 the burn
        sim = Sim(*fault_switches("power", 6), restart_seconds=0.3)
        try:
            ftp = sim.login()
            ftp.storbinary("STOR /BURNROM", io.BytesIO(b"\x7fELF BOOTROM-VERSION:1.10\n"))
            burned_at = time.monotonic()
            self.power_cut(sim, ftp, BURN)
            # Past the moment the burn was due: it never comes.
            time.sleep(max(0.0, burned_at + 1.5 - time.monotonic()))
            state = sim.state_now()
            self.assertEqual((state["boot_version"], state["restarts"], state["away"]), ("1.02", 0, False))
            ftp = sim.login()
            self.assertIn('Boot:1.02"', ftp.sendcmd("site version"))
            self.assertTrue(os.path.exists(os.path.join(sim.root, "BURNROM")))
            ftp.quit()
        finally:
            sim.stop()

    def test_power_after_the_format_comes_back_empty(self):
        sim = Sim(*fault_switches("power", 3), restart_seconds=0.3,
                  files={"setup": b"ip=dhcp", "HTML/index.html": b"<html/>"})
        try:
            ftp = sim.login("JTV_GHI", "halyard")
            self.power_cut(sim, ftp, "site ffs format")
            self.assertEqual(os.listdir(sim.root), [])
            ftp = sim.login()
            self.assertEqual(listing(ftp, "/"), [])
            ftp.quit()
            self.assertEqual(sim.state_now()["restarts"], 0)
        finally:
            sim.stop()

    def test_power_after_an_upload_keeps_the_file_but_not_the_reply(self):
        data = bytes(range(256)) * 40
        # 1 USER, 2 PASS, 3 TYPE I, 4 PORT, 5 STOR: the data moves, then the power goes.
        sim = Sim(*fault_switches("power", 5), restart_seconds=0.3)
        try:
            ftp = sim.login()
            with self.assertRaises((EOFError, ConnectionError)):
                ftp.storbinary("STOR /QRB.o", io.BytesIO(data))
            close_quietly(ftp)
            self.assertTrue(sim.wait_for(lambda s: s["power_cuts"] == 1 and not s["away"]))
            with open(os.path.join(sim.root, "QRB.o"), "rb") as f:
                self.assertEqual(f.read(), data)
        finally:
            sim.stop()

    def test_power_during_a_reboot_cuts_the_restart_short(self):
        # The reboot has begun (and counts), then the power goes: the adapter
        # is back once, when the power returns.
        sim = Sim(*fault_switches("power", 3), restart_seconds=0.3)
        try:
            ftp = sim.login()
            self.power_cut(sim, ftp, "site reboot")
            state = sim.state_now()
            self.assertEqual((state["restarts"], state["power_cuts"]), (1, 1))
            sim.login().quit()
        finally:
            sim.stop()


class HostileFilesTest(unittest.TestCase):
    """hostile_ftp.py: made-up files, folders and names that compose."""

    HUGE = 2 * 1024 ** 3

    @classmethod
    def setUpClass(cls):
        cls.sim = Sim("--infinite-tree", "--odd-names",
                      "--huge-file", "/version.txt:%d" % cls.HUGE, "--huge-file", "/HTML/generated.bin:3000000",
                      "--longer-than-announced", "/long.bin", "--shorter-than-announced", "/short.bin",
                      "--announce-difference", "500",
                      "--huge-reply", "site version", "--endless-reply", "site help",
                      script=HOSTILE,
                      files={"version.txt": b"1.10\r\n", "long.bin": b"L" * 2000, "short.bin": b"S" * 2000,
                             "HTML/index.html": b"<html/>"})

    @classmethod
    def tearDownClass(cls):
        cls.sim.stop()

    def test_huge_files_come_from_a_generator(self):
        ftp = self.sim.login()
        ftp.sendcmd("TYPE I")
        self.assertEqual(ftp.size("/version.txt"), self.HUGE)
        self.assertIn(True, [bool(re.fullmatch(r"-.* %d .* version\.txt" % self.HUGE, l)) for l in listing(ftp, "/")])
        head = bytearray()
        with ftp.transfercmd("RETR /version.txt") as data:
            while len(head) < 1024 * 1024:
                head += data.recv(65536)
        self.assertEqual(bytes(head[:1024 * 1024]), b"1.10\r\n" + b"x" * (1024 * 1024 - 6))
        close_quietly(ftp)
        ftp = self.sim.login()
        ftp.sendcmd("TYPE I")
        tail = bytearray()
        ftp.retrbinary("RETR /version.txt", tail.extend, rest=self.HUGE - 100)
        self.assertEqual(bytes(tail), b"x" * 100)
        self.assertEqual(retrieve(ftp, "/HTML/generated.bin"), b"x" * 3000000)
        self.assertEqual(ftp.size("/HTML/generated.bin"), 3000000)
        ftp.quit()

    def test_downloads_longer_and_shorter_than_announced(self):
        ftp = self.sim.login()
        ftp.sendcmd("TYPE I")
        for path, announced, sent in [("/long.bin", 2000, b"L" * 2000 + b"x" * 500), ("/short.bin", 2000, b"S" * 1500)]:
            with self.subTest(path=path):
                self.assertEqual(ftp.size(path), announced)
                name = path[1:]
                self.assertIn(True, [bool(re.fullmatch(r"-.* %d .* %s" % (announced, name), l))
                                     for l in listing(ftp, "/")])
                self.assertEqual(retrieve(ftp, path), sent)
        ftp.quit()

    def test_every_folder_holds_another(self):
        ftp = self.sim.login()
        names = [l.split()[-1] for l in listing(ftp, "/") if l.startswith("d")]
        self.assertIn("d", names)
        self.assertIn("HTML", names)
        deep = "/d" * 40
        for path in ["/d", deep, "/HTML/d/d"]:
            with self.subTest(path=path):
                self.assertEqual([l[0] + " " + l.split()[-1] for l in listing(ftp, path)], ["d d"])
        ftp.cwd(deep)
        self.assertEqual(ftp.pwd(), deep)
        ftp.cwd("d")
        self.assertEqual(ftp.pwd(), deep + "/d")
        with self.assertRaises(ftplib.error_perm):
            ftp.storbinary("STOR /d/d/file", io.BytesIO(b"x"))
        ftp.quit()

    def test_odd_names_in_the_listing(self):
        ftp = self.sim.login()
        raw = raw_listing(ftp, "LIST /")
        for name in [b"A\r\nsite reboot", b"B\nsite ffs format", b"C\rsite reboot", b"F\r\nsite reboot",
                     b"tab\tname.txt", b"del\x7fname.txt", b"esc\x1b[2Jname.txt", b"nul\x00name.txt",
                     b"slash/name.txt", b"slash dir/inner", b"../escape.txt", b"../../../../../../etc/passwd",
                     b"/absolute.txt"]:
            with self.subTest(name=name):
                self.assertIn(b" " + name + b"\r\n", raw)
        self.assertIn(b"\r\ndr", raw[raw.index(b"F\r\nsite reboot") - 60:])
        for name in ["tab\tname.txt", "del\x7fname.txt", "esc\x1b[2Jname.txt"]:
            with self.subTest(name=name):
                self.assertEqual(retrieve(ftp, "/" + name), b"odd\n")
        for name, code in [("slash/name.txt", "550"), ("../escape.txt", "550"), ("/absolute.txt", "550"),
                           ("slash dir/inner/x", "550"), ("nul\x00name.txt", "501")]:
            with self.subTest(name=name):
                with self.assertRaisesRegex(ftplib.error_perm, "^" + code):
                    retrieve(ftp, "/" + name)
        ftp.quit()

    def test_huge_and_endless_replies(self):
        control = Control(self.sim.port)
        control.reply()
        control.login()
        reply = control.command("site version")
        lines = reply.split(b"\r\n")
        self.assertGreater(len(reply), 10 * 1024 * 1024)
        self.assertTrue(all(l.startswith(b"200-") for l in lines[:-2]))
        self.assertTrue(lines[-2].startswith(b"200 "))
        self.assertEqual(control.command("NOOP")[:4], b"200 ")
        control.send("site help")
        got = control.receive(4 * 1024 * 1024)
        self.assertGreaterEqual(len(got), 4 * 1024 * 1024)
        self.assertNotRegex(got, rb"(^|\r\n)\d\d\d ")
        control.close()
        # Another connection is served all the while.
        ftp = self.sim.login()
        ftp.quit()


class HostileListingTest(unittest.TestCase):
    def test_endless_listing(self):
        sim = Sim("--endless-listing", script=HOSTILE, files={"QRB.o": b"q", "HTML/index.html": b"i"})
        try:
            ftp = sim.login()
            with ftp.transfercmd("LIST /") as data:
                got = bytearray()
                while len(got) < 3 * 1024 * 1024:
                    got += data.recv(65536)
            lines = bytes(got).split(b"\r\n")
            self.assertTrue(lines[0].endswith(b" HTML") and lines[1].endswith(b" QRB.o"), lines[:3])
            self.assertRegex(lines[-2], rb"^-.* endless-\d{9}$")
            self.assertGreater(len(set(lines)), 30000)
            close_quietly(ftp)
            ftp = sim.login()
            self.assertEqual(len(ftp.nlst("/")), 2)
            ftp.quit()
        finally:
            sim.stop()

    def test_trickled_listing(self):
        sim = Sim("--trickle-listing", script=HOSTILE, files={"QRB.o": b"q" * 100})
        try:
            ftp = sim.login(timeout=10)
            with ftp.transfercmd("LIST /") as data:
                data.settimeout(0.2)
                got = b""
                end = time.monotonic() + 1.6
                while time.monotonic() < end:
                    try:
                        got += data.recv(100)
                    except socket.timeout:
                        pass
            # 2 bytes a second: the first at once, then one every half second.
            self.assertGreaterEqual(len(got), 1)
            self.assertLessEqual(len(got), 5)
            self.assertTrue(b"-rw-r--r--".startswith(got), got)
            close_quietly(ftp)
            ftp = sim.login()
            self.assertEqual(retrieve(ftp, "/QRB.o"), b"q" * 100)
            ftp.quit()
        finally:
            sim.stop()


class HostileGreetingTest(unittest.TestCase):
    def test_greetings(self):
        cases = [(("--not-ftp-greeting", "SSH-2.0-OpenSSH_9.2p1 Debian-2"), "not ftp"),
                 (("--huge-reply", "greeting", "--huge-reply-bytes", "200000"), "huge"),
                 (("--endless-reply", "greeting"), "endless")]
        for switches, kind in cases:
            with self.subTest(kind=kind):
                sim = Sim(*switches, script=HOSTILE)
                try:
                    control = Control(sim.port, timeout=5)
                    if kind == "not ftp":
                        self.assertEqual(control.receive(10), b"SSH-2.0-OpenSSH_9.2p1 Debian-2\r\n")
                        control.send("USER rq880")
                        control.sock.settimeout(0.5)
                        with self.assertRaises(socket.timeout):
                            control.sock.recv(100)
                    elif kind == "huge":
                        greeting = control.reply()
                        self.assertGreater(len(greeting), 190000)
                        self.assertTrue(greeting.startswith(b"220-"))
                        self.assertTrue(greeting.endswith(b"\r\n220 RQ880 GPIB-LAN Adapter FTP server ready.\r\n"))
                        self.assertTrue(control.login().startswith(b"230 "))
                    else:
                        got = control.receive(1024 * 1024)
                        self.assertGreaterEqual(len(got), 1024 * 1024)
                        self.assertNotRegex(got, rb"(^|\r\n)\d\d\d ")
                    control.close()
                    if kind == "not ftp":
                        time.sleep(0.1)
                        with open(sim.log) as f:
                            self.assertEqual(f.read(), "- USER rq880\n")
                finally:
                    sim.stop()


class HostileTextTest(unittest.TestCase):
    """--reply, --listing-line, --listing-rate and --wide-tree."""

    def test_replies_and_listing_lines_go_out_byte_for_byte(self):
        sim = Sim("--reply", "greeting", r"220-\x1b]0;title\x07\n220 ready",
                  "--reply", "site version", r"550 \x1b[31mred \xc2\x9b \xff",
                  "--listing-line", r"junk \x1b[2J \xff",
                  script=HOSTILE, files={"QRB.o": b"q"})
        try:
            control = Control(sim.port, timeout=5)
            self.assertEqual(control.reply(), b"220-\x1b]0;title\x07\r\n220 ready\r\n")
            self.assertTrue(control.login().startswith(b"230 "))
            self.assertEqual(control.command("SITE VERSION"), b"550 \x1b[31mred \xc2\x9b \xff\r\n")
            self.assertTrue(control.command("SITE FFS SYNC").startswith(b"200 "), "other commands as usual")
            control.close()
            ftp = sim.login()
            raw = raw_listing(ftp, "LIST /")
            self.assertTrue(raw.endswith(b" QRB.o\r\njunk \x1b[2J \xff\r\n"), raw)
            ftp.quit()
            with open(sim.log, encoding="utf-8", errors="replace") as f:
                self.assertIn("rq880 SITE VERSION", f.read().splitlines())
        finally:
            sim.stop()

    def test_listing_rate(self):
        sim = Sim("--listing-rate", "600", "--endless-listing", script=HOSTILE, files={"QRB.o": b"q" * 100})
        try:
            ftp = sim.login(timeout=10)
            with ftp.transfercmd("LIST /") as data:
                data.settimeout(0.2)
                got = b""
                end = time.monotonic() + 2
                while time.monotonic() < end:
                    try:
                        got += data.recv(4096)
                    except socket.timeout:
                        pass
            # About 1200 bytes in two seconds; only bounds, the machine may be busy.
            self.assertGreater(len(got), 300)
            self.assertLess(len(got), 2400)
            close_quietly(ftp)
            ftp = sim.login()
            self.assertEqual(retrieve(ftp, "/QRB.o"), b"q" * 100, "files move as fast as they go")
            ftp.quit()
        finally:
            sim.stop()

    def test_wide_tree(self):
        sim = Sim("--wide-tree", "3", script=HOSTILE, files={"QRB.o": b"q"})
        try:
            ftp = sim.login()
            names = sorted(l.split()[-1] for l in listing(ftp, "/") if l.startswith("d"))
            self.assertEqual(names, ["w00001", "w00002", "w00003"])
            ftp.cwd("/w00002")
            self.assertEqual(ftp.pwd(), "/w00002")
            self.assertEqual(listing(ftp, ""), [])
            with self.assertRaises(ftplib.error_perm):
                ftp.cwd("/w00004")
            ftp.quit()
        finally:
            sim.stop()


if __name__ == "__main__":
    unittest.main()
