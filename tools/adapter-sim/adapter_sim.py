#!/usr/bin/python3
"""A simulated RQ880 GPIB-LAN adapter: its FTP service on a loopback address.

The adapter's flash file system is a local folder. Besides plain FTP the
server answers the adapter's SITE commands (version, ffs sync, ffs format,
the delayed boot ROM burn, reboot) and goes away for a while after a burn or
a reboot, as the device does. Switches inject the faults that the wizard has
to survive. hostile_ftp.py beside this file builds a hostile server on these
classes. See README.md beside this file.
"""
import argparse
import collections
import functools
import grp
import ipaddress
import json
import logging
import os
import posixpath
import pwd
import re
import select
import shutil
import signal
import socket
import stat
import sys
import threading
import time

from pyftpdlib.authorizers import AuthenticationFailed, DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import ActiveDTP, DTPHandler, FTPHandler, PassiveDTP
from pyftpdlib.ioloop import IOLoop, RetryError
from pyftpdlib.servers import FTPServer
import pyftpdlib.handlers
import pyftpdlib.ioloop
import pyftpdlib.servers

ADMIN_USER = "rq880"
MANUFACTURING_USER = "JTV_GHI"
MANUFACTURING_PASSWORD = "halyard"
BURN_ARGUMENT = 'execute sp(delayedFunc, 1000, Boot, "BURNROM")'
BURN_DELAY_SECONDS = 1.0
BOOT_MARKER = b"BOOTROM-VERSION:"
FULL_PERMISSIONS = "elradfmwMT"
MONTHS = ("Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec")
SIX_MONTHS = 180 * 24 * 60 * 60
# The embedded servers keep no time for folders; they all show this one.
EMBEDDED_FOLDER_STAMP = "Jan-01-1980 00:00:00"
EMBEDDED_FOLDER_SIZE = 512
EMBEDDED_NAME_WIDTH = 16
# Letters that `ls` takes as options; a first word made only of them after
# a dash is an option word, anything else a name (so "-dash" is a name).
LIST_OPTION_LETTERS = frozenset("aAlLRdtF1")
TRANSFER_COMMANDS = frozenset(("LIST", "NLST", "MLSD", "RETR", "STOR", "STOU", "APPE"))
UNSAFE_LOG_CHARACTERS = re.compile(r"[\x00-\x1f\x7f\\]")
LOG_ESCAPES = {"\\": "\\\\", "\r": "\\r", "\n": "\\n", "\t": "\\t"}
# The last line of a reply that ends its command: a code other than 1xx and a blank.
FINAL_REPLY_LINE = re.compile(r"[2-9]\d\d ")
FAULTS = ("cut", "lose-reply", "power")

timer = time.monotonic


def collapse(text):
    return " ".join(text.split()).lower()


def loggable(line):
    """One command per log line, whatever characters a client put in it."""
    if not UNSAFE_LOG_CHARACTERS.search(line):
        return line
    return UNSAFE_LOG_CHARACTERS.sub(
        lambda m: LOG_ESCAPES.get(m.group(), "\\x%02x" % ord(m.group())), line)


@functools.lru_cache(maxsize=None)
def user_name(uid):
    try:
        return pwd.getpwuid(uid).pw_name
    except KeyError:
        return str(uid)


@functools.lru_cache(maxsize=None)
def group_name(gid):
    try:
        return grp.getgrgid(gid).gr_name
    except KeyError:
        return str(gid)


def format_entry(style, name, st, link_target=None, now=None):
    """One listing line (bytes, CRLF-terminated) in the given style."""
    is_dir = stat.S_ISDIR(st.st_mode)
    if style == "msdos":
        stamp = time.strftime("%m-%d-%y  %I:%M%p", time.localtime(st.st_mtime))
        if is_dir:
            line = "%s       <DIR>          %s\r\n" % (stamp, name)
        else:
            line = "%s %20d %s\r\n" % (stamp, st.st_size, name)
    elif style == "embedded":
        if is_dir:
            line = "%10d %s  %-*s <DIR>\r\n" % (EMBEDDED_FOLDER_SIZE, EMBEDDED_FOLDER_STAMP,
                                                 EMBEDDED_NAME_WIDTH, name)
        else:
            t = time.localtime(st.st_mtime)
            line = "%10d %s-%02d-%04d %02d:%02d:%02d  %s\r\n" % (
                st.st_size, MONTHS[t.tm_mon - 1], t.tm_mday, t.tm_year,
                t.tm_hour, t.tm_min, t.tm_sec, name)
    else:
        # The shape of `ls -l` as proftpd prints it (and pyftpdlib with it).
        now = time.time() if now is None else now
        t = time.gmtime(st.st_mtime)
        if now - st.st_mtime > SIX_MONTHS:
            when = "%s %02d  %d" % (MONTHS[t.tm_mon - 1], t.tm_mday, t.tm_year)
        else:
            when = "%s %02d %02d:%02d" % (MONTHS[t.tm_mon - 1], t.tm_mday, t.tm_hour, t.tm_min)
        if link_target is not None:
            name = "%s -> %s" % (name, link_target)
        line = "%s %3s %-8s %-8s %8s %s %s\r\n" % (
            stat.filemode(st.st_mode), st.st_nlink or 1, user_name(st.st_uid),
            group_name(st.st_gid), st.st_size, when, name)
    return line.encode("utf8", "replace")


