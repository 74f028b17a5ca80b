#!/usr/bin/python3
"""bom_check.py refuses a bill of materials that is wrong in any one way:

  bom_check_test.py RELEASE_DIR SOURCE_DIR

takes each package's bill of materials as the build wrote it, which must
pass, then each of the changes below made to a copy of it, which must not.
"""
import copy
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bom_check  # noqa: E402


def component(bom, name):
    return next(c for c in bom["components"] if c["name"] == name)


def set_property(entry, name, value):
    next(p for p in entry["properties"] if p["name"] == name)["value"] = value


# (what is wrong, the change, a word the complaint must hold)
BREAKAGES = [
    ("an older nlohmann-json", lambda b: component(b, "nlohmann-json").update(version="3.10.5"), "nlohmann-json"),
    ("another compiler's libstdc++", lambda b: component(b, "libstdc++").update(version="11.3.0"), "libstdc++"),
    ("a C library version made up", lambda b: next(c for c in b["components"] if c["name"] in ("glibc", "mingw-w64-crt")).update(version="1.0"), "1.0"),
    ("an older PCI list", lambda b: component(b, "pci.ids").update(version="2020.01.01"), "pci.ids"),
    ("the USB list's date", lambda b: set_property(component(b, "usb.ids"), "date", "2020-01-01 20:34:03"), "usb.ids"),
    ("the release", lambda b: b["metadata"]["component"].update(version="23.10"), "23.10"),
    ("another package", lambda b: set_property(b["metadata"]["component"], "package", "other.zip"), "other.zip"),
    ("the build number", lambda b: set_property(b["metadata"]["component"], "build", "1"), "build"),
    ("the ID list gone", lambda b: b["components"].remove(component(b, "usb.ids")), "no component usb.ids"),
    ("a licence that is not an SPDX id", lambda b: component(b, "nlohmann-json").update(licenses=[{"license": {"id": "MIT-ish"}}]), "schema"),
    ("a component type CycloneDX lacks", lambda b: component(b, "pci.ids").update(type="table"), "schema"),
    ("a component not linked in", lambda b: b["components"].append(dict(component(b, "libgcc"), name="zlib", **{"bom-ref": "zlib@1"})), "zlib"),
    ("the dependencies cut short", lambda b: b["dependencies"][0]["dependsOn"].pop(), "dependencies"),
]


class BomCheckTest(unittest.TestCase):
    release = source = None

    @classmethod
    def setUpClass(cls):
        cls.facts = bom_check.source_facts(cls.source)
        cls.check = bom_check.validator()
        cls.boms = {}
        for name in sorted(os.listdir(cls.release)):
            if name.endswith(bom_check.PACKAGE_SUFFIXES):
                with open(os.path.join(cls.release, name + ".cdx.json"), encoding="utf-8") as f:
                    cls.boms[name] = bom_check.json.load(f)
        assert cls.boms, f"no packages in {cls.release}"

    def problems(self, package, bom):
        return bom_check.problems(bom, package, self.facts, self.check,
                                  bom_check.expected_components(package, self.facts))

    def test_the_build_writes_them_right(self):
        for package, bom in self.boms.items():
            with self.subTest(package=package):
                self.assertEqual(self.problems(package, bom), [])

    def test_each_fault_is_refused(self):
        for package, bom in self.boms.items():
            for what, change, word in BREAKAGES:
                with self.subTest(package=package, fault=what):
                    broken = copy.deepcopy(bom)
                    change(broken)
                    found = self.problems(package, broken)
                    self.assertTrue(any(word in p for p in found), f"{what}: {found}")

    def test_the_schema_is_resolved_here(self):
        # The SPDX list is a reference into another schema file: a licence
        # id is checked only when that reference resolved locally.
        bom = copy.deepcopy(next(iter(self.boms.values())))
        bom["components"][0]["licenses"] = [{"license": {"id": "Apache-2.0"}}]
        self.assertEqual(list(self.check.iter_errors(bom)), [])
        bom["components"][0]["licenses"] = [{"license": {"id": "Apache-2"}}]
        self.assertNotEqual(list(self.check.iter_errors(bom)), [])


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit("usage: bom_check_test.py RELEASE_DIR SOURCE_DIR")
    BomCheckTest.release, BomCheckTest.source = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1] + sys.argv[3:])
