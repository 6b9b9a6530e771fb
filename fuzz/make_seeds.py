#!/usr/bin/env python3
"""Writes the hand-made seed inputs of the fuzz targets into
tests/fuzz/corpus/<target>/seed-*. Inputs that libFuzzer adds later are named
by their hash and left alone; run this again only to change the seeds."""

import io
import pathlib
import stat
import zipfile

ROOT = pathlib.Path(__file__).resolve().parent.parent
CORPUS = ROOT / "tests" / "fuzz" / "corpus"

VERSION_TEXTS = [
    "1.02a", "1.5", "2.10\r\n", "3b", "1.x", "1.2.3", ".7", "v0.0 ", "0.0 ", "",
    " 1.02", "12.345", "1.", "-1.2", "1.02a7", "99999999999.1",
    "2147483647.2147483647z", "21474836480", "1.99999999999999999999",
]

LISTINGS = {
    "unix-file": "-rw-r--r--   1 owner    group        1234 Jan 29 23:32 QRB.o\r\n",
    "unix-no-group": "-rw-r--r--   1 owner        1234 Jan 29  1997 setup\r\n",
    "unix-dir": "drwxr-xr-x   2 owner    group           0 Jan 29 23:32 HTML\r\n",
    "unix-link": "lrwxrwxrwx   1 owner    group          11 Feb  3 10:00 current -> HTML/index.htm\r\n",
    "unix-blanks": "-rw-r--r--   1 owner    group          12 Mar  1 09:15 my  page .htm  \r\n",
    "dos-dir": "01-29-97  11:32PM       <DIR>          HTML\r\n",
    "dos-file": "12-31-1999  10:00AM             4096 version.txt\r\n",
    "whole": (
        "total 12\r\n"
        "drwxr-xr-x   2 owner    group           0 Jan 29 23:32 .\r\n"
        "drwxr-xr-x   2 owner    group           0 Jan 29 23:32 ..\r\n"
        "-rw-r--r--   1 owner    group        1234 Jan 29 23:32 QRB.o\r\n"
        "\r\n"
        "01-29-97  11:32PM       <DIR>          img\r\n"
        "something the parser does not know\r\n"
        "-rw-r--r--   1 owner    group          12 Mar  1 09:15 \r\n"
    ),
}

SAFE_NAMES = {
    "plain": "QRB.o",
    "blanks": "my page .htm ",
    "crlf-command": "A\r\nsite reboot",
    "lf": "B\nsite ffs format",
    "cr": "C\rsite reboot",
    "tab": "tab\tname",
    "del": "del\x7fname",
    "escape": "esc\x1b[2J",
    "nul": "nul\x00name",
    "slash": "slash/name",
    "backslash": "back\\slash",
    "dot": ".",
    "dot-dot": "..",
    "dots": "...",
    "parent-path": "../../etc/passwd",
    "absolute": "/absolute",
    "leading-dash": "-la",
    "utf8": "gr\u00fc\u00dfe \u20ac.html",
    "brackets": "page[1] %41 #x",
}

def unix(kind, name, size=0):
    mode = {"d": "drwxr-xr-x", "-": "-rw-r--r--", "l": "lrwxrwxrwx"}[kind]
    return "%s   1 owner    group %8d Jan 29 23:32 %s\r\n" % (mode, size, name)


# The listings of one walk, a form feed between folders, in the walk's order.
LISTING_WALKS = {
    "tree-with-links": "\f".join([
        unix("-", "QRB.o", 1234) + unix("-", "version.txt", 6) + unix("d", "HTML"),
        unix("-", "index.html", 10) + unix("d", "sub dir") + unix("l", "web -> sub dir") + unix("l", "file -> index.html"),
        unix("-", "page[1].html", 3) + unix("l", "up -> .."),
        "=/HTML/sub dir\n",
        "!",
        "=/HTML\n",
    ]),
    "embedded": "\f".join([
        "       512 Jan-01-1980 00:00:00  HTML             <DIR>\r\n     71699 Dec-12-2026 21:53:38  QRB.o\r\n",
        "        10 Dec-12-2026 21:53:38  index.html\r\n",
    ]),
    "deep": "\f".join([unix("d", "d")] * 8),
    "loop-by-links": "\f".join([
        unix("l", "a -> b") + unix("l", "b -> a"),
        "=/b\n" + unix("l", "c -> .."),
        "=/b\n",
        "=/\n",
    ]),
    "unknown-line": "\f".join([unix("d", "HTML"), "total 3\r\nthis is no listing line\r\n"]),
    "failed": "\f".join([unix("d", "HTML"), "?"]),
    "odd-names": unix("-", "A\r\nsite reboot") + unix("-", "..") + unix("d", "slash/name") + unix("-", "ok"),
}

