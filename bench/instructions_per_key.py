#!/usr/bin/env python3
"""Instructions per key, counted by callgrind, for qldoc and less.

Each program runs under valgrind --tool=callgrind in an 80 x 25
pseudo-terminal (TERM as given, UTF-8) on the same document, twice: once
with `count` presses of the key and once without. The difference of the
two totals, divided by `count`, is what one key costs, start-up and
leaving taken out.

Usage: instructions_per_key.py QLDOC [--less PATH] [--term TERM] [--count N]
"""
import argparse
import fcntl
import os
import pty
import re
import select
import struct
import tempfile
import termios
import time


def make_document(path, count=2000):
    words = ["the", "market", "index", "closed", "higher", "volume", "shares", "chart", "moving", "average",
             "of", "and", "period", "price", "series", "data", "file", "window", "menu", "colour"]
    seed = 12345
    with open(path, "wb") as out:
        for k in range(1, count + 1):
            seed = (seed * 1103515245 + 12345) & 0xFFFFFFFF
            if seed % 9 == 0:
                out.write(b"\r\n")
                continue
            line = f"{k}."
            target = 20 + (seed >> 8) % 57
            while len(line) < target:
                seed = (seed * 1103515245 + 12345) & 0xFFFFFFFF
                word = words[(seed >> 16) % len(words)]
                if len(line) + 1 + len(word) > 76:
                    break
                line += " " + word
            out.write(line.encode() + b"\r\n")


def drain(fd, quiet_s):
    """Reads until nothing arrives for quiet_s seconds; returns the bytes."""
    got = b""
    while True:
        ready, _, _ = select.select([fd], [], [], quiet_s)
        if not ready:
            return got
        try:
            chunk = os.read(fd, 65536)
        except OSError:
            return got
        if not chunk:
            return got
        got += chunk


def instructions(argv, cwd, term, prelude, key, count, quit_key):
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "callgrind.out")
        pid, fd = pty.fork()
        if pid == 0:
            os.chdir(cwd)
            env = {k: v for k, v in os.environ.items() if k not in ("LESS", "LESSOPEN", "LESSCLOSE", "TMUX")}
            env.update(TERM=term, LANG="C.UTF-8", LC_ALL="C.UTF-8", LESSHISTFILE="-")
            os.execvpe("valgrind", ["valgrind", "--tool=callgrind", "-q", f"--callgrind-out-file={out}"] + argv, env)
        fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        drain(fd, 3.0)
        for k in prelude + [key] * count:
            os.write(fd, k)
            drain(fd, 0.4)
        os.write(fd, quit_key)
        drain(fd, 2.0)
        os.waitpid(pid, 0)
        with open(out) as f:
            text = f.read()
        match = re.search(r"^(?:summary|totals):\s*(\d+)", text, re.M)
        return int(match.group(1))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("qldoc")
    parser.add_argument("--less", default="/usr/bin/less")
    parser.add_argument("--term", default="xterm-256color")
    parser.add_argument("--count", type=int, default=20)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as doc_dir:
        make_document(os.path.join(doc_dir, "QL.DOC"))
        qldoc = [os.path.abspath(args.qldoc)]
        # qldoc: the first Down takes the bar to the bottom row; every Down
        # after it scrolls the view by one line. xterm sends the cursor keys
        # in their application form while less has keypad mode on.
        down = b"\x1b[B"
        q = [instructions(qldoc, doc_dir, args.term, [down], down, n, b"\x1b") for n in (0, args.count)]
        l_ = [instructions([args.less, "QL.DOC"], doc_dir, args.term, [], b"j", n, b"q") for n in (0, args.count)]
        lo = [instructions([args.less, "QL.DOC"], doc_dir, args.term, [], b"\x1bOB", n, b"q") for n in (0, args.count)]
    per = lambda pair: (pair[1] - pair[0]) / args.count
    print(f"instructions per one-line scroll, TERM={args.term}, {args.count} keys")
    print(f"  qldoc Down on the bottom row: {per(q):10.0f}")
    print(f"  less j:                       {per(l_):10.0f}")
    print(f"  less Down (ESC O B):          {per(lo):10.0f}")
    print(f"  qldoc / less j:               {per(q) / per(l_):10.2f}")


if __name__ == "__main__":
    main()
