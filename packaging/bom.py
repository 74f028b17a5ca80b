#!/usr/bin/env python3
"""A package's bill of materials, CycloneDX 1.5 JSON, from what the build knows.

  bom.py --package FILE --name NAME --version VERSION --build NUMBER
         --vendor VENDOR --licence SPDX --platform windows|linux
         --compiler CXX --nlohmann-include DIR --pci-ids PCI --usb-ids USB
         --epoch-file FILE --out OUT

The program and its version; nlohmann-json with the version its header
declares; the C and C++ runtimes linked in, the GCC ones with the compiler's
version and the C library with the version its headers declare; the PCI and
USB ID lists with their version and date headers. Every licence is an SPDX
identifier, or an expression where it is compound. Nothing in it depends on
where or when the build ran: the time is SOURCE_DATE_EPOCH's (read from
EPOCH_FILE), the serial number follows from the package's name.
"""
import argparse
import datetime
import json
import os
import re
import shutil
import subprocess
import sys
import uuid

# The GCC runtimes: the compiler's own version, under the GPL with the
# runtime library exception.
GCC_RUNTIME_LICENCE = {"expression": "GPL-3.0-or-later WITH GCC-exception-3.1"}
MINGW_VERSION = ("__MINGW64_VERSION_MAJOR", "__MINGW64_VERSION_MINOR", "__MINGW64_VERSION_BUGFIX")
# The runtimes each platform links into the program, after the GCC ones.
# version_macro names the C library's own version in its headers.
C_RUNTIMES = {
    # Linked statically (-static): the mingw-w64 CRT and its threads library.
    "windows": [
        {"name": "mingw-w64-crt", "description": "mingw-w64 C runtime and startup code, linked statically",
         "licence": {"license": {"id": "ZPL-2.1"}}, "version_macro": MINGW_VERSION},
        {"name": "winpthreads", "description": "mingw-w64 POSIX threads for the C++ runtime, linked statically",
         "licence": {"expression": "MIT AND BSD-3-Clause"}, "version_macro": MINGW_VERSION},
    ],
    # Linked dynamically: the system's GNU C library.
    "linux": [
        {"name": "glibc", "description": "GNU C library, linked dynamically",
         "licence": {"expression": "LGPL-2.1-or-later"}, "version_macro": ("__GLIBC__", "__GLIBC_MINOR__")},
    ],
}
# Both editions link these in statically (-static, -static-libstdc++).
GCC_RUNTIMES = ["libstdc++", "libgcc"]
ID_LISTS = [
    ("pci.ids", "The PCI ID list (PCI ID Project), compiled into the program"),
    ("usb.ids", "The USB ID list (linux-usb.org), compiled into the program"),
]
ID_LIST_LICENCE = {"expression": "GPL-2.0-or-later OR BSD-3-Clause"}
NLOHMANN_LICENCE = {"license": {"id": "MIT"}}


def fail(message):
    sys.exit(f"bom.py: {message}")


def run(command, stdin=""):
    try:
        return subprocess.run(command, input=stdin, capture_output=True, text=True, check=True).stdout
    except (OSError, subprocess.CalledProcessError) as error:
        detail = getattr(error, "stderr", "") or str(error)
        fail(f"{' '.join(command)}: {detail.strip().splitlines()[-1] if detail.strip() else error}")


def macros(compiler, include, extra=()):
    """The macros defined after including INCLUDE, as the compiler sees them."""
    text = run([compiler, "-E", "-dM", "-x", "c++", *extra, "-"], f"#include <{include}>\n")
    found = {}
    for line in text.splitlines():
        match = re.match(r"#define (\w+) (.*)", line)
        if match:
            found[match.group(1)] = match.group(2).strip()
    return found


def macro_version(defined, names, what):
    names = (names,) if isinstance(names, str) else names
    missing = [n for n in names if n not in defined]
    if missing:
        fail(f"{what}: the headers do not define {', '.join(missing)}")
    return ".".join(defined[n].strip('"') for n in names)


