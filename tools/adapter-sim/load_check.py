#!/usr/bin/python3
"""Many simulated adapters at once, each walked whole by its own client:
checks every byte and prints the times and each simulator's CPU seconds.
Asserts no timing. See README.md beside this file."""
import argparse
import os
import random
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_adapter_sim import Sim, retrieve  # noqa: E402

TICKS = os.sysconf("SC_CLK_TCK")


def adapter_tree(seed, count):
    rng = random.Random(seed)
    files = {"QRB.o": rng.randbytes(2 * 1024 * 1024), "setup": b"ip=dhcp\r\n",
             "startup": b"load QRB.o\r\n", "version.txt": b"1.02\r\n"}
    for n in range(count):
        files["HTML/part%d/page%03d.html" % (n % 6, n)] = rng.randbytes(rng.randint(2000, 20000))
    return files


def walk(sim):
    """Every file of the adapter, by path, as a client that lists folders finds them."""
    ftp = sim.login(timeout=120)
    ftp.sendcmd("TYPE I")
    found = {}
    folders = ["/"]
    while folders:
        folder = folders.pop()
        lines = []
        ftp.retrlines("LIST " + folder, lines.append)
        for line in lines:
            name = line.split(None, 8)[8]
            path = folder.rstrip("/") + "/" + name
            if line.startswith("d"):
                folders.append(path)
            else:
                found[path[1:]] = retrieve(ftp, path)
    ftp.quit()
    return found


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--count", type=int, default=16, help="simulators at once (default 16)")
    parser.add_argument("--files", type=int, default=150, help="HTML files per adapter (default 150)")
    parser.add_argument("switches", nargs="*", help="the simulators' switches, after --")
    args = parser.parse_args()
    switches = args.switches or ["--reply-delay-ms", "20", "--rate-kbps", "1024"]
    trees = [adapter_tree(n, args.files) for n in range(args.count)]
    sims = []
    try:
        for tree in trees:
            sims.append(Sim(*switches, files=tree))
        results = [None] * args.count

        def run(n):
            try:
                results[n] = walk(sims[n]) == trees[n]
            except Exception as err:
                results[n] = err

        threads = [threading.Thread(target=run, args=(n,)) for n in range(args.count)]
        start = time.monotonic()
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        took = time.monotonic() - start
        cpu = [cpu_seconds(sim.process.pid) for sim in sims]
    finally:
        for sim in sims:
            sim.stop()
    size = sum(len(data) for data in trees[0].values())
    print("%d simulators, %s" % (args.count, " ".join(switches)))
    print("walked at once in %.2f s; %d files, %.1f MB each" % (took, len(trees[0]), size / 1e6))
    rate = int(switches[switches.index("--rate-kbps") + 1]) * 1024 if "--rate-kbps" in switches else 0
    if rate:
        print("the rate alone needs %.2f s per adapter" % (size / rate))
    print("simulator CPU seconds: max %.2f, mean %.2f" % (max(cpu), sum(cpu) / len(cpu)))
    failed = [n for n, result in enumerate(results) if result is not True]
    for n in failed:
        print("adapter %d: %s" % (n, "files differ" if results[n] is False else results[n]))
    print("every byte arrived" if not failed else "%d adapters FAILED" % len(failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
