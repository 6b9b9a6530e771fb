#!/usr/bin/python3
"""The hostile table of rq880 as an operator runs it: each row is something an
operator types, an adapter sends or another local user plants, run against
the built rq880 and a hostile adapter (tools/adapter-sim/hostile_ftp.py) on
127.0.0.1. Every row checks what the user was told and the exit status, what
reached the adapter (its command log) and the terminal (no control character
but the program's own, valid UTF-8), and which files changed (the adapter's,
and the files a row names as another's).

Run one group: hostile_table.py OperatorInput (see CMakeLists.txt). Each row
prints one line: passed or failed, the exit status, what was told, and what
the program did before it was made safe against the row (measured on the
commit before this table).

The rows of SecondUser run as root only: they plant links and files as the
user nobody in a folder both may write to, and check that root's run neither
follows them nor empties anything of anybody's.
"""
import dataclasses
import os
import pty
import pwd
import re
import resource
import select
import signal
import stat
import subprocess
import sys
import time
import typing
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cli_support import HOSTILE_SIM, PASSWORD, PYTHON, CliTestCase, main  # noqa: E402

OK, FAILED, USAGE, TIMEOUT, NAME = 0, 1, 2, 3, 4
# A row that has not ended by then hangs: it is stopped (SIGTERM, then SIGKILL).
ROW_LIMIT = 45
# rq880 gets this much address space: a row that reads without bound ends
# instead of filling the machine.
MEMORY_LIMIT = 2 << 30

ESCAPES = r"\x1b]0;title\x07\x1b]52;c;aGk=\x07\x1b[31mred"


@dataclasses.dataclass
class Row:
    name: str
    before: str                      # what the commit before this table did
    args: list                       # rq880's arguments; {adapter}, {tmp} replaced
    status: int                      # the exit status
    told: list = dataclasses.field(default_factory=list)      # texts the output holds
    not_told: list = dataclasses.field(default_factory=list)  # texts it must not hold
    server: list = dataclasses.field(default_factory=list)    # hostile_ftp.py switches
    env: dict = dataclasses.field(default_factory=dict)       # {tmp} replaced; None removes
    prepare: typing.Optional[typing.Callable] = None          # (test) -> None, before the run
    terminal: typing.Optional[list] = None   # run on a terminal: [(prompt, answer)], its width
    columns: int = 100
    nothing_sent: bool = False       # not one command reached the adapter
    not_sent: list = dataclasses.field(default_factory=list)  # command prefixes that must not
    adapter_changes: bool = False    # the adapter's files may change
    kept: list = dataclasses.field(default_factory=list)      # paths ({tmp}) that must not change
    logs: list = dataclasses.field(default_factory=list)      # files ({tmp}) read as terminal output
    root_only: bool = False


def nobody():
    try:
        return pwd.getpwnam("nobody")
    except KeyError:
        return None


def as_nobody(code, *args):
    """Runs Python code as the user nobody (the second local user)."""
    user = nobody()
    subprocess.run([PYTHON, "-c", code, *args], check=True, user=user.pw_uid, group=user.pw_gid,
                   extra_groups=[], cwd="/")


def snapshot(path):
    """A path's files by content, links by target, folders as such; links never followed."""
    found = {}
    if os.path.islink(path) or not os.path.isdir(path):
        if os.path.islink(path):
            return {"": "link to " + os.readlink(path)}
        if not os.path.lexists(path):
            return {"": "missing"}
        mode = os.lstat(path).st_mode
        if not stat.S_ISREG(mode):
            return {"": "special %o" % mode}
        with open(path, "rb") as data:
            return {"": data.read()}
    for folder, folders, files in os.walk(path):
        for name in folders + files:
            full = os.path.join(folder, name)
            key = os.path.relpath(full, path)
            if os.path.islink(full):
                found[key] = "link to " + os.readlink(full)
            elif os.path.isdir(full):
                found[key] = "folder"
            elif stat.S_ISREG(os.lstat(full).st_mode):
                with open(full, "rb") as data:
                    found[key] = data.read()
            else:
                found[key] = "special"
    return found


