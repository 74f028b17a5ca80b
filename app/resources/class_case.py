#!/usr/bin/env python3
"""Restores the spelling of a window class name in compiled resources.

windres writes the class names of dialog controls in capitals. Every UTF-16
occurrence of NAME in capitals is replaced by NAME as given (same length);
the file must hold at least one.   usage: class_case.py FILE NAME
"""
import sys

path, name = sys.argv[1], sys.argv[2]
data = open(path, "rb").read()
upper = name.upper().encode("utf-16-le")
if upper not in data:
    sys.exit(f"class_case: {name.upper()} not found in {path}")
open(path, "wb").write(data.replace(upper, name.encode("utf-16-le")))
