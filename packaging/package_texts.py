#!/usr/bin/env python3
"""Texts that go into the packages, made from the files in the repository.

  package_texts.py windows IN OUT
      IN with CR LF line ends, for Notepad; a UTF-8 byte order mark in front
      when IN holds anything beyond ASCII, so every Windows version reads it
      as UTF-8.
  package_texts.py utf16 IN OUT
      IN with CR LF line ends in UTF-16LE with its byte order mark, the one
      form every version of schtasks /Create /XML reads.
  package_texts.py debian-copyright LICENSE PCI_COPYRIGHT USB_COPYRIGHT CONTACT OUT
      The package's copyright file in Debian's machine-readable format: the
      project under LICENSE, and the two ID lists under the terms their
      notices give.
  package_texts.py debian-changelog PACKAGE VERSION MAINTAINER DATE OUT
      changelog.Debian.gz with one entry, dated DATE (YYYY-MM-DD).
  package_texts.py gzip IN OUT
      IN compressed as `gzip -9n` does: no name, no time stamp.
"""
import datetime
import email.utils
import gzip
import re
import sys


def fail(message):
    sys.exit(f"package_texts.py: {message}")


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def write_gzip(data, out):
    with open(out, "wb") as raw, gzip.GzipFile(filename="", mode="wb", compresslevel=9, fileobj=raw, mtime=0) as f:
        f.write(data)


def windows(source, out):
    text = read(source).replace("\r\n", "\n").replace("\n", "\r\n")
    data = text.encode("utf-8")
    if not text.isascii():
        data = b"\xef\xbb\xbf" + data
    with open(out, "wb") as f:
        f.write(data)


def utf16(source, out):
    text = read(source).replace("\r\n", "\n").replace("\n", "\r\n")
    with open(out, "wb") as f:
        f.write(b"\xff\xfe" + text.encode("utf-16-le"))


def paragraphs(text):
    return [p for p in re.split(r"\n\s*\n", text.strip("\n")) if p.strip()]


def field(paragraph, name):
    """First line and continuation lines of a field, or None."""
    match = re.search(rf"^{name}:[ \t]*(.*(?:\n[ \t].*)*)", paragraph, re.M)
    return match.group(1) if match else None


def license_body(license_text):
    """The conditions of our LICENSE as a Debian copyright field body."""
    conditions = license_text.split("\n\n", 2)[2].strip("\n")
    return "\n".join(" " + line if line else " ." for line in conditions.split("\n"))


def usb_list_holders(text):
    """The USB list's copyright holders, when its notice grants the list
    under the GPL-2+ or the BSD-3-clause licence. Debian's usb.ids package
    gave a free-form notice until 2025 and a machine-readable one since:
    there the paragraph of the list itself counts, not the packaging's."""
    for p in paragraphs(text):
        if (field(p, "Files") or "").split() == ["usb.ids"]:
            licence = set((field(p, "License") or "").split("\n")[0].split(" or "))
            holders = re.findall(r"^\s*Copyright \(C\) (.+)$", field(p, "Copyright") or "", re.M)
            return holders if {"GPL-2+", "BSD-3-clause"} <= licence else []
    if "either the GNU General Public License" not in text:
        return []
    return re.findall(r"^\s*Copyright \(C\) (.+)$", text, re.M)


def debian_copyright(license_path, pci_path, usb_path, contact, out):
    license_text = read(license_path)
    holder = re.search(r"^Copyright \(c\) (.+)$", license_text, re.M)
    if not holder:
        fail(f"{license_path}: no 'Copyright (c)' line")

    pci = paragraphs(read(pci_path))
    pci_files = [p for p in pci if field(p, "Files") is not None]
    pci_licenses = {field(p, "License").split("\n")[0]: p for p in pci if p.startswith("License:")}
    if len(pci_files) != 1 or not {"GPL-2+", "BSD-3-clause"} <= pci_licenses.keys():
        fail(f"{pci_path}: expected one Files paragraph and the GPL-2+ and BSD-3-clause licences")
    # The project's files name the same BSD-3-clause paragraph: it has to be our text.
    bsd = pci_licenses["BSD-3-clause"]
    if field(bsd, "License").split("\n", 1)[1] != license_body(license_text):
        fail(f"{pci_path}: its BSD-3-clause text differs from {license_path}")
    pci_paragraph = re.sub(r"^Files:.*(?:\n[ \t].*)*", "Files: data/pci.ids", pci_files[0], flags=re.M)

    usb_holders = usb_list_holders(read(usb_path))
    if not usb_holders:
        fail(f"{usb_path}: no copyright line or no dual licence statement")

    text = "\n\n".join([
        "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
        "Upstream-Name: Halvane\n"
        f"Upstream-Contact: {contact}",
        "Files: *\n"
        f"Copyright: {holder.group(1)}\n"
        "License: BSD-3-clause",
        pci_paragraph,
        "Files: data/usb.ids\n"
        "Copyright:\n" + "\n".join(f" {h}" for h in usb_holders) + "\n"
        "License: GPL-2+ or BSD-3-clause\n"
        "Comment:\n"
        " As Debian's usb.ids package gives it: the list can be distributed under\n"
        " the terms of either the GNU General Public License (version 2 or later)\n"
        " or of the 3-clause BSD License.",
        pci_licenses["GPL-2+"],
        bsd,
    ]) + "\n"
    with open(out, "w", encoding="utf-8") as f:
        f.write(text)


def debian_changelog(package, version, maintainer, date, out):
    day = datetime.datetime.strptime(date, "%Y-%m-%d").replace(tzinfo=datetime.timezone.utc)
    text = (f"{package} ({version}) unstable; urgency=medium\n\n"
            f"  * Release {version.rsplit('-', 1)[0]}. The program's own changes are in\n"
            f"    /usr/share/doc/{package}/changelog.gz.\n\n"
            f" -- {maintainer}  {email.utils.format_datetime(day)}\n")
    write_gzip(text.encode("utf-8"), out)


def main(args):
    commands = {
        "windows": (windows, 2),
        "utf16": (utf16, 2),
        "debian-copyright": (debian_copyright, 5),
        "debian-changelog": (debian_changelog, 5),
        "gzip": (lambda source, out: write_gzip(open(source, "rb").read(), out), 2),
    }
    if not args or args[0] not in commands or len(args) - 1 != commands[args[0]][1]:
        fail("usage: see the head of this file")
    command, _ = commands[args[0]]
    command(*args[1:])


if __name__ == "__main__":
    main(sys.argv[1:])
