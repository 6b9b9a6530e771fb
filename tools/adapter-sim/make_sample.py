#!/usr/bin/python3
"""Writes a sample adapter file system and a sample update package.

The adapter holds run-time firmware 1.02 and a setup file of its own; the
package (v1.10.zip) holds boot ROM and run-time firmware 1.10, or a boot ROM
of another version (--package-boot-version). A boot ROM
image names its version after the marker BOOTROM-VERSION: (the simulated
adapter reads it when it burns the image).
"""
import argparse
import os
import random
import zipfile


def blob(seed, size):
    rng = random.Random(seed)
    return bytes(rng.getrandbits(8) for _ in range(size))


def adapter_files(firmware):
    files = {
        "version.txt": f"{firmware}\r\n".encode(),
        "setup": b"hostname=rq880-lab\r\nip=dhcp\r\ngpib_address=5\r\nadmin=rq880\r\n",
        "startup": f"load QRB.o\r\nrun rq880 {firmware}\r\n".encode(),
        "QRB.o": b"RQ880 RUNTIME " + firmware.encode() + b"\n" + blob(firmware, 96 * 1024),
        "errlog.txt": b"no errors\r\n",
        "HTML/index.html": f"<html><body>RQ880 {firmware}</body></html>\n".encode(),
        "HTML/setup.html": b"<html><body>Setup</body></html>\n",
        "HTML/images/logo.gif": blob("logo" + firmware, 2048),
    }
    return files


def write_tree(root, files):
    for name, data in files.items():
        path = os.path.join(root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as out:
            out.write(data)


def write_package(path, version, boot_version=None):
    boot_version = boot_version or version
    files = adapter_files(version)
    del files["errlog.txt"]
    files["setup"] = b"hostname=rq880\r\nip=dhcp\r\ngpib_address=1\r\n"
    files["bootrom.txt"] = f"{boot_version}\r\n".encode()
    files["version.txt"] = f"{version}\r\n".encode()
    files["BURNROM"] = (b"BOOTROM-VERSION:" + boot_version.encode() + b"\n"
                        + blob("boot" + boot_version, 64 * 1024))
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, data in sorted(files.items()):
            archive.writestr(name, data)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--adapter", help="folder to fill with the adapter's files")
    parser.add_argument("--package", help="path of the update package to write")
    parser.add_argument("--firmware", default="1.02")
    parser.add_argument("--package-version", default="1.10", help="the package's run-time firmware")
    parser.add_argument("--package-boot-version", help="the package's boot ROM (default: --package-version)")
    args = parser.parse_args()
    if args.adapter:
        write_tree(args.adapter, adapter_files(args.firmware))
    if args.package:
        write_package(args.package, args.package_version, args.package_boot_version)


if __name__ == "__main__":
    main()
