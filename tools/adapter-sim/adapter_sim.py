#!/usr/bin/python3
"""A simulated RQ880 GPIB-LAN adapter: its FTP service on a loopback address.

The adapter's flash file system is a local folder. Besides plain FTP the
server answers the adapter's SITE commands (version, ffs sync, ffs format,
the delayed boot ROM burn, reboot) and goes away for a while after a burn or
a reboot, as the device does. Switches inject the faults that the wizard has
to survive. See README.md beside this file.
"""
import argparse
import ipaddress
import json
import logging
import os
import posixpath
import shutil
import signal
import stat
import sys
import threading
import time

from pyftpdlib.authorizers import AuthenticationFailed, DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import DTPHandler, FTPHandler
from pyftpdlib.ioloop import IOLoop, RetryError
from pyftpdlib.servers import FTPServer

ADMIN_USER = "rq880"
MANUFACTURING_USER = "JTV_GHI"
MANUFACTURING_PASSWORD = "halyard"
BURN_ARGUMENT = 'execute sp(delayedFunc, 1000, Boot, "BURNROM")'
BURN_DELAY_SECONDS = 1.0
BOOT_MARKER = b"BOOTROM-VERSION:"
FULL_PERMISSIONS = "elradfmwMT"


def collapse(text):
    return " ".join(text.split()).lower()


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

    def listdir(self, path):
        names = super().listdir(path)
        if self.adapter.dot_entries:
            names = [".", ".."] + names
        return names

    def format_list(self, basedir, listing, ignore_err=True):
        if not self.adapter.msdos_listing:
            yield from super().format_list(basedir, listing, ignore_err)
            return
        for name in listing:
            try:
                st = self.lstat(os.path.join(basedir, name))
            except OSError:
                if ignore_err:
                    continue
                raise
            stamp = time.strftime("%m-%d-%y  %I:%M%p", time.localtime(st.st_mtime))
            if stat.S_ISDIR(st.st_mode):
                line = "%s       <DIR>          %s\r\n" % (stamp, name)
            else:
                line = "%s %20d %s\r\n" % (stamp, st.st_size, name)
            yield line.encode("utf8", self.cmd_channel.unicode_errors)


class AdapterDTPHandler(DTPHandler):
    """Data connection that can be cut or frozen after a number of bytes."""

    adapter = None

    def __init__(self, sock, cmd_channel):
        self._frozen = False
        super().__init__(sock, cmd_channel)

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

    def send(self, data):
        if self._frozen:
            return 0
        triggers = self._active_triggers("retr")
        if triggers:
            room = min(t.room() for t in triggers)
            if room <= 0:
                self._fire(triggers)
                return 0
            data = data[:room]
        sent = super().send(data)
        fired = [t for t in triggers if t.add(sent)]
        if fired:
            self._fire(fired)
        return sent

    def recv(self, buffer_size):
        if self._frozen:
            raise RetryError
        triggers = self._active_triggers("stor")
        if triggers:
            room = min(t.room() for t in triggers)
            if room <= 0:
                self._fire(triggers)
                raise RetryError
            buffer_size = min(buffer_size, room)
        data = super().recv(buffer_size)
        fired = [t for t in triggers if t.add(len(data))]
        if fired:
            self._fire(fired)
        return data


class AdapterHandler(FTPHandler):
    adapter = None
    banner = "RQ880 GPIB-LAN Adapter FTP server ready."
    dtp_handler = AdapterDTPHandler
    abstracted_fs = AdapterFS
    use_sendfile = False
    auth_failed_timeout = 0.1
    sim_transfer = None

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
        super().close()

    def pre_process_command(self, line, cmd, arg):
        adapter = self.adapter
        adapter.log_command(self.username, line, cmd)
        if adapter.matches(adapter.drop_on, line):
            self.close()
            return
        if adapter.matches(adapter.refuse, line):
            self.push("550-%s refused by the adapter.\r\n" % line)
            self.respond("550 Flash file system busy.")
            return
        if cmd == "SITE":
            self.site_command(arg)
            return
        if cmd in ("LIST", "NLST", "MLSD", "MLST"):
            self.sim_transfer = None
        super().pre_process_command(line, cmd, arg)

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

    def ftp_PORT(self, line):
        if self.adapter.no_connect_back:
            self.pretend_data_port()
        else:
            super().ftp_PORT(line)

    def ftp_EPRT(self, line):
        if self.adapter.no_connect_back:
            self.pretend_data_port()
        else:
            super().ftp_EPRT(line)

    def pretend_data_port(self):
        # The transfer command that follows then waits for a data connection
        # that never comes: the client's accept time-out has to end it.
        self._shutdown_connecting_dtp()
        if self.data_channel is not None:
            self.data_channel.close()
            self.data_channel = None
        self.respond("200 PORT command successful.")

    def ftp_RETR(self, file):
        self.sim_transfer = ("retr", self.fs.fs2ftp(file))
        return super().ftp_RETR(file)

    def ftp_STOR(self, file, mode="w"):
        self.sim_transfer = ("stor", self.fs.fs2ftp(file))
        return super().ftp_STOR(file, mode)


