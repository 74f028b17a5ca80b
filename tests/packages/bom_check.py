#!/usr/bin/python3
"""Checks the bills of materials of a release folder:

  bom_check.py RELEASE_DIR SOURCE_DIR

every package (.zip, .msi, .deb) has PACKAGE.cdx.json beside it, each one
valid against the CycloneDX 1.5 JSON schema (tests/packages/cyclonedx, its
references to the SPDX and JSF schemas resolved there, never on the web),
and naming the versions this build used, learnt here from their own sources:
the release from CMakeLists.txt, nlohmann-json from its header's version
macros, the ID lists from their headers, the GCC runtimes from the
compiler that builds the package, the C library from its Debian package.
Runs with Debian's python3 and python3-jsonschema.
"""
import json
import os
import re
import subprocess
import sys

import jsonschema

HERE = os.path.dirname(os.path.abspath(__file__))
SCHEMA_DIR = os.path.join(HERE, "cyclonedx")
BOM_SCHEMA = "bom-1.5.SNAPSHOT.schema.json"
PACKAGE_SUFFIXES = (".zip", ".msi", ".deb")


def validator():
    """A validator of the 1.5 schema whose references resolve to the vendored files."""
    store = {}
    with open(os.path.join(SCHEMA_DIR, BOM_SCHEMA), encoding="utf-8") as f:
        bom_schema = json.load(f)
    base = bom_schema["$id"].rsplit("/", 1)[0]
    for name in os.listdir(SCHEMA_DIR):
        if name.endswith(".schema.json"):
            with open(os.path.join(SCHEMA_DIR, name), encoding="utf-8") as f:
                schema = json.load(f)
            # By the name the references use, and by the schema's own $id.
            store[f"{base}/{name}"] = schema
            store[schema["$id"]] = schema
    resolver = jsonschema.RefResolver(base_uri=bom_schema["$id"], referrer=bom_schema, store=store)

    def refuse_remote(uri):
        raise jsonschema.RefResolutionError(f"{uri} is not among the vendored schemas")
    resolver.resolve_remote = refuse_remote
    cls = jsonschema.validators.validator_for(bom_schema)
    cls.check_schema(bom_schema)
    return cls(bom_schema, resolver=resolver)


def run(command):
    return subprocess.run(command, capture_output=True, text=True, check=True).stdout.strip()


def upstream_version(package):
    """A Debian package's upstream version (2.36 of 2.36-9+deb12u4)."""
    version = run(["dpkg-query", "-W", "-f=${Version}", package])
    return re.sub(r"^\d+:", "", version).rsplit("-", 1)[0]


def source_facts(source_dir):
    with open(os.path.join(source_dir, "CMakeLists.txt"), encoding="utf-8") as f:
        top = f.read()
    release = re.search(r"^project\(Halvane VERSION ([0-9.]+)", top, re.M).group(1)
    build = re.search(r"^set\(HALVANE_BUILD_NUMBER (\d+)\)", top, re.M).group(1)
    nlohmann = {}
    for folder, _, files in os.walk("/usr/include/nlohmann"):
        for name in files:
            with open(os.path.join(folder, name), encoding="utf-8", errors="replace") as f:
                for part, number in re.findall(r"^\s*#\s*define NLOHMANN_JSON_VERSION_(MAJOR|MINOR|PATCH) (\d+)", f.read(), re.M):
                    nlohmann[part] = number
    lists = {}
    for name in ("pci.ids", "usb.ids"):
        header = {"Version": "unknown", "Date": "unknown"}
        with open(os.path.join(source_dir, "data", name), encoding="utf-8", errors="replace") as f:
            for line in f:
                if not line.startswith("#"):
                    break
                match = re.match(r"#\s*(Version|Date):\s*(.+?)\s*$", line)
                if match:
                    header[match.group(1)] = match.group(2)
        lists[name] = header
    return {"release": release, "build": build,
            "nlohmann": ".".join(nlohmann.get(p, "?") for p in ("MAJOR", "MINOR", "PATCH")), "lists": lists}