def terminal_text(raw, on_terminal):
    """What the program wrote, without its own controls (the bar's redraw,
    the terminal's CR LF), for the check that nothing else is there."""
    if on_terminal:
        raw = raw.replace(b"\r\x1b[K", b"").replace(b"\r\n", b"\n")
    return raw


def control_characters(text):
    """The control characters (C0 but LF, DEL, C1) in a decoded text."""
    return sorted({"U+%04X" % ord(c) for c in text
                   if (ord(c) < 0x20 and c != "\n") or 0x7F <= ord(c) <= 0x9F})


# --- what rows plant

def write(test, relative, content, mode=0o600):
    path = test.path(relative)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as out:
        out.write(content if isinstance(content, bytes) else content.encode())
    os.chmod(path, mode)
    return path


def fleet_of_one(test, password_file=None, name=None):
    line = (name or test.adapter.address) + (" " + password_file if password_file else "")
    write(test, "fleet.txt", line + "\n")


def plant_on_adapter(relative, content):
    def prepare(test):
        path = os.path.join(test.adapter.root, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as out:
            out.write(content)
    return prepare


def shared_folder(test):
    """A folder everybody may write to, sticky like /tmp, in a tree nobody may enter."""
    os.chmod(test.temp, 0o755)
    shared = test.path("shared")
    os.makedirs(shared, exist_ok=True)
    os.chmod(shared, 0o1777)
    return shared


def roots_secret(test):
    return write(test, "root-only/secret.txt", "root's own file\n")


def plant_log_link(test):
    shared = shared_folder(test)
    secret = roots_secret(test)
    fleet_of_one(test)
    log = os.path.join(shared, "rq880-logs", test.adapter.address.replace(":", "_") + ".log")
    as_nobody("import os, sys; os.mkdir(os.path.dirname(sys.argv[1])); os.symlink(sys.argv[2], sys.argv[1])",
              log, secret)


def plant_log_folder_link(test):
    shared = shared_folder(test)
    write(test, "root-only/logs/" + test.adapter.address.replace(":", "_") + ".log", "root's own log\n")
    fleet_of_one(test)
    as_nobody("import os, sys; os.symlink(sys.argv[2], sys.argv[1])",
              os.path.join(shared, "rq880-logs"), test.path("root-only", "logs"))


def plant_log_of_another(test):
    shared = shared_folder(test)
    logs = os.path.join(shared, "rq880-logs")
    os.mkdir(logs)
    os.chmod(logs, 0o1777)
    fleet_of_one(test)
    as_nobody("import sys; open(sys.argv[1], 'w').write('nobody\\'s own file\\n')",
              os.path.join(logs, test.adapter.address.replace(":", "_") + ".log"))


def plant_copies_link(test):
    shared = shared_folder(test)
    for n in range(25):
        write(test, "root-only/copies/setup-20200101T000000Z-%03d.rq880-setup" % n, "root's copy %d\n" % n)
    folder = os.path.join(shared, "data", "rq880", "setup-copies")
    as_nobody("import os, sys; os.makedirs(os.path.dirname(sys.argv[1])); os.symlink(sys.argv[2], sys.argv[1])",
              os.path.join(folder, test.adapter.address), test.path("root-only", "copies"))


SWAPPER = r"""
import os, sys, time
program, victim, limit = sys.argv[1], sys.argv[2], float(sys.argv[3])
end = time.monotonic() + limit
while time.monotonic() < end:
    for name in os.listdir(program):
        path = os.path.join(program, name)
        if name.startswith("$T$") and os.path.isdir(path) and not os.path.islink(path):
            os.rename(path, os.path.join(program, "moved-" + name))
            os.symlink(victim, path)
            print("swapped", name, flush=True)
            sys.exit(0)
    time.sleep(0.005)
"""


def swap_working_folder(test):
    """Starts nobody's watcher: the first working folder beside the program is
    renamed away and a link to root's folder put in its place."""
    os.chmod(test.temp, 0o755)
    os.chmod(test.bin, 0o777)
    write(test, "root-only/victim/keep.txt", "root's own file\n")
    os.chmod(test.path("root-only"), 0o755)
    os.chmod(test.path("root-only", "victim"), 0o755)
    user = nobody()
    test.background.append(subprocess.Popen(
        [PYTHON, "-c", SWAPPER, test.bin, test.path("root-only", "victim"), str(ROW_LIMIT)],
        user=user.pw_uid, group=user.pw_gid, extra_groups=[], cwd="/", stdout=subprocess.DEVNULL))


def setup_copy(content):
    def prepare(test):
        write(test, "copy.rq880-setup", content)
    return prepare


def sparse_copy(test):
    with open(test.path("copy.rq880-setup"), "wb") as out:
        out.truncate(64 << 20)


def zip_copy(test):
    with zipfile.ZipFile(test.path("copy.rq880-setup"), "w") as archive:
        archive.writestr("setup", "hostname=rq880\r\n")


def fifo(relative):
    def prepare(test):
        os.mkfifo(test.path(relative), 0o600)
    return prepare


def password_file(content, mode=0o600, fleet=False):
    def prepare(test):
        path = write(test, "pw", content, mode)
        if fleet:
            fleet_of_one(test, path)
    return prepare


def fleet_password(target):
    def prepare(test):
        if target == "fifo":
            os.mkfifo(test.path("pw"), 0o600)
            fleet_of_one(test, test.path("pw"))
        else:
            fleet_of_one(test, target)
    return prepare


def fleet_named(name):
    def prepare(test):
        write(test, "fleet.txt", "%s\n%s\n" % (name, test.adapter.address))
    return prepare


PASSWORD_INJECTION = PASSWORD + "\r\nsite ffs format"
TIMEOUT_SCALE = "0.1"  # the FTP time-outs and the minute of the least rate, as in the other cli tests

ROWS = {
    "OperatorInput": [
        Row("password with CR LF from RQ880_PASSWORD",
            before="site ffs format went out as a command of its own and emptied the adapter; "
                   "'Successfully verified', exit 0",
            args=["verify", "--adapter", "{adapter}"], env={"RQ880_PASSWORD": PASSWORD_INJECTION},
            status=USAGE, told=["RQ880_PASSWORD: the password holds a carriage return (CR)",
                                "Nothing was sent to the adapter"],
            nothing_sent=True),
        Row("password with CR LF and --verbose shows no part of it",
            before="site ffs format went out and emptied the adapter; --verbose printed '> site ffs format'",
            args=["verify", "--adapter", "{adapter}", "--verbose"], env={"RQ880_PASSWORD": PASSWORD_INJECTION},
            status=USAGE, told=["the password holds a carriage return"], not_told=["site ffs format", PASSWORD],
            nothing_sent=True),
        Row("password file with a CR inside its line",
            before="PASS went out with the CR and what follows it; the adapter refused it, exit 5",
            args=["verify", "--adapter", "{adapter}", "--password-file", "{tmp}/pw"],
            env={"RQ880_PASSWORD": None}, prepare=password_file(PASSWORD + "\rsite ffs format\n"),
            status=USAGE, told=["the password holds a carriage return (CR)"], not_told=["site ffs format"],
            nothing_sent=True),
        Row("password typed at the prompt with an escape",
            before="PASS went out with the ESC in it; the adapter refused it, exit 5",
            args=["verify", "--adapter", "{adapter}"], env={"RQ880_PASSWORD": None},
            terminal=[("Password of the administrator", PASSWORD + "\x1b[31m\n")],
            status=USAGE, told=["the password typed: the password holds an escape (ESC)"], nothing_sent=True),
        Row("fleet password file with a CR inside its line",
            before="PASS went out with the CR and what follows it; the adapter refused it, exit 5",
            args=["verify", "--adapters", "{tmp}/fleet.txt"], env={"RQ880_PASSWORD": None},
            prepare=password_file(PASSWORD + "\rsite ffs format\n", fleet=True),
            status=USAGE, told=["the password holds a carriage return (CR)"], nothing_sent=True),
        Row("password file is a FIFO",
            before="hung in the FIFO's open until the row's SIGTERM after 45 s, then 'cannot be read', exit 2",
            args=["verify", "--adapter", "{adapter}", "--password-file", "{tmp}/pw"],
            env={"RQ880_PASSWORD": None}, prepare=fifo("pw"),
            status=USAGE, told=["the password file is not a regular file"], nothing_sent=True),
        Row("fleet password file is a FIFO",
            before="hung in the FIFO's open until the row's SIGTERM after 45 s, then 'cannot be read', exit 2",
            args=["verify", "--adapters", "{tmp}/fleet.txt"], env={"RQ880_PASSWORD": None},
            prepare=fleet_password("fifo"),
            status=USAGE, told=["the password file is not a regular file"], nothing_sent=True),
        Row("fleet password file is /dev/zero",
            before="read /dev/zero without bound up to the row's 2 GiB memory limit (6 s), then 'cannot be read'",
            args=["verify", "--adapters", "{tmp}/fleet.txt"], env={"RQ880_PASSWORD": None},
            prepare=fleet_password("/dev/zero"),
            status=USAGE, told=["the password file is not a regular file"], nothing_sent=True),
        Row("fleet password file is /proc/self/environ",
            before="sent the environment's first entry as PASS; the adapter refused it, exit 5",
            args=["verify", "--adapters", "{tmp}/fleet.txt"], env={"RQ880_PASSWORD": None},
            prepare=fleet_password("/proc/self/environ"),
            status=USAGE, told=["/proc/self/environ: the password file"], nothing_sent=True),
        Row("password file of several lines (some other file)",
            before="sent its first line as PASS; the adapter refused it, exit 5",
            args=["verify", "--adapter", "{adapter}", "--password-file", "{tmp}/pw"],
            env={"RQ880_PASSWORD": None},
            prepare=password_file("root:x:0:0:root:/root:/bin/bash\ndaemon:x:1:1::/usr/sbin:/usr/sbin/nologin\n"),
            status=USAGE, told=["the password file holds more than one line"], nothing_sent=True),
        Row("password file that others may read",
            before="used without a word, exit 0",
            args=["verify", "--adapter", "{adapter}", "--password-file", "{tmp}/pw"],
            env={"RQ880_PASSWORD": None}, prepare=password_file(PASSWORD + "\n", mode=0o644),
            status=OK, told=["warning: the password file", "can be read or written by others (mode 0644)",
                             "chmod 600"]),
        Row("setup copy that is empty",
            before="verified, then uploaded as the adapter's /setup: 'put back', exit 0",
            args=["restore", "--adapter", "{adapter}", "{tmp}/copy.rq880-setup", "--yes"],
            prepare=setup_copy(b""), status=USAGE, told=["empty", "Nothing was sent to the adapter"],
            nothing_sent=True),
        Row("setup copy of 64 MiB",
            before="verified, then uploaded as the adapter's /setup: 'put back', exit 0",
            args=["restore", "--adapter", "{adapter}", "{tmp}/copy.rq880-setup", "--yes"],
            prepare=sparse_copy, status=USAGE, told=["67108864 bytes; a setup file holds at most 65536"],
            nothing_sent=True),
        Row("setup copy that is a zip archive",
            before="verified, then uploaded as the adapter's /setup: 'put back', exit 0",
            args=["restore", "--adapter", "{adapter}", "{tmp}/copy.rq880-setup", "--yes"],
            prepare=zip_copy, status=USAGE, told=["not a setup file: it holds binary data"], nothing_sent=True),
        Row("setup copy of binary noise",
            before="verified, then uploaded as the adapter's /setup: 'put back', exit 0",
            args=["restore", "--adapter", "{adapter}", "{tmp}/copy.rq880-setup", "--yes"],
            prepare=setup_copy(bytes(range(256)) * 16), status=USAGE,
            told=["not a setup file: it holds binary data"], nothing_sent=True),
        Row("setup copy that is a FIFO",
            before="logged in to verify, then hung opening the FIFO until the row's SIGTERM after 45 s, exit 1",
            args=["restore", "--adapter", "{adapter}", "{tmp}/copy.rq880-setup", "--yes"],
            prepare=fifo("copy.rq880-setup"), status=USAGE, told=["not a regular file"], nothing_sent=True),
    ],
    "AdapterText": [
        Row("escapes in the reply to site version, plain verify",
            before="ESC, BEL and CR reached the terminal raw (the title, the clipboard, the colour), exit 0",
            args=["verify", "--adapter", "{adapter}"], server=["--reply", "site version", "550 " + ESCAPES],
            status=OK, told=["550 " + ESCAPES]),
        Row("escapes in a listing line quoted in an error",
            before="the line reached the terminal raw in the backup's message: ESC, BEL, C1 and a byte that is no UTF-8",
            args=["backup", "--adapter", "{adapter}", "{tmp}/out.zip"],
            server=["--listing-line", r"junk \x1b]0;title\x07 \xc2\x9b31m \xff"],
            status=FAILED, told=[r'/: a listing line not understood: "junk \x1b]0;title\x07 \u009b31m \xff"']),
        Row("escapes in every reply line with --verbose",
            before="the greeting's ESC and BEL reached the terminal raw",
            args=["verify", "--adapter", "{adapter}", "--verbose"],
            server=["--reply", "greeting", r"220-\x1b[2J\x1b]0;title\x07\n220 ready"],
            status=OK, told=[r"< 220-\x1b[2J\x1b]0;title\x07"]),
        Row("escapes in a fleet's log file",
            before="ESC, BEL and CR stored raw in the log, for cat or tail -f to replay",
            args=["verify", "--adapters", "{tmp}/fleet.txt"], server=["--reply", "site version", "550 " + ESCAPES],
            prepare=lambda test: fleet_of_one(test), status=OK,
            logs=["{tmp}/rq880-logs/{log}"]),
        Row("a file name with a C1 control on the progress bar",
            before="the name's C1 CSI (U+009B) reached the terminal raw on the bar",
            args=["backup", "--adapter", "{adapter}", "{tmp}/out.zip"], terminal=[],
            prepare=plant_on_adapter("HTML/\u009b31mred\u009b0m.html", b"<html/>\n"),
            status=OK, told=[r"\u009b31mred\u009b0m.html"]),
        Row("the bar cut inside a multi-byte character",
            before="the bar's line was cut inside a character: the output was no valid UTF-8",
            args=["backup", "--adapter", "{adapter}", "{tmp}/out.zip"], terminal=[], columns=80,
            prepare=plant_on_adapter("HTML/" + "\U0001F600" * 30 + ".html", b"<html/>\n"), status=OK),
        Row("an adapter's name with escapes in the fleet file",
            before="the name's ESC and BEL reached the terminal raw in the adapter's line and in the table",
            args=["verify", "--adapters", "{tmp}/fleet.txt"],
            prepare=fleet_named("\x1b]0;title\x07\x1b[31mlab-4"),
            status=NAME, told=[r"\x1b]0;title\x07\x1b[31mlab-4"]),
    ],
    "SecondUser": [
        Row("fleet log planted as a link to root's file",
            before="root's file was emptied and overwritten with the log, exit 0",
            args=["verify", "--adapters", "{tmp}/fleet.txt"], prepare=plant_log_link, env={"cwd": "{tmp}/shared"},
            status=USAGE, told=["the folder for the logs", "belongs to another user"], nothing_sent=True,
            kept=["{tmp}/root-only/secret.txt"], root_only=True),
        Row("fleet log folder planted as a link to root's folder",
            before="root's own file of that name in the folder was overwritten with the log, exit 0",
            args=["verify", "--adapters", "{tmp}/fleet.txt"], prepare=plant_log_folder_link,
            env={"cwd": "{tmp}/shared"}, status=USAGE, told=["a symbolic link is in its place"], nothing_sent=True,
            kept=["{tmp}/root-only/logs"], root_only=True),
        Row("another user's file at a fleet log's name",
            before="nobody's file was emptied and filled with root's log, which nobody can read, exit 0",
            args=["verify", "--adapters", "{tmp}/fleet.txt"], prepare=plant_log_of_another,
            env={"cwd": "{tmp}/shared"}, status=FAILED, told=["belongs to another user"], nothing_sent=True,
            kept=["{tmp}/shared/rq880-logs"], root_only=True),
        Row("setup copies folder planted as a link to root's folder",
            before="the copy went into root's folder through the link and its oldest files were deleted; the update "
                   "went on, exit 0",
            args=["update", "--adapter", "{adapter}", "--firmware", "--yes"], prepare=plant_copies_link,
            env={"XDG_DATA_HOME": "{tmp}/shared/data"}, status=FAILED,
            told=["setup file could not be saved", "belongs to another user"],
            not_sent=["site ffs format", "STOR"], kept=["{tmp}/root-only/copies"], root_only=True),
        Row("working folder swapped for a link while the backup uses it",
            before="the download in progress was renamed through the link ('/QRB.o: .../$T$0/QRB.o: No such file'): "
                   "the backup failed, exit 1; a swap between two files writes the next ones into root's folder",
            args=["backup", "--adapter", "{adapter}", "{tmp}/out.zip"], prepare=swap_working_folder,
            server=["--reply-delay-ms", "60"], status=OK, kept=["{tmp}/root-only/victim"], root_only=True),
    ],
    "SlowAdapter": [
        Row("listing trickled just above the floor",
            before="the listing went on at 600 bytes a second until the row's SIGTERM after 45 s, exit 130",
            args=["backup", "--adapter", "{adapter}", "{tmp}/out.zip"],
            server=["--endless-listing", "--listing-rate", "600"],
            status=FAILED, told=["/: too slow:", "below the least average of 4096"]),
        Row("a walk of 4,000 folders within --timeout",
            before="no --timeout: 'unknown option', exit 2; without it the walk had listed 638 of the 4,000 folders "
                   "after 60 s and went on",
            args=["backup", "--adapter", "{adapter}", "{tmp}/out.zip", "--timeout", "4"],
            server=["--wide-tree", "4000", "--reply-delay-ms", "30"],
            status=TIMEOUT, told=["the time allowed for the whole operation (4 s) ran out", "/w0",
                                  "did not finish within --timeout 4 s"]),
    ],
}


class HostileTable(CliTestCase):
    rows = []

    def setUp(self):
        super().setUp()
        self.background = []

    def tearDown(self):
        for process in self.background:
            if process.poll() is None:
                process.kill()
            process.wait()
        super().tearDown()

    def expand(self, text, extra):
        values = {"tmp": self.temp, "adapter": self.adapter.address,
                  "log": self.adapter.address.replace(":", "_") + ".log", **extra}
        return re.sub(r"\{(tmp|adapter|log)\}", lambda m: values[m.group(1)], text)

    def run_piped(self, args, env, cwd):
        def limits():
            resource.setrlimit(resource.RLIMIT_AS, (MEMORY_LIMIT, MEMORY_LIMIT))
            resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
        process = subprocess.Popen([self.program, *args], env=env, cwd=cwd, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, preexec_fn=limits)
        self.processes.append(process)
        try:
            out, err = process.communicate(timeout=ROW_LIMIT)
            return process.returncode, out + err, ""
        except subprocess.TimeoutExpired:
            process.terminate()
            try:
                out, err = process.communicate(timeout=3)
                return process.returncode, out + err, "hung; ended by SIGTERM"
            except subprocess.TimeoutExpired:
                process.kill()
                out, err = process.communicate()
                return process.returncode, out + err, "hung; SIGTERM did not end it"

    def run_on_terminal(self, args, env, cwd, answers, columns):
        import fcntl
        import struct
        import termios
        pid, fd = pty.fork()
        if pid == 0:
            # The child becomes rq880 or ends here: it never goes back into
            # the tests.
            try:
                os.chdir(cwd)
                fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 40, columns, 0, 0))
                resource.setrlimit(resource.RLIMIT_AS, (MEMORY_LIMIT, MEMORY_LIMIT))
                os.execve(self.program, [self.program, *args], env)
            finally:
                os._exit(127)
        output = b""
        pending = list(answers)
        end = time.monotonic() + ROW_LIMIT
        hung = ""
        while True:
            if time.monotonic() > end:
                os.kill(pid, signal.SIGKILL)
                hung = "hung; killed"
                break
            ready, _, _ = select.select([fd], [], [], 0.1)
            if ready:
                try:
                    chunk = os.read(fd, 65536)
                except OSError:
                    chunk = b""
                if not chunk:
                    break
                output += chunk
            while pending and pending[0][0].encode() in output:
                os.write(fd, pending.pop(0)[1].encode())
        _, status = os.waitpid(pid, 0)
        os.close(fd)
        return os.waitstatus_to_exitcode(status), output, hung

    def run_row(self, row):
        if row.root_only and (os.geteuid() != 0 or nobody() is None):
            self.skipTest("runs as root only, with a user nobody to plant what another user would")
        self.adapter = self.simulator(extra=row.server, script=HOSTILE_SIM)
        if row.prepare:
            row.prepare(self)
        adapter_before = snapshot(self.adapter.root)
        kept = [self.expand(path, {}) for path in row.kept]
        kept_before = {path: snapshot(path) for path in kept}
        env_changes = {key: value for key, value in row.env.items() if key != "cwd"}
        env = self.environment(RQ880_TEST_WAIT_SCALE=TIMEOUT_SCALE,
                               **{key: None if value is None else self.expand(value, {})
                                  for key, value in env_changes.items()})
        cwd = self.expand(row.env.get("cwd", "{tmp}"), {})
        args = [self.expand(arg, {}) for arg in row.args]
        started = time.monotonic()
        if row.terminal is not None:
            status, raw, hung = self.run_on_terminal(args, env, cwd, row.terminal, row.columns)
        else:
            status, raw, hung = self.run_piped(args, env, cwd)
        took = time.monotonic() - started
        commands = self.adapter.commands()
        self.adapter.stop()

        problems = []
        if hung:
            problems.append(hung)
        if status != row.status:
            problems.append("exit %s, not %d" % (status, row.status))
        shown = [("output", terminal_text(raw, row.terminal is not None))]
        for log in row.logs:
            path = self.expand(log, {})
            try:
                with open(path, "rb") as data:
                    shown.append((os.path.basename(path), data.read()))
            except OSError as error:
                problems.append("%s: %s" % (path, error))
        text = ""
        for where, content in shown:
            try:
                decoded = content.decode("utf-8")
            except UnicodeDecodeError as error:
                problems.append("%s: no valid UTF-8 (%s)" % (where, error))
                decoded = content.decode("utf-8", "replace")
            controls = control_characters(decoded)
            if controls:
                problems.append("%s: control characters %s" % (where, ", ".join(controls)))
            text += decoded
        for told in row.told:
            if told not in text:
                problems.append("not told: %r" % told)
        for told in row.not_told:
            if told in text:
                problems.append("told: %r" % told)
        if row.nothing_sent and commands:
            problems.append("sent: %s" % commands[:3])
        for prefix in row.not_sent:
            sent = [c for c in commands if c.split(" ", 1)[-1].lower().startswith(prefix.lower())]
            if sent:
                problems.append("sent: %s" % sent[:2])
        if not row.adapter_changes and snapshot(self.adapter.root) != adapter_before:
            problems.append("the adapter's files changed")
        for path, before in kept_before.items():
            if snapshot(path) != before:
                problems.append("changed: %s" % os.path.relpath(path, self.temp))

        summary = text.strip().replace("\n", " / ")
        print("[%s] %s | exit %s | %.1f s | told: %s | before: %s" % (
            "failed" if problems else "passed", row.name, status, took,
            summary[:300] or "nothing", row.before), flush=True)
        self.assertEqual(problems, [], "%s\noutput:\n%s" % (row.name, text))


def case_name(text):
    return "test_" + re.sub(r"[^0-9a-zA-Z]+", "_", text).strip("_").lower()


for group, rows in ROWS.items():
    members = {case_name(row.name): (lambda row: lambda self: self.run_row(row))(row) for row in rows}
    globals()[group] = type(group, (HostileTable,), members)


if __name__ == "__main__":
    main()