def gcc_version(compiler):
    """The compiler's version. Debian's mingw-w64 compilers answer "12-posix"
    and define __GNUC_MINOR__ 0 whatever the release: there the version of
    the Debian package that holds the compiler says which GCC it is."""
    version = run([compiler, "-dumpfullversion"]).strip()
    if re.fullmatch(r"\d+\.\d+\.\d+", version):
        return version
    path = os.path.realpath(shutil.which(compiler) or compiler)
    owner = run(["dpkg-query", "-S", path]).split(":")[0]
    package_version = run(["dpkg-query", "-W", "-f=${Version}", owner])
    match = re.match(r"(?:\d+:)?(\d+\.\d+\.\d+)", package_version)
    if not match:
        fail(f"{compiler} says version {version}, its package {owner} {package_version}: neither is a GCC release")
    return match.group(1)


def list_header(path, field):
    """A list's '# Version:' or '# Date:' header, or 'unknown' (as the program shows it)."""
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            if not line.startswith("#"):
                break
            match = re.match(rf"#\s*{field}:\s*(.+?)\s*$", line)
            if match:
                return match.group(1)
    return "unknown"


def component(kind, name, version, licence, description, **extra):
    entry = {"type": kind, "bom-ref": f"{name}@{version}", "name": name, "version": version,
             "description": description, "licenses": [licence]}
    entry.update(extra)
    return entry


def main(argv):
    parser = argparse.ArgumentParser(description="Writes a package's CycloneDX bill of materials.")
    for option in ("package", "name", "version", "build", "vendor", "licence", "compiler",
                   "nlohmann-include", "pci-ids", "usb-ids", "epoch-file", "out"):
        parser.add_argument(f"--{option}", required=True)
    parser.add_argument("--platform", required=True, choices=sorted(C_RUNTIMES))
    args = parser.parse_args(argv)

    with open(args.epoch_file, encoding="ascii") as f:
        epoch = f.read().strip()
    if not epoch.isdigit():
        fail(f"{args.epoch_file}: '{epoch}' is not a count of seconds")
    timestamp = datetime.datetime.fromtimestamp(int(epoch), datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")

    c_library = macros(args.compiler, "cstdlib")
    compiler_version = gcc_version(args.compiler)
    nlohmann = macros(args.compiler, "nlohmann/json.hpp", ["-I", args.nlohmann_include])
    nlohmann_version = macro_version(
        nlohmann, ("NLOHMANN_JSON_VERSION_MAJOR", "NLOHMANN_JSON_VERSION_MINOR", "NLOHMANN_JSON_VERSION_PATCH"),
        "nlohmann/json.hpp")

    components = [component("library", "nlohmann-json", nlohmann_version, NLOHMANN_LICENCE,
                            "JSON for Modern C++, header-only, compiled in (saved documents read back)",
                            purl=f"pkg:github/nlohmann/json@v{nlohmann_version}")]
    for name in GCC_RUNTIMES:
        components.append(component("library", name, compiler_version, GCC_RUNTIME_LICENCE,
                                    f"GCC's {name}, linked statically", group="gcc"))
    for runtime in C_RUNTIMES[args.platform]:
        version = macro_version(c_library, runtime["version_macro"], f"the C library of {args.compiler}")
        components.append(component("library", runtime["name"], version, runtime["licence"], runtime["description"]))
    for (name, description), path in zip(ID_LISTS, (args.pci_ids, args.usb_ids)):
        components.append(component("data", name, list_header(path, "Version"), ID_LIST_LICENCE, description,
                                    properties=[{"name": "date", "value": list_header(path, "Date")}]))

    program_ref = f"{args.name}@{args.version}"
    bom = {
        "bomFormat": "CycloneDX",
        "specVersion": "1.5",
        "serialNumber": f"urn:uuid:{uuid.uuid5(uuid.NAMESPACE_URL, 'halvane-bom:' + args.package)}",
        "version": 1,
        "metadata": {
            "timestamp": timestamp,
            "component": {
                "type": "application", "bom-ref": program_ref, "name": args.name, "version": args.version,
                "supplier": {"name": args.vendor}, "licenses": [{"license": {"id": args.licence}}],
                "properties": [{"name": "package", "value": args.package},
                               {"name": "build", "value": args.build},
                               {"name": "compiler", "value": f"gcc {compiler_version}"}],
            },
        },
        "components": components,
        "dependencies": [{"ref": program_ref, "dependsOn": [c["bom-ref"] for c in components]}],
    }
    temporary = args.out + ".tmp"
    with open(temporary, "w", encoding="utf-8") as f:
        json.dump(bom, f, indent=2, ensure_ascii=False)
        f.write("\n")
    os.replace(temporary, args.out)


if __name__ == "__main__":
    main(sys.argv[1:])
