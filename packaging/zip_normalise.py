#!/usr/bin/env python3
"""Rewrites a zip so that it depends only on its contents and one time:

  zip_normalise.py ZIP SOURCE_DATE_EPOCH

entries in byte order of their names (each folder before what it holds),
every entry dated SOURCE_DATE_EPOCH in UTC (whatever the time zone), folders
drwxr-xr-x, programs and libraries -rwxr-xr-x, other files -rw-r--r--, no
extra fields, compressed at level 9. The zip is replaced in one step.
"""
import os
import sys
import time
import zipfile

EXECUTABLE = (".exe", ".dll")


def normalise(path, epoch):
    # DOS times cannot hold a date before 1980.
    stamp = time.gmtime(max(epoch, 315532800))[:6]
    with zipfile.ZipFile(path) as source:
        entries = [(info.filename, info.is_dir(), b"" if info.is_dir() else source.read(info))
                   for info in source.infolist()]
    names = {name for name, _, _ in entries}
    if len(names) != len(entries):
        sys.exit(f"zip_normalise.py: {path} holds one name twice")
    # Folders the zip leaves implicit are written too, so every tool sees the same tree.
    for name in list(names):
        parts = name.rstrip("/").split("/")[:-1]
        for depth in range(1, len(parts) + 1):
            folder = "/".join(parts[:depth]) + "/"
            if folder not in names:
                names.add(folder)
                entries.append((folder, True, b""))
    temporary = path + ".normalising"
    try:
        with zipfile.ZipFile(temporary, "w") as out:
            for name, is_dir, data in sorted(entries, key=lambda e: e[0].encode("utf-8")):
                info = zipfile.ZipInfo(name, date_time=stamp)
                info.create_system = 3  # Unix, so that the modes below are read
                if is_dir:
                    info.external_attr = (0o40755 << 16) | 0x10
                    info.compress_type = zipfile.ZIP_STORED
                else:
                    mode = 0o100755 if name.lower().endswith(EXECUTABLE) else 0o100644
                    info.external_attr = mode << 16
                    info.compress_type = zipfile.ZIP_DEFLATED
                out.writestr(info, data, compresslevel=9)
        os.chmod(temporary, 0o644)
        os.replace(temporary, path)
    except BaseException:
        if os.path.exists(temporary):
            os.remove(temporary)
        raise


def main(args):
    if len(args) != 2 or not args[1].isdigit():
        sys.exit("usage: zip_normalise.py ZIP SOURCE_DATE_EPOCH")
    try:
        normalise(args[0], int(args[1]))
    except (OSError, zipfile.BadZipFile) as error:
        sys.exit(f"zip_normalise.py: {args[0]}: {error}")


if __name__ == "__main__":
    main(sys.argv[1:])
