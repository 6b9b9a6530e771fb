#!/usr/bin/python3
"""A hostile FTP server: the simulated adapter of adapter_sim.py, with every
switch of it, plus switches for servers that try to make a client hang, run
out of memory, walk forever, write outside its folder or send commands it
never meant to send. See README.md beside this file.
"""
import argparse
import asynchat  # what pyftpdlib's handlers push bytes with
import codecs
import functools
import itertools
import os
import posixpath
import stat
import sys

# -I (which the test launcher uses) leaves the script's folder off the path.
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import adapter_sim as sim  # noqa: E402

DEEP_NAME = "d"
VIRTUAL_MTIME = 315532800  # 1980-01-01, the date of every made-up entry
FILLER = b"x" * 65536
# Listed in the root by --odd-names: (name, kind). Names without "/" or NUL
# can be used (a file holds b"odd\n", a folder is empty); the others are
# only listed.
ODD_NAMES = (
    ("A\r\nsite reboot", "file"),
    ("B\nsite ffs format", "file"),
    ("C\rsite reboot", "file"),
    ("F\r\nsite reboot", "dir"),
    ("tab\tname.txt", "file"),
    ("del\x7fname.txt", "file"),
    ("esc\x1b[2Jname.txt", "file"),
    ("nul\x00name.txt", "file"),
    ("slash/name.txt", "file"),
    ("slash dir/inner", "dir"),
    ("../escape.txt", "file"),
    ("../../../../../../etc/passwd", "file"),
    ("/absolute.txt", "file"),
)
ODD_CONTENT = b"odd\n"


def virtual_stat(kind, size=0):
    mode = (stat.S_IFDIR | 0o755) if kind == "dir" else (stat.S_IFREG | 0o644)
    return os.stat_result((mode, 0, 0, 2 if kind == "dir" else 1, os.getuid(), os.getgid(),
                           size, VIRTUAL_MTIME, VIRTUAL_MTIME, VIRTUAL_MTIME))


def resized_stat(st, size):
    fields = tuple(st)
    return os.stat_result(fields[:6] + (size,) + fields[7:])


def usable_name(name):
    return "/" not in name and "\x00" not in name


class GeneratedFile:
    """A read-only file of `size` bytes: `head`, then the byte "x" up to the size."""

    def __init__(self, name, head, size):
        self.name = name
        self.head = head[:size]
        self.size = size
        self.pos = 0
        self.closed = False

    def read(self, n=-1):
        n = self.size - self.pos if n < 0 else min(n, self.size - self.pos)
        if n <= 0:
            return b""
        out = self.head[self.pos:self.pos + n]
        rest = n - len(out)
        if rest:
            whole, part = divmod(rest, len(FILLER))
            out += FILLER * whole + FILLER[:part]
        self.pos += n
        return out

    def seek(self, pos, whence=0):
        self.pos = pos if whence == 0 else (self.pos + pos if whence == 1 else self.size + pos)
        return self.pos

    def tell(self):
        return self.pos

    def close(self):
        self.closed = True


class EndlessReply:
    """Continuation lines of one reply, for ever."""

    def __init__(self, code):
        self.block = ((code + "-" + "e" * 76 + "\r\n") * 800).encode()

    def more(self):
        return self.block


def raw_text(text):
    """TEXT of a switch as bytes: \\xHH, \\a, \\n, \\r, \\t and \\\\ are
    decoded (\\xHH gives any byte, also one that is no UTF-8); the rest is
    taken as UTF-8."""
    return codecs.escape_decode(text.encode("utf-8"))[0]


def raw_reply(text):
    """A reply given as TEXT: its lines (split at a newline), each ended by CR LF."""
    return b"".join(line + b"\r\n" for line in raw_text(text).split(b"\n"))