def toolchain(package):
    """How a package is built, from its name: the compiler, the Debian package
    whose version names its GCC release (None: ask the compiler), the C
    library's component and the Debian package of its headers."""
    match = re.match(r"Halvane(64|32)-", package)
    if match:
        gnu, debian = ("x86_64-w64-mingw32", "x86-64") if match.group(1) == "64" else ("i686-w64-mingw32", "i686")
        # Debian's mingw-w64 compilers say only "12-posix": their package says which release.
        return f"{gnu}-g++-posix", f"gcc-mingw-w64-{debian}-posix", "mingw-w64-crt", "mingw-w64-common"
    match = re.match(r"halvane-report_[^_]+_([a-z0-9]+)\.deb$", package)
    if match:
        arch = match.group(1)
        if arch == run(["dpkg", "--print-architecture"]):
            return "g++", None, "glibc", "libc6-dev"
        gnu_type = run(["dpkg-architecture", "-a", arch, "-qDEB_HOST_GNU_TYPE"])
        return f"{gnu_type}-g++", None, "glibc", f"libc6-dev-{arch}-cross"
    raise ValueError(f"{package}: not a package name this check knows")


def expected_components(package, facts, ask=run, debian_version=upstream_version):
    compiler, compiler_package, c_library, c_package = toolchain(package)
    if compiler_package:
        gcc = re.match(r"\d+\.\d+\.\d+", debian_version(compiler_package)).group(0)
    else:
        gcc = ask([compiler, "-dumpfullversion"])
    expected = {"nlohmann-json": facts["nlohmann"], "libstdc++": gcc, "libgcc": gcc,
                c_library: debian_version(c_package),
                "pci.ids": facts["lists"]["pci.ids"]["Version"], "usb.ids": facts["lists"]["usb.ids"]["Version"]}
    if c_library == "mingw-w64-crt":
        expected["winpthreads"] = expected[c_library]
    return expected


def problems(bom, package, facts, check, expected):
    """What is wrong with one bill of materials; empty when nothing is."""
    found = [f"schema: {'/'.join(map(str, e.absolute_path))}: {e.message}" for e in check.iter_errors(bom)]
    if found:
        return found
    program = bom["metadata"]["component"]
    properties = {p["name"]: p["value"] for p in program.get("properties", [])}
    if program["version"] != facts["release"]:
        found.append(f"the program's version is {program['version']}, the release {facts['release']}")
    if properties.get("package") != package:
        found.append(f"it names the package {properties.get('package')}, not {package}")
    if properties.get("build") != facts["build"]:
        found.append(f"build {properties.get('build')}, not {facts['build']}")
    components = {c["name"]: c for c in bom.get("components", [])}
    for name, version in expected.items():
        if name not in components:
            found.append(f"no component {name}")
        elif components[name].get("version") != version:
            found.append(f"{name} {components[name].get('version')}, but the build used {version}")
        elif not components[name].get("licenses"):
            found.append(f"{name} has no licence")
    for name in ("pci.ids", "usb.ids"):
        date = {p["name"]: p["value"] for p in components.get(name, {}).get("properties", [])}.get("date")
        if name in components and date != facts["lists"][name]["Date"]:
            found.append(f"{name} dated {date}, its header {facts['lists'][name]['Date']}")
    extra = set(components) - set(expected)
    if extra:
        found.append(f"components this build does not link in: {', '.join(sorted(extra))}")
    depends = {d["ref"]: set(d.get("dependsOn", [])) for d in bom.get("dependencies", [])}
    if depends.get(program["bom-ref"]) != {c["bom-ref"] for c in components.values()}:
        found.append("the program's dependencies are not its components")
    return found


def main(args):
    if len(args) != 2:
        sys.exit("usage: bom_check.py RELEASE_DIR SOURCE_DIR")
    release, source_dir = args
    facts = source_facts(source_dir)
    check = validator()
    failures = 0
    packages = sorted(n for n in os.listdir(release) if n.endswith(PACKAGE_SUFFIXES))
    if not packages:
        print(f"FAIL: no packages in {release}")
        failures += 1
    for package in packages:
        path = os.path.join(release, package + ".cdx.json")
        try:
            with open(path, encoding="utf-8") as f:
                bom = json.load(f)
            found = problems(bom, package, facts, check, expected_components(package, facts))
        except (OSError, ValueError, KeyError, subprocess.CalledProcessError) as error:
            found = [str(error)]
        if found:
            failures += 1
            print(f"FAIL: {os.path.basename(path)}: " + "; ".join(found))
        else:
            names = ", ".join(f"{c['name']} {c['version']}" for c in bom["components"])
            print(f"ok: {os.path.basename(path)} is CycloneDX 1.5 and names {names}")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main(sys.argv[1:])
