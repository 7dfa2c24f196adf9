#!/usr/bin/env python3
"""Builds docs/QL.DOC, the guide qldoc shows, from its UTF-8 source
docs/QL.DOC.txt: code page 437 bytes with CR LF line ends, the way the
viewer's own documentation file has always been written.

Every line must fit the viewer's window (76 characters) and every character
must exist in code page 437; the script refuses otherwise."""
import pathlib
import sys

WIDTH = 76
here = pathlib.Path(__file__).resolve().parent
source = here / "QL.DOC.txt"
target = here / "QL.DOC"

lines = source.read_text(encoding="utf-8").splitlines()
out = bytearray()
for number, line in enumerate(lines, 1):
    line = line.rstrip()
    if len(line) > WIDTH:
        sys.exit(f"{source.name}:{number}: {len(line)} characters, more than {WIDTH}")
    try:
        out += line.encode("cp437") + b"\r\n"
    except UnicodeEncodeError as error:
        sys.exit(f"{source.name}:{number}: {error.object[error.start]!r} is not in code page 437")
target.write_bytes(bytes(out))
print(f"{target.name}: {len(lines)} lines, {len(out)} bytes")