def huge_reply_lines(code, size):
    line = code + "-" + "h" * 76 + "\r\n"
    return line * max(1, size // len(line))


class HostileFS(sim.AdapterFS):
    # --- made-up entries

    def made_up(self, path):
        """("file", size, head) or ("dir", 0, b"") for an entry that is not on
        disk but can be used; None otherwise."""
        adapter = self.adapter
        entry = adapter.made_up.get(path)
        if entry is not None:
            return entry
        if adapter.wide_tree and is_wide_folder(adapter, path):
            return ("dir", 0, b"")
        if adapter.infinite_tree and self.tree_depth(path):
            return ("dir", 0, b"")
        return None

    def tree_depth(self, path):
        """How many made-up levels of the endless tree end the path (0: none)."""
        path = os.path.normpath(path)
        depth = 0
        while not os.path.lexists(path):
            head, tail = os.path.split(path)
            if tail != DEEP_NAME or head == path:
                return 0
            path = head
            depth += 1
        return depth if depth and os.path.isdir(path) else 0

    def names_in(self, path):
        adapter = self.adapter
        if adapter.infinite_tree and self.tree_depth(path):
            return [DEEP_NAME]
        if adapter.wide_tree and is_wide_folder(adapter, path):
            return []
        entry = adapter.made_up.get(path)
        if entry is not None and entry[0] == "dir":
            return []
        names = super().names_in(path)
        if adapter.wide_tree and os.path.normpath(path) == os.path.normpath(adapter.root):
            names.extend(wide_name(n) for n in range(1, adapter.wide_tree + 1))
        for extra in adapter.listed_in.get(os.path.normpath(path), ()):
            if extra not in names:
                names.append(extra)
        if adapter.infinite_tree and DEEP_NAME not in names:
            names.append(DEEP_NAME)
        return names

    # --- what the commands see

    def realpath(self, path):
        # Made-up names may hold a NUL, which the system calls refuse.
        if path in self.adapter.made_up:
            return path
        return super().realpath(path)

    def lstat(self, path):
        entry = self.made_up(path)
        if entry is None:
            return super().lstat(path)
        if os.path.lexists(path):
            return resized_stat(super().lstat(path), entry[1])
        return virtual_stat(entry[0], entry[1])

    def stat(self, path):
        if self.made_up(path) is None:
            return super().stat(path)
        return self.lstat(path)

    def isdir(self, path):
        entry = self.made_up(path)
        return entry[0] == "dir" if entry is not None else super().isdir(path)

    def isfile(self, path):
        entry = self.made_up(path)
        return entry[0] == "file" if entry is not None else super().isfile(path)

    def getsize(self, path):
        entry = self.made_up(path)
        return entry[1] if entry is not None else super().getsize(path)

    def chdir(self, path):
        if self.isdir(path) and self.made_up(path) is not None:
            self.cwd = self.fs2ftp(path)
        else:
            super().chdir(path)

    def open(self, filename, mode):
        if mode != "rb":
            return super().open(filename, mode)
        adapter = self.adapter
        entry = self.made_up(filename)
        if entry is not None and entry[0] == "file":
            head = entry[2]
            if os.path.isfile(filename):
                with open(filename, "rb") as f:
                    head = f.read(entry[1])
            return GeneratedFile(filename, head, entry[1])
        where = posixpath.normpath(self.fs2ftp(filename))
        if where in adapter.longer or where in adapter.shorter:
            with open(filename, "rb") as f:
                data = f.read()
            if where in adapter.longer:
                size = len(data) + adapter.announce_difference
            else:
                size = max(0, len(data) - adapter.announce_difference)
            return GeneratedFile(filename, data, size)
        return super().open(filename, mode)

    # --- listings

    def entry_stat(self, path, style):
        listed = self.adapter.listed_only.get(path)
        if listed is not None:
            return virtual_stat(listed), None
        return super().entry_stat(path, style)

    def format_list(self, basedir, listing, ignore_err=True):
        lines = super().format_list(basedir, listing, ignore_err)
        adapter = self.adapter
        if adapter.listing_lines and os.path.normpath(basedir) == os.path.normpath(adapter.root):
            lines = itertools.chain(lines, (raw_text(line) + b"\r\n" for line in adapter.listing_lines))
        channel = self.cmd_channel
        if self.adapter.endless_listing and channel is not None and channel.sim_in_list:
            return itertools.chain(lines, self.endless_lines())
        return lines

    def endless_lines(self):
        style = self.adapter.listing_style
        st = virtual_stat("file", 1)
        for start in itertools.count(1, 500):
            yield b"".join(sim.format_entry(style, "endless-%09d" % n, st)
                           for n in range(start, start + 500))


class HostileDTPHandler(sim.AdapterDTPHandler):
    def pace(self):
        listing = self.cmd_channel.sim_transfer is None
        if self.adapter.trickle_listing and listing:
            return 2
        if self.adapter.listing_rate and listing:
            return self.adapter.listing_rate
        return super().pace()


class HostileHandler(sim.AdapterHandler):
    dtp_handler = HostileDTPHandler
    abstracted_fs = HostileFS
    sim_mute = False
    sim_in_list = False
    sim_reply_mode = None

    def push_raw(self, data):
        """Bytes on the control connection as they are, after the replies
        before them."""
        self.deliver(functools.partial(asynchat.async_chat.push, self, data))

    def handle(self):
        adapter = self.adapter
        greeting = adapter.custom_reply("greeting")
        if greeting is not None:
            adapter.handlers.add(self)
            self.on_connect()
            self.push_raw(greeting)
            return
        if adapter.not_ftp_greeting is not None:
            adapter.handlers.add(self)
            # Whatever the client says next is logged and left unanswered,
            # also when it says nothing for long.
            self.sim_mute = True
            if self._idler is not None and not self._idler.cancelled:
                self._idler.cancel()
            self.push(adapter.not_ftp_greeting)
            return
        if "greeting" in adapter.endless_reply:
            self.sim_reply_mode = "endless"
        elif "greeting" in adapter.huge_reply:
            self.sim_reply_mode = "huge"
        super().handle()

    def execute_command(self, line, cmd, arg):
        adapter = self.adapter
        if self.sim_mute:
            # Logged, never answered.
            return
        reply = adapter.custom_reply(line)
        if reply is not None and self.authenticated:
            adapter.log_command(self.username, line, cmd)
            self.push_raw(reply)
            return
        if adapter.matches(adapter.endless_reply, line):
            self.sim_reply_mode = "endless"
        elif adapter.matches(adapter.huge_reply, line):
            self.sim_reply_mode = "huge"
        super().execute_command(line, cmd, arg)

    def respond(self, resp, *args, **kwargs):
        mode, self.sim_reply_mode = self.sim_reply_mode, None
        if mode == "endless":
            self._last_response = resp
            producer = EndlessReply(resp[:3])
            self.deliver(functools.partial(sim.FTPHandler.push_with_producer, self, producer))
            return
        if mode == "huge":
            self.push(huge_reply_lines(resp[:3], self.adapter.huge_reply_bytes))
        super().respond(resp, *args, **kwargs)

    def ftp_LIST(self, path):
        # Only LIST may go on for ever: STAT builds its whole reply at once.
        self.sim_in_list = True
        try:
            return super().ftp_LIST(path)
        finally:
            self.sim_in_list = False


class HostileAdapter(sim.Adapter):
    handler_class = HostileHandler

    def __init__(self, args):
        super().__init__(args)
        self.endless_listing = args.endless_listing
        self.trickle_listing = args.trickle_listing
        self.infinite_tree = args.infinite_tree
        self.longer = {posixpath.normpath(p) for p in args.longer_than_announced}
        self.shorter = {posixpath.normpath(p) for p in args.shorter_than_announced}
        self.announce_difference = args.announce_difference
        self.huge_reply = [sim.collapse(c) for c in args.huge_reply]
        self.endless_reply = [sim.collapse(c) for c in args.endless_reply]
        self.huge_reply_bytes = args.huge_reply_bytes
        self.custom_replies = [(sim.collapse(c), raw_reply(t)) for c, t in args.reply]
        self.listing_lines = args.listing_line
        self.listing_rate = args.listing_rate
        self.wide_tree = args.wide_tree
        self.not_ftp_greeting = None
        if args.not_ftp_greeting is not None:
            lines = args.not_ftp_greeting.replace("\\n", "\n").split("\n")
            self.not_ftp_greeting = "".join(line + "\r\n" for line in lines)
        # Entries that exist only in listings and in the commands that use
        # them, by their path on disk: made_up (usable), listed_only (not),
        # listed_in (names each folder lists besides its own).
        self.made_up = {}
        self.listed_only = {}
        self.listed_in = {}
        for path, size in args.huge_file:
            self.add_entry(path, "file", size, b"")
        if args.odd_names:
            for name, kind in ODD_NAMES:
                full = os.path.join(self.root, name)
                if usable_name(name):
                    self.made_up[full] = (kind, len(ODD_CONTENT) if kind == "file" else 0, ODD_CONTENT)
                else:
                    self.listed_only[full] = kind
                self.listed_in.setdefault(self.root, []).append(name)

    def custom_reply(self, line):
        """The reply --reply gives to a command line ("greeting": the
        greeting), or None."""
        text = sim.collapse(line)
        for command, reply in self.custom_replies:
            if text.startswith(command) if command != "greeting" else line == "greeting":
                return reply
        return None

    def add_entry(self, ftp_path, kind, size, head):
        relative = posixpath.normpath(ftp_path).lstrip("/")
        full = os.path.join(self.root, relative)
        self.made_up[full] = (kind, size, head)
        self.listed_in.setdefault(os.path.dirname(full), []).append(os.path.basename(full))


def wide_name(n):
    return "w%05d" % n


def is_wide_folder(adapter, path):
    head, name = os.path.split(os.path.normpath(path))
    if os.path.normpath(head) != os.path.normpath(adapter.root) or not name.startswith("w"):
        return False
    return name[1:].isdigit() and len(name) == 6 and 1 <= int(name[1:]) <= adapter.wide_tree and not os.path.lexists(path)


def path_and_size(text):
    path, _, size = text.rpartition(":")
    if not path.startswith("/") or not size.isdigit():
        raise argparse.ArgumentTypeError("expected /PATH:BYTES, got %r" % text)
    return path, int(size)


def build_parser():
    p = sim.build_parser("Hostile FTP server on the simulated RQ880 adapter.")
    p.add_argument("--endless-listing", action="store_true",
                   help="every LIST goes on for ever after the folder's entries")
    p.add_argument("--trickle-listing", action="store_true",
                   help="listings move at 2 bytes a second")
    p.add_argument("--infinite-tree", action="store_true",
                   help='every folder holds a folder "d": /d/, /d/d/, ... without end')
    p.add_argument("--huge-file", action="append", default=[], type=path_and_size, metavar="/PATH:BYTES",
                   help="PATH is BYTES long: the file on disk if any, then the byte x. Repeatable")
    p.add_argument("--longer-than-announced", action="append", default=[], metavar="PATH",
                   help="RETR of PATH sends --announce-difference bytes more than SIZE and LIST say")
    p.add_argument("--shorter-than-announced", action="append", default=[], metavar="PATH",
                   help="RETR of PATH sends --announce-difference bytes fewer than SIZE and LIST say")
    p.add_argument("--announce-difference", type=sim.not_negative, default=1000, metavar="N",
                   help="bytes more or fewer for the two switches above (default 1000)")
    p.add_argument("--odd-names", action="store_true",
                   help="the root also lists names with control characters, slashes and dot-dots")
    p.add_argument("--huge-reply", action="append", default=[], metavar="CMD",
                   help='replies to command lines starting with CMD ("greeting": the greeting) '
                        "carry --huge-reply-bytes of continuation lines first")
    p.add_argument("--huge-reply-bytes", type=sim.not_negative, default=10 * 1024 * 1024, metavar="N",
                   help="size of a huge reply (default 10 MiB)")
    p.add_argument("--endless-reply", action="append", default=[], metavar="CMD",
                   help='replies to command lines starting with CMD ("greeting": the greeting) never end')
    p.add_argument("--not-ftp-greeting", metavar="TEXT",
                   help="greet with these lines instead of FTP, then say nothing more")
    p.add_argument("--reply", nargs=2, action="append", default=[], metavar=("CMD", "TEXT"),
                   help='command lines starting with CMD (logged in; "greeting": the greeting) get exactly TEXT, '
                        "escapes such as \\x1b decoded, a newline or \\n between lines. Repeatable")
    p.add_argument("--listing-line", action="append", default=[], metavar="TEXT",
                   help="the root's LIST also sends TEXT as a line of its own, escapes decoded. Repeatable")
    p.add_argument("--listing-rate", type=sim.not_negative, default=0, metavar="N",
                   help="listings move at N bytes a second (0: as fast as the other switches let them)")
    p.add_argument("--wide-tree", type=sim.not_negative, default=0, metavar="N",
                   help="the root also holds N empty folders w00001, w00002, ...")
    return p


def main(argv=None):
    return sim.main(argv, parser=build_parser(), adapter_class=HostileAdapter)


if __name__ == "__main__":
    sys.exit(main())
