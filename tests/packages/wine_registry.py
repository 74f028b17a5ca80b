#!/usr/bin/env python3
"""A Wine prefix's registry read from its files, system.reg and user.reg.

Once the prefix's server has ended (wineserver -w) these files are the whole
persistent registry, so reading them needs no Wine process: exporting
HKLM\\Software with reg.exe took minutes in the emulated x86 machine.

  wine_registry.py snapshot PREFIX OUT   OUT.hklm.reg and OUT.hkcu.reg: every
        key under HKLM\\Software and HKCU\\Software as a block of its name in
        brackets and its value lines as Wine writes them (a string's
        backslashes doubled), blocks apart by a blank line; the times Wine
        notes for each key are left out, being no part of its content
  wine_registry.py uninstall PREFIX      the uninstall entries named Halvane,
        one a line: PRODUCTCODE|NAME|VERSION|PUBLISHER|INSTALL LOCATION
  wine_registry.py values PREFIX KEY     the string values of HKLM\\KEY (a
        key name with single backslashes, any case), one a line as
        NAME=VALUE with single backslashes, in the file's order; nothing when
        the key is not there
"""
import re
import sys

HIVES = (("system.reg", "hklm", "HKEY_LOCAL_MACHINE"), ("user.reg", "hkcu", "HKEY_CURRENT_USER"))
UNINSTALL = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"


def read_keys(path):
    """{key name with single backslashes: [its lines]}, in the file's order."""
    with open(path, encoding="utf-8", errors="surrogateescape") as f:
        lines = f.read().split("\n")
    keys, current = {}, None
    for line in lines:
        # A long binary value goes on over lines ending in a backslash.
        if current and current[-1].endswith("\\") and line.startswith("  "):
            current[-1] = current[-1][:-1] + line.strip()
            continue
        key = re.match(r"^\[(.*)\](?: \d+)?$", line)
        if key:
            current = keys.setdefault(key.group(1).replace("\\\\", "\\"), [])
        elif current is not None and line and not line.startswith("#time="):
            current.append(line)
    return keys


def snapshot(prefix, out):
    for file, hive, root in HIVES:
        blocks = [f"[{root}\\{name}]\n" + "".join(v + "\n" for v in values)
                  for name, values in read_keys(f"{prefix}/{file}").items()
                  if name.lower().startswith("software\\")]
        with open(f"{out}.{hive}.reg", "w", encoding="utf-8", errors="surrogateescape") as f:
            f.write("\n".join(blocks))


def uninstall(prefix):
    for name, lines in read_keys(f"{prefix}/system.reg").items():
        code = re.fullmatch(re.escape(UNINSTALL) + r"(\{[0-9A-F-]+\})", name, re.I)
        if not code:
            continue
        values = dict(re.findall(r"^\"(\w+)\"=\"(.*)\"$", "\n".join(lines), re.M))
        if values.get("DisplayName", "").startswith("Halvane"):
            print("|".join([code.group(1), values["DisplayName"], values.get("DisplayVersion", ""),
                            values.get("Publisher", ""), values.get("InstallLocation", "").replace("\\\\", "\\")]))


def values(prefix, wanted):
    for name, lines in read_keys(f"{prefix}/system.reg").items():
        if name.lower() != wanted.lower():
            continue
        for value_name, value in re.findall(r"^\"(.*?)\"=\"(.*)\"$", "\n".join(lines), re.M):
            print(f"{value_name}={value.replace(chr(92) * 2, chr(92))}")


def main(args):
    try:
        if len(args) == 3 and args[0] == "snapshot":
            snapshot(args[1], args[2])
        elif len(args) == 2 and args[0] == "uninstall":
            uninstall(args[1])
        elif len(args) == 3 and args[0] == "values":
            values(args[1], args[2])
        else:
            sys.exit(__doc__)
    except OSError as e:
        sys.exit(f"wine_registry: {e.filename}: {e.strerror}")


if __name__ == "__main__":
    main(sys.argv[1:])