REPLIES = {
    "plain": '200 "Boot:1.02a" "Firmware:1.10"\r\n',
    "multi-line": '211-Versions\r\n211-"Boot:1.02"\r\n211 End\r\n',
    "no-marker": '200 "Version 1.02"\r\n',
    "no-quote": "200 Boot:1.02a\r\n",
    "empty-text": '200 Boot:"\r\n',
    "two-markers": '200 Boot:1.03" Boot:9.99"\r\n',
    "too-long": '200 "Boot:1.02a"' + "x" * 2040 + "\r\n",
}


def zip_bytes(members):
    """members: (name, content, unix_mode or None, flag_bits, compression)"""
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w") as archive:
        for name, content, mode, flags, compression in members:
            info = zipfile.ZipInfo(name, date_time=(2001, 2, 3, 4, 5, 6))
            info.compress_type = compression
            if mode is not None:
                info.create_system = 3
                info.external_attr = mode << 16
            info.flag_bits |= flags
            archive.writestr(info, content)
    return buffer.getvalue()


def member(name, content=b"", mode=None, flags=0, compression=zipfile.ZIP_DEFLATED):
    return (name, content, mode, flags, compression)


ARCHIVES = {
    "backup": [
        member("QRB.o", b"image" * 40),
        member("setup", b"ip=127.0.0.1\n", compression=zipfile.ZIP_STORED),
        member("startup", b"run\n"),
        member("version.txt", b"1.02a"),
        member("HTML/", mode=stat.S_IFDIR | 0o755),
        member("HTML/img/logo.gif", b"GIF89a"),
        member("HTML/index.htm", b"<html></html>"),
    ],
    "folder-by-mode": [member("HTML", mode=stat.S_IFDIR | 0o755), member("HTML/a.htm", b"a")],
    "file-then-folder": [member("a", b"file"), member("a/b", b"under a file")],
    "parent": [member("first.txt", b"1"), member("../x", b"x")],
    "nested-parent": [member("a/../../x", b"x")],
    "absolute": [member("/tmp/rq880-fuzz-absolute", b"x")],
    "backslashes": [member("a\\..\\..\\x", b"x")],
    "drive": [member("C:x", b"x")],
    "link": [member("link", b"/etc", mode=stat.S_IFLNK | 0o777)],
    "link-in-folder": [member("HTML/", mode=stat.S_IFDIR | 0o755),
                       member("HTML/link", b"../../x", mode=stat.S_IFLNK | 0o777)],
    "fifo": [member("pipe", b"", mode=stat.S_IFIFO | 0o644)],
    "encrypted": [member("secret.txt", b"hidden", flags=0x1, compression=zipfile.ZIP_STORED)],
    "empty": [],
}


# The first byte picks the line breaks (odd: kept), the second the width
# (255: any); the rest is the text.
PRINTABLE_TEXTS = {
    "escapes": b"\x00\xff550 \x1b]0;title\x07\x1b]52;c;aGk=\x07\x1b[31mred",
    "c1-and-bidi": b"\x00\xffname\xc2\x9b31m\xe2\x80\xaefdp.exe",
    "invalid-utf8": b"\x00\xff\x80\xc0\xaf\xe0\x80\xaf\xed\xa0\x80\xf4\x90\x80\x80\xe6\x97",
    "kept-lines": b"\x01\xff550-one\r\n550 two\nthree\rfour\\",
    "cut-wide": b"\x00\x05ab\xe6\x97\xa5\xe6\x9c\xac\xf0\x9f\x98\x80",
    "cut-lines": b"\x01\x03abcdef\nghij\x1bkl",
}


def write(target, name, data):
    folder = CORPUS / target
    folder.mkdir(parents=True, exist_ok=True)
    (folder / ("seed-" + name)).write_bytes(data)


def main():
    for index, text in enumerate(VERSION_TEXTS):
        write("version_text", "%02d" % index, text.encode())
    for name, text in LISTINGS.items():
        write("listing", name, text.encode())
    for name, text in LISTING_WALKS.items():
        write("listing_walk", name, text.encode())
    for name, text in SAFE_NAMES.items():
        write("safe_name", name, text.encode())
    for name, text in REPLIES.items():
        write("version_reply", name, text.encode())
    for name, members in ARCHIVES.items():
        write("extract_archive", name + ".zip", zip_bytes(members))
    for name, data in PRINTABLE_TEXTS.items():
        write("printable_text", name, data)


if __name__ == "__main__":
    main()