class ByteTrigger:
    """Counts the bytes of matching file transfers and fires once at a limit."""

    def __init__(self, kind, limit, path, direction):
        self.kind = kind
        self.limit = limit
        self.path = posixpath.normpath(path) if path else None
        self.direction = direction
        self.count = 0
        self.armed = True

    def matches(self, direction, path):
        return (self.armed
                and self.direction in ("any", direction)
                and (self.path is None or self.path == posixpath.normpath(path)))

    def room(self):
        return self.limit - self.count

    def add(self, n):
        self.count += n
        return self.count >= self.limit


class AdapterAuthorizer(DummyAuthorizer):
    def validate_authentication(self, username, password, handler):
        # One answer for every failure, so that a client cannot tell a wrong
        # password from an unknown account.
        if not self.has_user(username) or self.user_table[username]["pwd"] != password:
            raise AuthenticationFailed("Login incorrect.")


class AdapterFS(AbstractedFS):
    adapter = None

    def names_in(self, path):
        """The folder's own entries, before the listing options apply."""
        return os.listdir(path)

    def listdir(self, path):
        names = self.names_in(path)
        if self.adapter.dot_entries:
            names = [".", ".."] + names
        channel = self.cmd_channel
        if self.adapter.hide_dot_files and not (channel is not None and channel.sim_list_all):
            names = [n for n in names if not n.startswith(".")]
        return names

    def fs2ftp(self, fspath):
        # The stock answer for a path that leads out of the root is "/";
        # the path as the client named it makes the refusal readable.
        p = os.path.normpath(fspath)
        if not self.validpath(p) and p.startswith(self.root + os.sep):
            return p[len(self.root):]
        return super().fs2ftp(fspath)

    def chdir(self, path):
        # The working folder is the one the path leads to, links resolved:
        # a client that walks a link that points back up sees where it is.
        os.chdir(path)
        self.cwd = self.fs2ftp(os.path.realpath(path))

    def link_text(self, path):
        """A link's target as the listing shows it: inside the root as the
        client sees that path, anything else as stored."""
        target = os.readlink(path)
        if os.path.isabs(target):
            resolved = os.path.normpath(target)
            if resolved == self.root:
                return "/"
            if resolved.startswith(self.root + os.sep):
                return resolved[len(self.root):]
        return target

    def entry_stat(self, path, style):
        """(stat, link target to show) of one listed entry."""
        st = self.lstat(path)
        if not stat.S_ISLNK(st.st_mode):
            return st, None
        if style == "unix":
            return st, self.link_text(path)
        # Listings without links show what a link leads to (a dangling one
        # as itself).
        try:
            return self.stat(path), None
        except OSError:
            return st, None

    def format_list(self, basedir, listing, ignore_err=True):
        style = self.adapter.listing_style
        now = time.time()
        for name in listing:
            try:
                st, target = self.entry_stat(os.path.join(basedir, name), style)
            except OSError:
                if ignore_err:
                    continue
                raise
            yield format_entry(style, name, st, target, now)