class Stop(SystemExit):
    pass


class Adapter:
    def __init__(self, args):
        self.args = args
        self.root = os.path.realpath(args.root)
        self.host = args.host
        self.port = args.port
        self.boot_version = args.boot_version
        self.restarts = 0
        self.away = False
        self.never_return = args.never_return
        self.restart_seconds = args.restart_seconds
        self.refuse = [collapse(c) for c in args.refuse]
        self.drop_on = [collapse(c) for c in args.drop_on]
        self.no_greeting = args.no_greeting
        self.no_connect_back = args.no_connect_back
        self.msdos_listing = args.msdos_listing
        self.dot_entries = args.dot_entries
        self.long_reply = args.long_reply
        self.version_reply = args.version_reply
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
        authorizer.add_user(ADMIN_USER, args.admin_password, self.root, perm=FULL_PERMISSIONS)
        authorizer.add_user(MANUFACTURING_USER, MANUFACTURING_PASSWORD, self.root, perm=FULL_PERMISSIONS)
        AdapterHandler.authorizer = authorizer
        AdapterHandler.adapter = self
        AdapterDTPHandler.adapter = self
        AdapterFS.adapter = self

    # --- bookkeeping

    def matches(self, prefixes, line):
        text = collapse(line)
        return any(text.startswith(p) for p in prefixes)

    def log_command(self, user, line, cmd):
        if self.command_log is None:
            return
        if cmd == "PASS":
            line = "PASS ****"
        self.command_log.write("%s %s\n" % (user or "-", line))
        self.command_log.flush()

    def write_state(self):
        if not self.args.state_file:
            return
        temporary = self.args.state_file + ".tmp"
        with open(temporary, "w", encoding="utf-8") as out:
            json.dump({"boot_version": self.boot_version, "restarts": self.restarts,
                       "away": self.away}, out)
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
        self.ioloop.call_later(BURN_DELAY_SECONDS, self.burn)

    def burn(self):
        if self.away:
            return
        try:
            with open(os.path.join(self.root, "BURNROM"), "rb") as f:
                image = f.read()
        except OSError:
            image = b""
        at = image.find(BOOT_MARKER)
        if at >= 0:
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
        # State first: whoever sees the connection drop must find it updated.
        self.write_state()
        if self.server is not None:
            self.server.close()
            self.server = None
        for handler in list(self.handlers):
            handler.close()
        if not self.never_return:
            self.ioloop.call_later(self.restart_seconds, self.come_back)

    def come_back(self):
        try:
            self.listen()
        except OSError as err:
            logging.warning("cannot listen again on port %s (%s); retrying", self.port, err)
            self.ioloop.call_later(0.2, self.come_back)
            return
        self.away = False
        self.write_state()

    def listen(self):
        self.server = FTPServer((self.host, self.port), AdapterHandler, ioloop=self.ioloop)
        self.server.max_cons = 0
        self.port = self.server.address[1]

    def run(self):
        self.listen()
        self.write_state()
        shown = "[%s]" % self.host if ":" in self.host else self.host
        print("listening on %s:%d" % (shown, self.port), flush=True)
        poll = self.ioloop.poll
        sched = self.ioloop.sched
        timeout = None
        # Our own loop: the stock one ends when no socket is left, which is
        # exactly the state of an adapter that is away.
        # The poller treats a time-out of 0 as "wait forever", hence the floor.
        while True:
            poll(None if timeout is None else max(timeout, 0.001))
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


def parse_arguments(argv):
    p = argparse.ArgumentParser(description="Simulated RQ880 GPIB-LAN adapter (FTP service).")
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
    p.add_argument("--msdos-listing", action="store_true", help="LIST in MS-DOS style")
    p.add_argument("--dot-entries", action="store_true", help='listings include "." and ".."')
    p.add_argument("--long-reply", action="store_true", help='make the "site version" reply longer than 2048 bytes')
    p.add_argument("--version-reply", metavar="TEXT",
                   help='lines of the "site version" reply, separated by newlines; {boot} is the boot version')
    p.add_argument("--watch-stdin", action="store_true",
                   help="exit when standard input reaches its end (the launcher's lifeline)")
    p.add_argument("--verbose", action="store_true", help="log the FTP sessions to stderr")
    return p.parse_args(argv)


def main(argv=None):
    args = parse_arguments(argv)
    logging.basicConfig(stream=sys.stderr, level=logging.DEBUG if args.verbose else logging.WARNING,
                        format="adapter-sim: %(message)s")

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

    adapter = Adapter(args)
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
