#!/usr/bin/env python3
"""wine_registry.py against registry files in the form Wine writes them."""
import contextlib
import io
import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import wine_registry  # noqa: E402

SYSTEM_REG = r'''WINE REGISTRY Version 2
;; All keys relative to \\Machine

#arch=win32

[Software\\Halvane\\Empty] 1765000000
#time=1dc6c1a2b3c4d5e

[Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{11111111-2222-3333-4444-555555555555}] 1765000001
#time=1dc6c1a2b3c4d5f
"DisplayName"="Halvane (32-bit)"
"DisplayVersion"="24.4.7"
"InstallLocation"="C:\\Program Files\\Halvane\\"
"Publisher"="Halvane"

[Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{11111111-2222-3333-4444-555555555555}\\Extra] 1765000001
"DisplayName"="Halvane extra"

[Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{AAAAAAAA-2222-3333-4444-555555555555}] 1765000002
"DisplayName"="Wine Gecko"

[Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{BBBBBBBB-2222-3333-4444-555555555555}] 1765000003
"DisplayName"="Halvane (in the 32-bit view)"

[Software\\ORVEL\\Halvane] 1765000008
"MetricsFile"="C:\\metrics\\halvane.prom"
"MetricsTask"="1"

[Software\\ORVEL\\Halvane\\Below] 1765000009
"Other"="no"

[Software\\Wine\\Binary] 1765000004
"Data"=hex:01,02,03,\
  04,05,\
  06
"Path"=str(2):"%SystemRoot%\\system32"

[System\\CurrentControlSet\\Control\\Halvane] 1765000005
"Outside"="not under Software"
'''

USER_REG = r'''WINE REGISTRY Version 2
;; All keys relative to \\User\\S-1-5-21-0-0-0-1000

[Software\\Wine\\DllOverrides] 1765000006
#time=1dc6c1a2b3c4d60
"winemenubuilder.exe"=""

[Control Panel\\Desktop] 1765000007
"Wallpaper"=""
'''


class WineRegistry(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.prefix = self.dir.name
        for name, text in (("system.reg", SYSTEM_REG), ("user.reg", USER_REG)):
            with open(os.path.join(self.prefix, name), "w") as f:
                f.write(text)

    def tearDown(self):
        self.dir.cleanup()

    def snapshot(self):
        out = os.path.join(self.prefix, "snap")
        wine_registry.snapshot(self.prefix, out)
        snap = {}
        for hive in ("hklm", "hkcu"):
            with open(f"{out}.{hive}.reg") as f:
                snap[hive] = f.read()
        return snap

    def test_snapshot_keeps_software_keys_as_blocks_without_times(self):
        snap = self.snapshot()
        cases = [  # (hive, a block that must be there whole)
            ("hklm", "[HKEY_LOCAL_MACHINE\\Software\\Halvane\\Empty]\n\n"),
            ("hklm", "[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
                     "{11111111-2222-3333-4444-555555555555}]\n\"DisplayName\"=\"Halvane (32-bit)\"\n"),
            ("hklm", "\"InstallLocation\"=\"C:\\\\Program Files\\\\Halvane\\\\\"\n"),
            ("hklm", "[HKEY_LOCAL_MACHINE\\Software\\Wine\\Binary]\n\"Data\"=hex:01,02,03,04,05,06\n"
                     "\"Path\"=str(2):\"%SystemRoot%\\\\system32\"\n"),
            ("hkcu", "[HKEY_CURRENT_USER\\Software\\Wine\\DllOverrides]\n\"winemenubuilder.exe\"=\"\"\n"),
        ]
        for hive, block in cases:
            with self.subTest(block=block):
                self.assertIn(block, snap[hive])
        for hive, absent in [("hklm", "#time="), ("hklm", "1765000"), ("hklm", "System\\CurrentControlSet"),
                             ("hklm", "not under Software"), ("hkcu", "Control Panel"), ("hklm", "#arch")]:
            with self.subTest(absent=absent):
                self.assertNotIn(absent, snap[hive])

    def test_a_changed_value_or_time_shows_only_when_content_changes(self):
        before = self.snapshot()
        cases = [  # (change to system.reg, whether the snapshot differs)
            (("1765000004", "1799999999"), False),
            (("#time=1dc6c1a2b3c4d5f", "#time=1dc70000000000"), False),
            (("\"24.4.7\"", "\"24.4.8\""), True),
            (("  06\n", "  07\n"), True),
            (("[Software\\\\Halvane\\\\Empty]", "[Software\\\\Halvane\\\\Other]"), True),
        ]
        for (old, new), differs in cases:
            with self.subTest(change=old):
                self.assertIn(old, SYSTEM_REG)
                with open(os.path.join(self.prefix, "system.reg"), "w") as f:
                    f.write(SYSTEM_REG.replace(old, new))
                self.assertEqual(self.snapshot() != before, differs)

    def test_uninstall_lists_only_direct_entries_named_halvane(self):
        out = io.StringIO()
        with contextlib.redirect_stdout(out):
            wine_registry.uninstall(self.prefix)
        self.assertEqual(out.getvalue(), "{11111111-2222-3333-4444-555555555555}|Halvane (32-bit)|24.4.7|Halvane|"
                                         "C:\\Program Files\\Halvane\\\n")

    def test_values_of_one_key_only(self):
        cases = [  # (key, printed)
            ("Software\\ORVEL\\Halvane", "MetricsFile=C:\\metrics\\halvane.prom\nMetricsTask=1\n"),
            ("SOFTWARE\\orvel\\halvane", "MetricsFile=C:\\metrics\\halvane.prom\nMetricsTask=1\n"),
            ("Software\\ORVEL", ""),
            ("Software\\Wine\\Binary", ""),  # no string values
        ]
        for key, printed in cases:
            with self.subTest(key=key):
                out = io.StringIO()
                with contextlib.redirect_stdout(out):
                    wine_registry.values(self.prefix, key)
                self.assertEqual(out.getvalue(), printed)

    def test_command_line(self):
        script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "wine_registry.py")
        for args, status in [(["uninstall", self.prefix], 0), (["snapshot", self.prefix], 1), (["export"], 1),
                             (["uninstall", os.path.join(self.prefix, "missing")], 1)]:
            with self.subTest(args=args):
                run = subprocess.run([sys.executable, script] + args, capture_output=True, text=True)
                self.assertEqual(run.returncode, status, run.stderr)
                self.assertNotIn("Traceback", run.stderr)


if __name__ == "__main__":
    unittest.main()
