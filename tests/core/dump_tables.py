#!/usr/bin/env python3
"""Prints the rows of a generated ID-table source, one a line, names decoded
from the pool as raw bytes: TABLE VENDOR [DEVICE] NAME."""
import re
import signal
import sys

source = open(sys.argv[1], encoding="latin-1").read()
start = source.index("IdNames[] =")
literal = source[start : source.index('";\n', start) + 1]  # quotes inside names are escaped
pool = "".join(re.findall(r'"((?:[^"\\]|\\.)*)"', literal))
pool = re.sub(r"\\([0-7]{3})", lambda m: chr(int(m.group(1), 8)), pool).encode("latin-1")


def name(offset):
    return pool[offset : pool.index(b"\0", offset)]


out = sys.stdout.buffer
signal.signal(signal.SIGPIPE, signal.SIG_DFL)  # a reader that stops early ends the dump quietly
for table, body in re.findall(r"(\w+Table)\[\] = \{\n(.*?)\n\};", source, re.S):
    for row in re.findall(r"\{([^}]*)\}", body):
        fields = [f.strip() for f in row.split(",")]
        ids = " ".join(f[2:] for f in fields[:-1])
        out.write(f"{table} {ids} ".encode() + name(int(fields[-1])) + b"\n")