class AdapterDTPHandler(DTPHandler):
    """Data connection that can be cut or frozen after a number of bytes,
    and paced to a rate."""

    adapter = None

    def __init__(self, sock, cmd_channel):
        self._frozen = False
        self._rate = None  # bytes per second, 0 for no limit; fixed at the first byte
        self._chunk = 0
        self._moved = 0
        self._pace_start = 0.0
        self._resume_call = None
        super().__init__(sock, cmd_channel)

    # --- faults after a number of bytes

    def _active_triggers(self, direction):
        transfer = getattr(self.cmd_channel, "sim_transfer", None)
        if transfer is None or transfer[0] != direction:
            return []
        return [t for t in self.adapter.triggers if t.matches(direction, transfer[1])]

    def _fire(self, triggers):
        for trigger in triggers:
            trigger.armed = False
        # Leave the poller at once: a level-triggered poller would otherwise
        # keep reporting the socket we no longer serve.
        self._frozen = True
        self.del_channel()
        if self._idler is not None and not self._idler.cancelled:
            self._idler.cancel()
        if any(t.kind == "drop" for t in triggers):
            control = self.cmd_channel
            self.ioloop.call_later(0, control.close)

    # --- pacing

    def pace(self):
        """Bytes per second for this connection's transfer; 0: as fast as it goes."""
        return self.adapter.rate

    def _limit(self, size):
        if self._rate is None:
            self._rate = self.pace()
            # Small steps, about twenty a second, so the rate holds over
            # short transfers too; one per pause keeps the Python work per
            # byte low at any rate.
            self._chunk = max(1, min(65536, self._rate // 20))
            # From the command that began the transfer, when it is being
            # worked on still: the simulator's own time on it is no part of
            # the adapter's rate.
            received = self.cmd_channel.sim_received
            self._pace_start = received if received is not None else timer()
        return min(size, self._chunk) if self._rate else size

    def _paced(self, moved):
        if not self._rate or moved <= 0:
            return
        self._moved += moved
        wait = self._pace_start + self._moved / self._rate - timer()
        if wait > 0.001 and not self._frozen and not self._closed:
            self.del_channel()
            self._resume_call = self.ioloop.call_later(wait, self._resume, _errback=self.handle_error)

    def _resume(self):
        self._resume_call = None
        if not self._frozen and not self._closed:
            self.add_channel(events=self._wanted_io_events)

    def close(self):
        if self._resume_call is not None:
            self._resume_call.cancel()
            self._resume_call = None
        if (not self._closed and self._rate and self._moved and self.adapter.reply_delay
                and self.cmd_channel.sim_received is None):
            # The reply that ends the transfer is due one delay after its
            # last byte moved at the rate, whatever the simulator did since
            # (a transfer cut short by a command gets that command's time).
            self.cmd_channel.sim_reply_due = (self._pace_start + self._moved / self._rate
                                              + self.adapter.reply_delay)
        if (not self._closed and self.receive and self.transfer_finished
                and self.file_obj is not None and self.cmd_channel.sim_transfer is not None):
            # Before the 226 goes out, so that nobody sees the whole file.
            self.file_obj.close()
            self.adapter.after_upload(self.cmd_channel.sim_transfer[1], self.file_obj.name)
        super().close()

    # --- the data

    def send(self, data):
        if self._frozen or not self.adapter.powered:
            return 0
        triggers = self._active_triggers("retr")
        if triggers:
            room = min(t.room() for t in triggers)
            if room <= 0:
                self._fire(triggers)
                return 0
            data = data[:room]
        data = data[:self._limit(len(data))]
        sent = super().send(data)
        fired = [t for t in triggers if t.add(sent)]
        if fired:
            self._fire(fired)
        self._paced(sent)
        return sent

    def recv(self, buffer_size):
        if self._frozen or not self.adapter.powered:
            raise RetryError
        triggers = self._active_triggers("stor")
        if triggers:
            room = min(t.room() for t in triggers)
            if room <= 0:
                self._fire(triggers)
                raise RetryError
            buffer_size = min(buffer_size, room)
        data = super().recv(self._limit(buffer_size))
        fired = [t for t in triggers if t.add(len(data))]
        if fired:
            self._fire(fired)
        self._paced(len(data))
        return data


class AdapterActiveDTP(ActiveDTP):
    """The connect-back of active mode, late and from another address on request."""

    adapter = None
    # A socket made and bound at once, waiting for its time to connect.
    _pending = None
    # Where the socket was to be bound had it not come from the data port
    # (None: it did not): the fallback when that port cannot connect.
    _from_data_port = None

    def connect_af_unspecified(self, addr, source_address=None):
        if self.adapter.connect_from:
            source_address = (self.adapter.connect_from, 0)
        if not self.adapter.reply_delay:
            return super().connect_af_unspecified(addr, source_address)
        # The reply to PORT is due one delay after the command, as every
        # reply is: the connection's own wait runs beside it, not before it.
        # The socket is made now; only its connection waits for that time.
        due = self.cmd_channel.reply_base() + self.adapter.reply_delay
        self.cmd_channel.sim_reply_due = due
        family = socket.AF_INET6 if ":" in addr[0] else socket.AF_INET
        sock = socket.socket(family, socket.SOCK_STREAM)
        sock.setblocking(False)
        try:
            if source_address:
                host = source_address[0]
                if host.startswith("::ffff:"):
                    host = host[7:]
                self._bind_source(sock, (host, source_address[1]))
        except OSError:
            sock.close()
            raise
        self._pending = sock
        self.call_later(max(due - timer(), 0), self._connect_now, addr)
        return family

    def _connect_now(self, addr):
        sock, self._pending = self._pending, None
        if sock is None:
            return
        if self._closed:
            sock.close()
            return
        try:
            self.set_socket(sock)
            self.connect(addr)
        except OSError:
            self.handle_close()

    def close(self):
        if self._pending is not None:
            self._pending.close()
            self._pending = None
        super().close()

    def _bind_source(self, sock, address):
        # The connect-back comes from the port below the control port, as
        # from an FTP server's data port (port 20 below 21): on a PC serving
        # many simulated adapters their closed connections then wait out
        # their TIME_WAIT on one port each instead of on thousands of
        # automatic ports, which would make every bind to an automatic port
        # on the machine, the client's data listeners included, search long
        # for a free one. A port that is taken (another program listens on
        # it, or the same pair of ports closed moments ago) falls back to an
        # automatic one, in connect().
        self._from_data_port = None
        control = self.cmd_channel.socket.getsockname()[1]
        if address[1] == 0 and not self.adapter.connect_from and control > 1024:
            sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            try:
                sock.bind((address[0], control - 1))
                self._from_data_port = address
                return
            except OSError:
                pass
        sock.bind(address)

    def bind(self, address):
        self.addr = address
        self._bind_source(self.socket, address)

    def connect(self, address):
        try:
            super().connect(address)
        except OSError:
            fallback, self._from_data_port = self._from_data_port, None
            if fallback is None:
                raise
            # From an automatic port on a socket of its own.
            family = self.socket.family
            self.del_channel()
            self.socket.close()
            self.socket = None
            self.create_socket(family, socket.SOCK_STREAM)
            self.socket.bind(fallback)
            super().connect(address)


class AdapterPassiveDTP(PassiveDTP):
    """The listener of passive mode; a slow adapter takes its time to serve
    the connection it accepted."""

    adapter = None
    _held = None

    def handle_accepted(self, sock, addr):
        if not self.adapter.reply_delay:
            return super().handle_accepted(sock, addr)
        # One data connection per listener: stop accepting while we wait.
        self.del_channel()
        self._held = sock
        self.call_later(self.adapter.reply_delay, self._serve_held, addr)
        return None

    def _serve_held(self, addr):
        sock, self._held = self._held, None
        super().handle_accepted(sock, addr)
        if not self._closed:
            # Refused (a foreign address): listen on for the right one.
            self.add_channel()

    def close(self):
        if self._held is not None:
            self._held.close()
            self._held = None
        super().close()


class AdapterHandler(FTPHandler):
    adapter = None
    banner = "RQ880 GPIB-LAN Adapter FTP server ready."
    dtp_handler = AdapterDTPHandler
    abstracted_fs = AdapterFS
    active_dtp = AdapterActiveDTP
    passive_dtp = AdapterPassiveDTP
    use_sendfile = False
    auth_failed_timeout = 0.1
    sim_transfer = None
    sim_list_all = False
    sim_pretended_port = False
    # When set, the next reply is due then instead of one delay from now.
    sim_reply_due = None
    # When the command being worked on was received: its replies are due
    # one delay after it, however long the simulator took over it.
    sim_received = None
    # When the control connection was last read: the commands in what was
    # read were received then.
    sim_read_at = None
    # The number of the last command line this connection received, and the
    # fault that its replies meet ("cut", "lose-reply", "power"; None: none).
    sim_number = 0
    sim_fault = None
    # The line is being cut: nothing more goes in or out.
    sim_dead = False

    def __init__(self, conn, server, ioloop=None):
        self._delayed = collections.deque()
        self._release_call = None
        super().__init__(conn, server, ioloop)

    def handle_read(self):
        self.sim_read_at = timer()
        super().handle_read()

    def handle(self):
        self.adapter.handlers.add(self)
        if self.adapter.no_greeting:
            # Hold the connection open and never look at it again.
            if self._idler is not None and not self._idler.cancelled:
                self._idler.cancel()
            self.del_channel()
            return
        super().handle()

    def close(self):
        self.adapter.handlers.discard(self)
        if self._release_call is not None:
            self._release_call.cancel()
            self._release_call = None
        if self.sim_fault == "power" and not self._closed:
            # The command ended without a final reply (a reboot, a dropped
            # line, a client that gave up): the power fails now.
            self.sim_fault = None
            self.adapter.power_fail()
        super().close()

    # --- replies, late on a slow adapter

    def deliver(self, action):
        """Runs action (which sends something on the control connection) now,
        or after the reply delay, in the order the actions came."""
        delay = self.adapter.reply_delay
        if not delay:
            action()
            return
        due, self.sim_reply_due = self.sim_reply_due, None
        if due is None:
            due = self.reply_base() + delay
        if not self._delayed and due <= timer():
            action()
            return
        self._delayed.append((due, action))
        if self._release_call is None:
            self._release_call = self.ioloop.call_later(max(due - timer(), 0), self._release,
                                                        _errback=self.handle_error)

    def reply_base(self):
        """Whence a reply's delay counts: the command being worked on came
        then; a reply of the connection's own (a greeting, the end of a
        transfer without a rate) now."""
        return self.sim_received if self.sim_received is not None else timer()

    def _release(self):
        self._release_call = None
        now = timer()
        while self._delayed and self._delayed[0][0] <= now and not self._closed:
            self._delayed.popleft()[1]()
        if self._delayed and not self._closed and self._release_call is None:
            self._release_call = self.ioloop.call_later(max(self._delayed[0][0] - now, 0.001),
                                                        self._release, _errback=self.handle_error)

    def push(self, s):
        if self.sim_dead or not self.adapter.powered:
            return
        fault = self.sim_fault
        if fault is None:
            self.deliver(functools.partial(FTPHandler.push, self, s))
            return
        final = is_final_reply(s)
        if fault == "lose-reply":
            # Nothing of this command's replies goes out, and a connect-back
            # that set this reply's time leaves no trace for the next one.
            self.sim_reply_due = None
            return
        if fault == "power":
            if not final:
                # A transfer's 150 goes out and the data moves: the power
                # fails where the final reply would have gone.
                self.deliver(functools.partial(FTPHandler.push, self, s))
                return
            self.sim_fault = None
            self.sim_reply_due = None
            self.adapter.power_fail()
            return
        # "cut": the final reply goes out, then the line drops.
        self.deliver(functools.partial(FTPHandler.push, self, s))
        if final:
            self.sim_fault = None
            self.sim_dead = True
            self.deliver(functools.partial(self.call_later, 0, self.cut_line))

    def _on_dtp_close(self):
        if self._quit_pending and self._delayed:
            # QUIT came while a data connection was open: the control
            # connection closes with that one, but after the replies still
            # waiting for their time, the 221 among them.
            self.data_channel = None
            self.close_when_done()
            return
        super()._on_dtp_close()

    def cut_line(self):
        """Closes the control connection, and with it any data connection,
        once what was written has gone out."""
        if not self._closed:
            FTPHandler.close_when_done(self)

    def close_when_done(self):
        if self._delayed:
            # Due at once, but after the replies still waiting.
            self._delayed.append((0, functools.partial(FTPHandler.close_when_done, self)))
        else:
            super().close_when_done()

    # --- commands

    def pre_process_command(self, line, cmd, arg):
        adapter = self.adapter
        if self.sim_dead or not adapter.powered:
            # Sent after the line was cut or the power failed: it never
            # reached the adapter, so it is neither numbered nor logged.
            return
        self.sim_reply_due = None
        self.sim_received = self.sim_read_at if self.sim_read_at is not None else timer()
        self.sim_number = adapter.log_command(self.username, line, cmd)
        self.sim_fault = adapter.fault if self.sim_number == adapter.fault_at else None
        try:
            self.execute_command(line, cmd, arg)
        finally:
            self.sim_received = None

    def execute_command(self, line, cmd, arg):
        """What the adapter does with a command line it received (numbered
        and logged already)."""
        adapter = self.adapter
        if adapter.matches(adapter.drop_on, line):
            self.close()
            return
        if adapter.matches(adapter.refuse, line):
            self.push("550-%s refused by the adapter.\r\n" % line)
            self.respond("550 Flash file system busy.")
            return
        if "\x00" in line:
            # The system calls refuse such names; the log above has the line.
            self.respond("501 Syntax error in parameters or arguments.")
            return
        if cmd == "SITE":
            self.site_command(arg)
            return
        if cmd in TRANSFER_COMMANDS and self.authenticated and not self.data_connection_on_the_way():
            self.respond("425 Use PORT or PASV first.")
            return
        if cmd in ("LIST", "NLST", "MLSD", "MLST"):
            self.sim_transfer = None
            self.sim_list_all = False
            if cmd in ("LIST", "NLST"):
                options, arg = split_list_options(arg)
                self.sim_list_all = "a" in options or "A" in options
        super().pre_process_command(line, cmd, arg)

    def data_connection_on_the_way(self):
        # Without this, a transfer command that follows a refused PORT would
        # get its 150 and then wait for a data connection nobody opens.
        if self.sim_pretended_port:
            self.sim_pretended_port = False
            return True
        if self.data_channel is not None:
            return True
        return any(dtp is not None and not dtp._closed
                   for dtp in (self._dtp_connector, self._dtp_acceptor))

    def site_command(self, arg):
        if not self.authenticated:
            self.respond("530 Log in with USER and PASS first.")
            return
        adapter = self.adapter
        what = collapse(arg)
        if what == "version":
            lines = adapter.version_reply_lines()
            for text in lines[:-1]:
                self.push("200-%s\r\n" % text)
            self.respond("200 %s" % lines[-1])
        elif what == "ffs sync":
            self.respond("200 Flash file system synchronized.")
        elif what == "ffs format":
            adapter.format_flash()
            self.respond("200 Flash file system formatted.")
        elif arg == BURN_ARGUMENT:
            self.respond("200 Command accepted.")
            adapter.schedule_burn()
        elif what == "reboot":
            adapter.go_away()
        else:
            word = arg.split(" ")[0].upper() if arg else ""
            self.respond('500 Command "SITE %s" not understood.' % word)

    def refuse_data_command(self, text):
        # The client's earlier data connection set-up goes with the refusal,
        # as on servers that reset it for every PORT or PASV.
        self._shutdown_connecting_dtp()
        if self.data_channel is not None:
            self.data_channel.close()
            self.data_channel = None
        self.push(text + "\r\n")

    def ftp_PORT(self, line):
        if self.adapter.refuse_port is not None:
            self.refuse_data_command(self.adapter.refuse_port)
        elif self.adapter.no_connect_back:
            self.pretend_data_port()
        else:
            super().ftp_PORT(line)

    def ftp_EPRT(self, line):
        if self.adapter.refuse_port is not None:
            self.refuse_data_command(self.adapter.refuse_port)
        elif self.adapter.no_connect_back:
            self.pretend_data_port()
        else:
            super().ftp_EPRT(line)

    def ftp_PASV(self, line):
        if self.adapter.refuse_pasv is not None:
            self.refuse_data_command(self.adapter.refuse_pasv)
        else:
            super().ftp_PASV(line)

    def ftp_EPSV(self, line):
        if self.adapter.refuse_pasv is not None:
            self.refuse_data_command(self.adapter.refuse_pasv)
        else:
            super().ftp_EPSV(line)

    def pretend_data_port(self):
        # The transfer command that follows then waits for a data connection
        # that never comes: the client's accept time-out has to end it.
        self._shutdown_connecting_dtp()
        if self.data_channel is not None:
            self.data_channel.close()
            self.data_channel = None
        self.sim_pretended_port = True
        self.respond("200 PORT command successful.")

    def ftp_RETR(self, file):
        self.sim_transfer = ("retr", self.fs.fs2ftp(file))
        return super().ftp_RETR(file)

    def ftp_STOR(self, file, mode="w"):
        self.sim_transfer = ("stor", self.fs.fs2ftp(file))
        return super().ftp_STOR(file, mode)


def is_final_reply(text):
    """Whether text (one or more CRLF-ended lines) ends with the last line of
    a reply other than a preliminary 1xx one."""
    last = text.rstrip("\r\n").rsplit("\r\n", 1)[-1]
    return bool(FINAL_REPLY_LINE.match(last))


def split_list_options(arg):
    """("al", "/path") from "-al /path"; a first word that is not made of
    `ls` option letters stays part of the name."""
    options = ""
    rest = arg
    while rest.startswith("-"):
        word, _, after = rest.partition(" ")
        if len(word) < 2 or not set(word[1:]) <= LIST_OPTION_LETTERS:
            break
        options += word[1:]
        rest = after.lstrip(" ")
    return options, rest


class Stop(SystemExit):
    pass


class Adapter:
    handler_class = AdapterHandler

    def __init__(self, args):
        self.args = args
        self.root = os.path.realpath(args.root)
        self.host = args.host
        self.port = args.port
        self.boot_version = args.boot_version
        self.restarts = 0
        self.away = False
        # Power cuts: whether the power is on, how often it failed, and a
        # count that every cut raises, so that what was due before it (a
        # burn, the end of a restart) knows that it died with it.
        self.powered = True
        self.power_cuts = 0
        self.power_epoch = 0
        self.burns_pending = 0
        # Every command line received, numbered from 1 (one per log line).
        self.commands = 0
        self.fault_at = args.fault_at
        self.fault = args.fault
        self.never_return = args.never_return
        self.restart_seconds = args.restart_seconds
        self.refuse = [collapse(c) for c in args.refuse]
        self.drop_on = [collapse(c) for c in args.drop_on]
        self.no_greeting = args.no_greeting
        self.no_connect_back = args.no_connect_back
        if args.msdos_listing:
            self.listing_style = "msdos"
        elif args.embedded_listing:
            self.listing_style = "embedded"
        else:
            self.listing_style = "unix"
        self.dot_entries = args.dot_entries
        self.hide_dot_files = args.hide_dot_files
        self.long_reply = args.long_reply
        self.version_reply = args.version_reply
        self.refuse_port = args.refuse_port
        self.refuse_pasv = args.refuse_pasv
        self.reply_delay = args.reply_delay_ms / 1000.0
        self.rate = args.rate_kbps * 1024
        self.connect_from = args.connect_from
        self.shorten = {posixpath.normpath(p) for p in args.shorten_upload}
        self.shorten_bytes = args.shorten_bytes
        self.keep_version = args.reboot_keeps_version
        self.triggers = []
        if args.drop_after_bytes is not None:
            self.triggers.append(ByteTrigger("drop", args.drop_after_bytes,
                                             args.drop_path, args.drop_direction))
        if args.stall_after_bytes is not None:
            self.triggers.append(ByteTrigger("stall", args.stall_after_bytes,
                                             args.stall_path, args.stall_direction))
        self.handlers = set()
        self.server = None
        self.command_log = open(args.command_log, "a", encoding="utf-8") if args.command_log else None

        self.ioloop = IOLoop()
        authorizer = AdapterAuthorizer()
        os.makedirs(self.root, exist_ok=True)
        self.version_at_start = self.read_version_file()
        authorizer.add_user(ADMIN_USER, args.admin_password, self.root, perm=FULL_PERMISSIONS)
        authorizer.add_user(MANUFACTURING_USER, MANUFACTURING_PASSWORD, self.root, perm=FULL_PERMISSIONS)
        handler = self.handler_class
        handler.authorizer = authorizer
        for cls in (handler, handler.dtp_handler, handler.abstracted_fs,
                    handler.active_dtp, handler.passive_dtp):
            cls.adapter = self

    # --- bookkeeping

    def matches(self, prefixes, line):
        text = collapse(line)
        return any(text.startswith(p) for p in prefixes)

    def log_command(self, user, line, cmd):
        """Numbers a command line received and writes it to the command log:
        line n of the log is command n. Returns the number."""
        self.commands += 1
        if self.command_log is not None:
            if cmd == "PASS":
                line = "PASS ****"
            self.command_log.write("%s %s\n" % (user or "-", loggable(line)))
            self.command_log.flush()
        return self.commands

    def write_state(self):
        if not self.args.state_file:
            return
        temporary = self.args.state_file + ".tmp"
        with open(temporary, "w", encoding="utf-8") as out:
            json.dump({"boot_version": self.boot_version, "restarts": self.restarts,
                       "away": self.away, "power_cuts": self.power_cuts,
                       "burn_pending": self.burns_pending > 0}, out)
        os.replace(temporary, self.args.state_file)

    def version_reply_lines(self):
        if self.version_reply is not None:
            text = self.version_reply.replace("\\n", "\n")
            lines = text.replace("{boot}", self.boot_version).split("\n")
        else:
            lines = ["RQ880 GPIB-LAN Adapter",
                     'Boot:%s" Runtime:%s"' % (self.boot_version, self.runtime_version()),
                     "OK"]
        if self.long_reply:
            filler = ["Flash block %02d: %s" % (n, "ok " * 20) for n in range(40)]
            lines = filler + lines
        return lines

    def runtime_version(self):
        try:
            with open(os.path.join(self.root, "version.txt"), "rb") as f:
                return f.read(64).decode("latin-1").split("\r")[0].split("\n")[0].strip()
        except OSError:
            return "none"

    def read_version_file(self):
        try:
            with open(os.path.join(self.root, "version.txt"), "rb") as f:
                return f.read()
        except OSError:
            return None

    def after_upload(self, path, file):
        if posixpath.normpath(path) in self.shorten:
            try:
                os.truncate(file, max(0, os.path.getsize(file) - self.shorten_bytes))
            except OSError as err:
                logging.warning("cannot shorten %s: %s", file, err)

    # --- the device

    def format_flash(self):
        for name in os.listdir(self.root):
            path = os.path.join(self.root, name)
            if os.path.isdir(path) and not os.path.islink(path):
                shutil.rmtree(path, ignore_errors=True)
            else:
                try:
                    os.remove(path)
                except OSError:
                    pass

    def schedule_burn(self):
        if not self.powered:
            return
        # The device's one second starts when it has answered.
        self.burns_pending += 1
        self.write_state()
        self.ioloop.call_later(BURN_DELAY_SECONDS + self.reply_delay, self.burn, self.power_epoch)

    def burn(self, epoch):
        if epoch != self.power_epoch:
            return
        self.burns_pending -= 1
        if self.away:
            self.write_state()
            return
        try:
            with open(os.path.join(self.root, "BURNROM"), "rb") as f:
                image = f.read()
        except OSError:
            image = b""
        at = image.find(BOOT_MARKER)
        if at >= 0 and not self.keep_version:
            start = at + len(BOOT_MARKER)
            end = start
            while end < len(image) and image[end:end + 1] not in (b"\n", b"\r", b"\0", b'"'):
                end += 1
            self.boot_version = image[start:end].decode("latin-1")
        self.go_away()

    def go_away(self):
        if self.away:
            return
        self.away = True
        self.restarts += 1
        # Read before the connections close: closing the one that holds a
        # power fault cuts the power, and this restart with it.
        epoch = self.power_epoch
        # State first: whoever sees the connection drop must find it updated.
        self.write_state()
        if self.server is not None:
            self.server.close()
            self.server = None
        for handler in list(self.handlers):
            handler.close()
        if not self.never_return:
            self.ioloop.call_later(self.restart_seconds, self.come_back, epoch)

    def come_back(self, epoch):
        if epoch != self.power_epoch:
            return
        if self.keep_version:
            self.restore_version_file()
        if not self.listen_again(self.come_back, epoch):
            return
        self.away = False
        self.write_state()

    def listen_again(self, retry, *args):
        try:
            self.listen()
        except OSError as err:
            logging.warning("cannot listen again on port %s (%s); retrying", self.port, err)
            self.ioloop.call_later(0.2, retry, *args)
            return False
        return True

    def power_fail(self):
        """The power fails at once: nothing more goes out, every connection
        and the listener go, and what was due (a burn, the end of a restart)
        never comes. The flash keeps its files and the boot ROM its version."""
        if not self.powered:
            return
        self.powered = False
        self.power_cuts += 1
        self.power_epoch += 1
        self.burns_pending = 0
        self.away = True
        self.write_state()
        # Closing happens on the loop's next turn, outside whatever handler
        # is running now (a data connection that is closing, a command); no
        # byte moves meanwhile.
        self.ioloop.call_later(0, self.power_down, self.power_epoch)

    def power_down(self, epoch):
        if self.server is not None:
            self.server.close()
            self.server = None
        for handler in list(self.handlers):
            handler.close()
        self.ioloop.call_later(self.restart_seconds, self.power_on, epoch)

    def power_on(self, epoch):
        if epoch != self.power_epoch or not self.listen_again(self.power_on, epoch):
            return
        self.powered = True
        self.away = False
        self.write_state()

    def restore_version_file(self):
        path = os.path.join(self.root, "version.txt")
        try:
            if self.version_at_start is None:
                if os.path.lexists(path):
                    os.remove(path)
            else:
                with open(path, "wb") as f:
                    f.write(self.version_at_start)
        except OSError as err:
            logging.warning("cannot put back the old version.txt: %s", err)

    def listen(self):
        self.server = FTPServer((self.host, self.port), self.handler_class, ioloop=self.ioloop)
        self.server.max_cons = 0
        self.port = self.server.address[1]

    def run(self):
        self.listen()
        self.write_state()
        shown = "[%s]" % self.host if ":" in self.host else self.host
        print("listening on %s:%d" % (shown, self.port), flush=True)
        poll = self.ioloop.poll
        sched = self.ioloop.sched
        poller = self.ioloop._poller.fileno()
        timeout = None
        # Our own loop: the stock one ends when no socket is left, which is
        # exactly the state of an adapter that is away.
        # The waits are made on the poller's own descriptor with select(),
        # which keeps time in microseconds: epoll's whole milliseconds,
        # rounded up, would make every reply and every pause of the pacing
        # up to a millisecond later than it is due, and a call due at once a
        # whole millisecond late. The poller itself is asked only when it
        # holds events (it treats a time-out of 0 as "wait forever").
        while True:
            ready, _, _ = select.select([poller], [], [], timeout)
            if ready:
                poll(None)
            timeout = sched.poll()

    def shut_down(self):
        for handler in list(self.handlers):
            try:
                handler.close()
            except Exception:
                pass
        self.ioloop.close()
        if self.command_log is not None:
            self.command_log.close()


def loopback_host(text):
    if text == "localhost":
        return "127.0.0.1"
    try:
        address = ipaddress.ip_address(text)
    except ValueError:
        raise argparse.ArgumentTypeError("%r is not an IP address" % text)
    if not address.is_loopback:
        raise argparse.ArgumentTypeError("%s is not a loopback address; refusing to bind it" % text)
    return str(address)


def direction(text):
    if text not in ("retr", "stor", "any"):
        raise argparse.ArgumentTypeError("direction must be retr, stor or any")
    return text


def not_negative(text):
    value = int(text)
    if value < 0:
        raise argparse.ArgumentTypeError("%s is negative" % text)
    return value


def positive(text):
    value = int(text)
    if value < 1:
        raise argparse.ArgumentTypeError("%s is not at least 1" % text)
    return value


def build_parser(description="Simulated RQ880 GPIB-LAN adapter (FTP service)."):
    p = argparse.ArgumentParser(description=description)
    p.add_argument("--root", required=True, help="the adapter's flash file system (home of both accounts)")
    p.add_argument("--host", type=loopback_host, default="127.0.0.1", help="loopback address to listen on")
    p.add_argument("--port", type=int, default=21, help="port to listen on; 0 picks a free one")
    p.add_argument("--admin-password", default="admin", help='password of the account "rq880"')
    p.add_argument("--boot-version", default="1.02", help="boot ROM version at start")
    p.add_argument("--restart-seconds", type=float, default=3.0,
                   help="how long the adapter is away after a burn or a reboot")
    p.add_argument("--command-log", help="append every command line received to this file")
    p.add_argument("--state-file", help="JSON file with boot_version, restarts and away")
    p.add_argument("--refuse", action="append", default=[], metavar="CMD",
                   help="refuse command lines starting with CMD (two-line 550 reply)")
    p.add_argument("--no-greeting", action="store_true", help="accept connections but never greet")
    p.add_argument("--drop-on", action="append", default=[], metavar="CMD",
                   help="close the connection, without a reply, on command lines starting with CMD")
    p.add_argument("--drop-after-bytes", type=int, metavar="N",
                   help="cut the data and control connections once N bytes of matching transfers moved")
    p.add_argument("--drop-path", metavar="PATH", help="only transfers of this absolute path count for the drop")
    p.add_argument("--drop-direction", type=direction, default="any", help="retr, stor or any (drop)")
    p.add_argument("--stall-after-bytes", type=int, metavar="N",
                   help="freeze a matching transfer once N bytes moved; connections stay open")
    p.add_argument("--stall-path", metavar="PATH", help="only transfers of this absolute path count for the stall")
    p.add_argument("--stall-direction", type=direction, default="any", help="retr, stor or any (stall)")
    p.add_argument("--no-connect-back", action="store_true",
                   help="accept PORT/EPRT but never open the data connection")
    p.add_argument("--never-return", action="store_true", help="stay away for good after a burn or a reboot")
    style = p.add_mutually_exclusive_group()
    style.add_argument("--msdos-listing", action="store_true", help="LIST in MS-DOS style")
    style.add_argument("--embedded-listing", action="store_true",
                       help="LIST in the style of embedded real-time systems' FTP servers")
    p.add_argument("--dot-entries", action="store_true", help='listings include "." and ".."')
    p.add_argument("--hide-dot-files", action="store_true",
                   help="LIST and NLST without -a leave out names that begin with a dot")
    p.add_argument("--long-reply", action="store_true", help='make the "site version" reply longer than 2048 bytes')
    p.add_argument("--version-reply", metavar="TEXT",
                   help='lines of the "site version" reply, separated by newlines; {boot} is the boot version')
    p.add_argument("--refuse-port", metavar="TEXT", help="answer PORT and EPRT with exactly this reply line")
    p.add_argument("--refuse-pasv", metavar="TEXT", help="answer PASV and EPSV with exactly this reply line")
    p.add_argument("--reply-delay-ms", type=not_negative, default=0, metavar="N",
                   help="every reply, and the opening of every data connection, waits N ms")
    p.add_argument("--rate-kbps", type=not_negative, default=0, metavar="N",
                   help="data connections move at most N KiB a second, both ways")
    p.add_argument("--connect-from", type=loopback_host, metavar="ADDR",
                   help="active-mode data connections come from this loopback address")
    p.add_argument("--shorten-upload", action="append", default=[], metavar="PATH",
                   help="a STOR of PATH gets 226 but the stored file is --shorten-bytes short. Repeatable")
    p.add_argument("--shorten-bytes", type=not_negative, default=1, metavar="N",
                   help="how many bytes --shorten-upload takes off (default 1)")
    p.add_argument("--reboot-keeps-version", action="store_true",
                   help="after a burn or a reboot, version.txt and the boot version are those of the start")
    p.add_argument("--fault-at", type=positive, metavar="K",
                   help="the fault of --fault strikes command line K (counted from 1 over every "
                        "connection, as the command log numbers them), once")
    p.add_argument("--fault", choices=FAULTS,
                   help="cut: the line drops after the final reply to command K; lose-reply: command K "
                        "is carried out but gets no reply; power: command K is carried out, then the "
                        "power fails for --restart-seconds")
    p.add_argument("--watch-stdin", action="store_true",
                   help="exit when standard input reaches its end (the launcher's lifeline)")
    p.add_argument("--verbose", action="store_true", help="log the FTP sessions to stderr")
    return p


def main(argv=None, parser=None, adapter_class=Adapter):
    parser = parser or build_parser()
    args = parser.parse_args(argv)
    if (args.fault_at is None) != (args.fault is None):
        parser.error("--fault-at and --fault go together")
    logging.basicConfig(stream=sys.stderr, level=logging.DEBUG if args.verbose else logging.WARNING,
                        format="adapter-sim: %(message)s")
    if not args.verbose:
        # pyftpdlib formats its debug lines, with a description of the
        # connection, before it hands them to a logger that drops them: a
        # good share of the simulator's work on every command.
        for module in (pyftpdlib.handlers, pyftpdlib.ioloop, pyftpdlib.servers):
            module.debug = lambda *args, **kwargs: None

    def stop(signum, frame):
        raise Stop()

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    if args.watch_stdin:
        def watch():
            try:
                while os.read(0, 4096):
                    pass
            except OSError:
                pass
            os.kill(os.getpid(), signal.SIGTERM)
        threading.Thread(target=watch, daemon=True).start()

    adapter = adapter_class(args)
    try:
        adapter.run()
    except Stop:
        pass
    except OSError as err:
        print("adapter-sim: cannot serve on %s port %s: %s" % (args.host, args.port, err), file=sys.stderr)
        return 1
    finally:
        signal.signal(signal.SIGTERM, signal.SIG_IGN)
        signal.signal(signal.SIGINT, signal.SIG_IGN)
        adapter.shut_down()
    return 0


if __name__ == "__main__":
    sys.exit(main())
