#!/usr/bin/env bash
# The MSI as an administrator deploys it, under Wine in a prefix of its own:
#   msi_test.sh [--make-newer] PACKAGES_DIR BUILD_DIR
# PACKAGES_DIR holds the HalvaneBITS-VERSION.msi and .zip that
# scripts/package.sh made. BUILD_DIR is the Windows build they came from
# (build/windows-x64): its msi-defines.txt, the device-service stand-in and
# the prefix BUILD_DIR/wineprefix-msi. The 64-bit Wine unless HALVANE_WINE
# names another (cmake/wine-run.sh): the 32-bit package runs the same case in
# the emulated x86 machine (msi_install).
#
# An install with METRICS_TASK=1 that fails after the task was registered
# (a copy of the package with one more action, which fails) leaves no task
# and nothing else. msiexec /i ... METRICS_TASK=1 METRICS_FILE=... /qn /l*v
# exits 0; every file of the zip's folder is in
# Program Files\Halvane byte for byte, the Start menu shortcut points at the
# program, the uninstall entry names the product, its publisher and version,
# and its icon is kept; the task "Halvane metrics" is in Wine's task store
# with the package's description and settings, the definition it came from
# runs as SYSTEM with the highest privileges every hour, the command line
# the package gave schtasks names the installed program and the file (Wine's
# schtasks keeps no action: its process trace shows it), and the request is
# remembered in the registry; the installed program writes its JSON
# document (with the stand-in placed beside it for the run); a package of a
# higher version, given no property, replaces it, one entry remains and the
# task is registered again for the new program and the remembered file, as
# it is by a repair (REINSTALL=ALL); the older package is then refused; msiexec /x exits 0, removes the task and
# leaves the prefix's files and registry as they were
# before the install, apart from Windows Installer's own empty folders and
# keys and what Wine adds by itself (its session's settings, the host's
# printers). Last, an install without METRICS_TASK registers no task and
# remembers nothing, and its removal runs no schtasks (a task made by hand
# under the same name stays).
#
# The package of a higher version is made with wixl, the failing one with
# msibuild. --make-newer makes only them, as NAME-newer.msi with its version
# and code in NAME-newer.txt and NAME-fails.msi, into PACKAGES_DIR: on the
# host, for the emulated machine, which has neither tool (nor the source
# tree's packaging folder). Without them in PACKAGES_DIR the case makes its
# own in the build folder.
set -uo pipefail
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
usage="usage: msi_test.sh [--make-newer] PACKAGES_DIR BUILD_DIR"
make_newer=no
[ "${1:-}" = --make-newer ] && { make_newer=yes; shift; }
packages=$(cd "${1:?$usage}" && pwd) || exit 1
build=$(cd "${2:?$usage}" && pwd) || exit 1
defines=$build/packaging/msi-defines.txt
define() { sed -n "s/^$1=//p" "$defines"; }
bits=$(define Bits)
msi=$(ls "$packages"/Halvane"$bits"-*.msi 2>/dev/null | grep -v -- '-\(newer\|fails\)\.msi$' | head -1)
name=$(basename "${msi:-Halvane$bits-VERSION.msi}" .msi)
prefix=$build/wineprefix-msi
work=$build/msi-test
failures=0
# Each line says when it came: the emulated machine's runs are timed by it.
fail() { echo "FAIL: $* [${SECONDS} s]"; failures=$((failures + 1)); }
pass() { echo "ok: $* [${SECONDS} s]"; }
finish() {
    if [ "$failures" -gt 0 ]; then echo "MSI checks ($bits-bit): $failures failed in ${SECONDS} s"; exit 1; fi
    echo "MSI checks ($bits-bit): all passed in ${SECONDS} s"; exit 0
}
[ -f "$msi" ] || { echo "SKIP: no Halvane$bits MSI in $packages (scripts/package.sh makes it)"; exit 77; }
unpack() { python3 -m zipfile -e "$1" "$2"; }  # (the emulated machine has no unzip)

# A package of a higher version: the zip's folder with a README that says
# so, the build number one higher, a new ProductCode; the UpgradeCode stays.
# Made as package.sh makes the real one: in the build folder, with relative
# paths.
newer_msi=$packages/$name-newer.msi
[ "$make_newer" = yes ] || [ -f "$newer_msi" ] || newer_msi=$build/msi-newer-package/$name-newer.msi
failing_msi=${newer_msi%-newer.msi}-fails.msi
make_newer_package() {
    local folder=$build/msi-newer version code arch=x86 wixl_defines=() line
    mkdir -p "$(dirname "$newer_msi")"
    rm -rf "$folder" && mkdir -p "$folder" && unpack "$packages/$name.zip" "$folder" || return 1
    folder=$(echo "$folder"/Halvane*)
    printf 'Upgraded by msi_test.sh.\r\n' >>"$folder/README.txt"
    version=$(define Version | awk -F. '{print $1 "." $2 "." $3 + 1}')
    code=$(python3 -c 'import uuid; print(str(uuid.uuid4()).upper())')
    while IFS= read -r line; do
        case $line in Version=*|ProductCode=*) ;; *) wixl_defines+=(-D "$line") ;; esac
    done <"$defines"
    [ "$bits" = 64 ] && arch=x64
    (cd "$build" && wixl -a "$arch" "${wixl_defines[@]}" -D "Version=$version" -D "ProductCode=$code" \
        -D "SourceDir=${folder#"$build"/}" -o "$newer_msi" "$source_dir/packaging/windows/halvane.wxs") \
        2>"$build/msi-newer.log" || { cat "$build/msi-newer.log"; return 1; }
    bash "$source_dir/packaging/windows/msi_post.sh" "$newer_msi" || return 1
    printf 'Version=%s\nProductCode=%s\n' "$version" "$code" >"${newer_msi%.msi}.txt"
    rm -rf "$build/msi-newer"
    # The package itself with a second create after the first (no /F: the
    # task is there, so schtasks fails), which fails the install once the
    # task is registered.
    cp "$packages/$name.msi" "$failing_msi" &&
        msibuild "$failing_msi" \
            -q "INSERT INTO \`CustomAction\` (\`Action\`, \`Type\`, \`Source\`, \`Target\`) VALUES ('MetricsTaskFails', $((50 + 1024 + 2048)), 'SCHTASKS', '/Create /TN \"Halvane metrics\" /XML \"[#MetricsTask]\"')" \
            -q "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Condition\`, \`Sequence\`) VALUES ('MetricsTaskFails', 'METRICS_TASK=\"1\"', 6560)"
}
if [ "$make_newer" = yes ]; then
    make_newer_package || { echo "msi_test: cannot make the newer package"; exit 1; }
    echo "msi_test: made $newer_msi"; exit 0
fi
if [ "$newer_msi" != "$packages/$name-newer.msi" ]; then
    make_newer_package || { fail "cannot make the newer package"; finish; }
fi
newer() { sed -n "s/^$1=//p" "${newer_msi%.msi}.txt"; }
[ -f "$failing_msi" ] || { fail "no $failing_msi"; finish; }

rm -rf "$work"
mkdir -p "$work"
cd "$work"
# No menu entries in this machine's own desktop for the prefix's shortcuts.
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree,mshtml="
# Never waiting for an answer: a question (such as reg's "overwrite?") reads no.
wine() { "$source_dir/cmake/wine-run.sh" "$prefix" "$@" </dev/null; }
windows_path() { echo "Z:$1" | tr / '\\'; }
unix_path() {  # a C:\ path of the prefix
    local path=${1//\\//}
    echo "$prefix/drive_c${path#C:}"
}

# A prefix without Halvane: one an interrupted run left it in is made again.
task_store="$prefix/drive_c/windows/system32/tasks/Halvane metrics"
if grep -qs 'Halvane' "$prefix/system.reg" "$prefix/user.reg" || ls -d "$prefix/drive_c"/Program*/Halvane >/dev/null 2>&1 ||
        [ -e "$task_store" ]; then
    rm -rf "$prefix"
fi
wine cmd.exe /c exit 0 >/dev/null 2>&1

# The prefix's registry is read from its files once its server has ended,
# which writes them (tests/packages/wine_registry.py): a Wine process to
# export it costs minutes under emulation.
wineserver=$(dirname "${HALVANE_WINE:-/usr/lib/wine/wine64}")/wineserver
registry() {  # wine_registry.py's ARGS, after the prefix's server has ended
    WINEPREFIX=$prefix "$wineserver" -w
    python3 "$source_dir/tests/packages/wine_registry.py" "$@"
}
snapshot() {  # NAME: the prefix's files and the machine's and user's registry
    (cd "$prefix/drive_c" && find . | LC_ALL=C sort) >"$1.files"
    registry snapshot "$prefix" "$work/$1"
}
property() {  # LOG NAME: a property's value as the verbose log gives it
    tr -d '\0\r' <"$1" | sed -n "s/^Property(S): $2 = //p" | tail -1
}
msiexec() {  # LOG ARGS...: msiexec with a verbose log and Wine's trace of the processes it starts; $status
    local log=$1; shift
    status=0
    WINEDEBUG=-all,trace+process wine msiexec "$@" /qn /l*v "$(windows_path "$work/$log")" >"$log.out" 2>&1 || status=$?
}
# The schtasks command lines an msiexec run started, one a line as the
# program got it (its process trace in LOG.out), "/Create ..." and the like.
schtasks_runs() {  # LOG
    python3 - "$1.out" <<'PY'
import re, sys
text = open(sys.argv[1], encoding="utf-8", errors="replace").read()
for line in re.findall(r'CreateProcessInternalW app .* cmdline L"(.*)"$', text, re.M):
    line = re.sub(r"\\(.)", r"\1", line)  # undoing Wine's escapes (a backslash before \\ and ")
    program, _, args = line.partition(" ")
    if program.lower().endswith("\\schtasks.exe"): print(args)
PY
}
# The remembered request: NAME=VALUE lines of the package's registry key.
remembered() { registry values "$prefix" 'Software\ORVEL\Halvane'; }
# The task Wine's schtasks registered, as its task store holds it.
task_field() {  # ELEMENT: its text in the stored definition
    python3 - "$task_store" "$1" <<'PY'
import sys, xml.etree.ElementTree as ET
ns = "{http://schemas.microsoft.com/windows/2004/02/mit/task}"
for e in ET.parse(sys.argv[1]).getroot().iter(ns + sys.argv[2]): print(e.text or "")
PY
}
# The uninstall entries whose name starts with Halvane:
# PRODUCTCODE|NAME|VERSION|PUBLISHER|INSTALL LOCATION.
uninstall_entries() { registry uninstall "$prefix"; }

snapshot before
product_code={$(define ProductCode)}
metrics_file='C:\metrics\halvane.prom'

# An install that fails after the task was registered: the rollback
# deletes it again, and the install leaves nothing. (Windows says 1603;
# Wine's msiexec 1627 when a custom action failed: low 8 bits 67 and 91.)
msiexec failed.log /i "$(windows_path "$failing_msi")" METRICS_TASK=1
if { [ "$status" -eq $((1603 % 256)) ] || [ "$status" -eq $((1627 % 256)) ]; } && schtasks_runs failed.log | grep -c '^/Create ' >/dev/null &&
        [ ! -e "$task_store" ] && [ -z "$(remembered)" ] && [ -z "$(uninstall_entries)" ] &&
        ! ls -d "$prefix/drive_c"/Program*/Halvane >/dev/null 2>&1; then
    pass "an install that fails after registering the task (exit $status) leaves no task, value, files or entry"
else
    fail "the failed install: status $status, schtasks '$(schtasks_runs failed.log | paste -sd'|')'," \
         "task store: $(ls "$task_store" 2>&1), values: '$(remembered)', entries: '$(uninstall_entries)'"
fi
msi_version=$(define Version)
expected_entry="$product_code|Halvane ($bits-bit)|$msi_version|$(define Manufacturer)"'|C:\Program Files\Halvane\'

# The install, with the metrics task and a file of the administrator's.
msiexec install.log /i "$(windows_path "$msi")" METRICS_TASK=1 "METRICS_FILE=$metrics_file"
[ "$status" -eq 0 ] && pass "msiexec /i $(basename "$msi") METRICS_TASK=1 /qn exits 0" || fail "msiexec /i exits $status: $(tail -5 install.log.out)"
installdir=$(property install.log INSTALLDIR)
[ "$installdir" = 'C:\Program Files\Halvane\' ] || fail "installed into '$installdir'"
installed=$(unix_path "$installdir")
mkdir zip
unpack "$packages/$name.zip" zip
folder=$(echo "$work"/zip/Halvane*)
expected_files="Halvane$bits.exe LICENSE-pci.ids.txt LICENSE-usb.ids.txt LICENSE.txt README.txt Sennet$bits.dll halvane-metrics-task.xml lang/1031.dll lang/1033.dll"
got_files=$(cd "$installed" 2>/dev/null && find . -type f | sed 's|^\./||' | LC_ALL=C sort | paste -sd' ')
if [ "$got_files" = "$expected_files" ]; then
    for file in $expected_files; do cmp -s "$installed/$file" "$folder/$file" || fail "installed $file differs from the zip's"; done
    pass "$installdir holds the program, Sennet, lang\\, README, LICENSE, the notices and the task's definition as the zip does"
else
    fail "$installdir holds: $got_files"
fi

menu=$(unix_path "$(property install.log ProgramMenuFolder)")
if python3 - "$menu/Halvane.lnk" "$installdir" "Halvane$bits.exe" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
target = sys.argv[2] + sys.argv[3]
# The target's path, in the link's 8-bit or UTF-16 form.
assert data.startswith(b"\x4c\x00\x00\x00"), "not a shell link"
assert target.encode("ascii") in data or target.encode("utf-16-le") in data, f"{target} not in the link"
PY
then pass "the Start menu shortcut Halvane points at $installdir""Halvane$bits.exe"; else fail "no Start menu shortcut to the program in $menu"; fi

entries=$(uninstall_entries)
[ "$entries" = "$expected_entry" ] && pass "one uninstall entry: $entries" || fail "uninstall entries: '$entries', expected '$expected_entry'"
snapshot installed
icon=$(sed -n "s/^\"ProductIcon\"=\"\(.*$product_code.*\)\"$/\1/p" installed.hklm.reg | sed 's/\\\\/\\/g')
[ -n "$icon" ] && [ -s "$(unix_path "$icon")" ] && pass "the entry's icon is kept at $icon" || fail "no product icon: '$icon'"

# The task: what Wine's schtasks keeps of it (the description and settings;
# no trigger, principal or action), the definition it was given, and the
# command lines the package ran.
program="${installdir}Halvane$bits.exe"
expected_runs='/Create /TN "Halvane metrics" /XML "'"${installdir}"'halvane-metrics-task.xml" /F
/Change /TN "Halvane metrics" /TR "\"'"$program"'\" /prometheus \"'"$metrics_file"'\""'
check_task() {  # LOG WHEN [RUN]: the task registered by that run (after RUN)
    local runs expected=$expected_runs
    runs=$(schtasks_runs "$1")
    [ -z "${3:-}" ] || expected="$3
$expected_runs"
    [ "$runs" = "$expected" ] && pass "$2: schtasks ran /Create /XML and /Change /TR \"$program\" /prometheus \"$metrics_file\"" ||
        fail "$2: schtasks ran: '$runs', expected '$expected'"
    if [ -f "$task_store" ] && task_field Description | grep -cF "$(define Description)" >/dev/null &&
            [ "$(task_field MultipleInstancesPolicy)|$(task_field StartWhenAvailable)|$(task_field ExecutionTimeLimit)" = "IgnoreNew|true|PT10M" ]; then
        pass "$2: the task store holds \"Halvane metrics\" with the package's description, IgnoreNew, StartWhenAvailable, PT10M"
    else
        fail "$2: the task store: $(ls "$task_store" 2>&1) $(task_field Description 2>/dev/null)|$(task_field MultipleInstancesPolicy 2>/dev/null)"
    fi
    [ "$(remembered)" = "MetricsFile=$metrics_file
MetricsTask=1" ] && pass "$2: the request is remembered" || fail "$2: remembered: '$(remembered)'"
}
check_task install.log "the install"
if python3 - "$installed/halvane-metrics-task.xml" <<'PY'
import sys, xml.etree.ElementTree as ET
data = open(sys.argv[1], "rb").read()
assert data.startswith(b"\xff\xfe"), "not UTF-16LE with its byte order mark"
ns = {"t": "http://schemas.microsoft.com/windows/2004/02/mit/task"}
task = ET.fromstring(data.decode("utf-16"))
def text(path): return [e.text for e in task.findall(path, ns)]
for path, expected in [("t:Principals/t:Principal/t:UserId", ["S-1-5-18"]),
                       ("t:Principals/t:Principal/t:RunLevel", ["HighestAvailable"]),
                       ("t:Triggers/t:TimeTrigger/t:Repetition/t:Interval", ["PT1H"]),
                       ("t:Settings/t:MultipleInstancesPolicy", ["IgnoreNew"]),
                       ("t:Settings/t:StartWhenAvailable", ["true"]),
                       ("t:Settings/t:ExecutionTimeLimit", ["PT10M"])]:
    assert text(path) == expected, f"{path}: {text(path)}"
PY
then pass "the task's definition: S-1-5-18, HighestAvailable, every hour (PT1H)"; else fail "the installed task definition"; fi

# The installed program, started with options as a scheduled task would,
# with the stand-in for the device service beside it for this run only.
cp "$build/tests/e2e/tools/setupapi.dll" "$installed/"
cp "$source_dir/tests/e2e/fixtures/both.devices" devices.txt
status=0
HALVANE_TEST_DEVICES=$(windows_path "$work/devices.txt") WINEDLLOVERRIDES="setupapi=n;$WINEDLLOVERRIDES" \
    wine "${installdir}Halvane$bits.exe" /json "$(windows_path "$work/installed.json")" >run.out 2>&1 || status=$?
rm -f "$installed/setupapi.dll"
if [ "$status" -eq 0 ] && python3 -c '
import json, sys
doc = json.load(open("installed.json"))
ids = sorted((d["vendorHex"], d["deviceHex"]) for d in doc["devices"])
assert ("8086", "1237") in ids and ("046d", "c52b") in ids, ids' 2>run.err; then
    pass "the installed program writes its JSON document"
else
    fail "the installed program: status $status, $(cat run.out run.err 2>/dev/null | tail -5)"
fi

# The package of a higher version (made above): the same folder with a
# README that says so, the build number one higher, a new ProductCode.
newer_version=$(newer Version)
newer_code=$(newer ProductCode)
msiexec upgrade.log /i "$(windows_path "$newer_msi")"
[ "$status" -eq 0 ] && pass "the $newer_version package installs over $msi_version" || fail "the upgrade exits $status"
entries=$(uninstall_entries)
[ "$entries" = "{$newer_code}|Halvane ($bits-bit)|$newer_version|$(define Manufacturer)"'|C:\Program Files\Halvane\' ] &&
    pass "one uninstall entry remains, the newer one" || fail "after the upgrade: '$entries'"
grep -q 'Upgraded by msi_test.sh' "$installed/README.txt" || fail "the upgrade did not replace README.txt"
# Given no property, the upgrade registers the task again from what the
# registry remembers, once the old package's removal deleted it.
check_task upgrade.log "the upgrade without METRICS_TASK" '/Delete /TN "Halvane metrics" /F'
# A repair, given no property either: the reinstall of every feature that
# msiexec /fa stands for (Wine's msiexec refuses /f with exit code 1).
msiexec repair.log /i "{$newer_code}" REINSTALL=ALL REINSTALLMODE=vomus
[ "$status" -eq 0 ] || fail "the repair exits $status"
check_task repair.log "the repair"
cmp -s "$installed/Halvane$bits.exe" "$folder/Halvane$bits.exe" || fail "the program is missing after the upgrade"
[ ! -e "$installed/setupapi.dll" ] || fail "the stand-in was left in the program's folder"

# The older package over the newer: refused by its launch condition with
# Windows Installer's 1603 (of which a Unix exit status keeps the low 8 bits,
# 67), the newer one stays.
msiexec downgrade.log /i "$(windows_path "$msi")"
[ "$status" -eq $((1603 % 256)) ] && pass "the older package is refused over the newer (1603)" ||
    fail "the downgrade exits $status"
tr -d '\0\r' <downgrade.log | grep -c '^Action ended .*: LaunchConditions\. Return value 0\.$' >/dev/null ||
    fail "the downgrade was not stopped by its launch condition"
[ "$(uninstall_entries)" = "$entries" ] || fail "the refused downgrade changed the entries: $(uninstall_entries)"

# The uninstall, by the package an administrator has at hand.
msiexec remove.log /x "$(windows_path "$newer_msi")"
[ "$status" -eq 0 ] && pass "msiexec /x exits 0" || fail "msiexec /x exits $status: $(tail -5 remove.log.out)"
[ -z "$(uninstall_entries)" ] || fail "entries left: $(uninstall_entries)"
snapshot after
if python3 - "$product_code" "{$newer_code}" "$(define UpgradeCode)" <<'PY'
import re, sys
codes = sys.argv[1:]
def packed(code):  # Windows Installer's packed GUID, as its keys name it
    h = code.strip("{}").replace("-", "").upper()
    rev = lambda s: s[::-1]
    pairs = lambda s: "".join(s[i + 1] + s[i] for i in range(0, len(s), 2))
    return rev(h[0:8]) + rev(h[8:12]) + rev(h[12:16]) + pairs(h[16:])
marks = [c.strip("{}").upper() for c in codes] + [packed(c) for c in codes] + ["HALVANE"]
problems = []
# Wine adds the host's printers to a prefix whenever it starts it, and CUPS
# printers come and go with other tests on the machine: their files and
# keys are no part of the install.
printers = re.compile(r"^\./windows/system32/spool/|\\Print\\Printers|\\Windows NT\\CurrentVersion\\"
                      r"(Devices|PrinterPorts|Windows)\]$")
before = [f for f in open("before.files").read().split("\n") if not printers.search(f)]
after = [f for f in open("after.files").read().split("\n") if not printers.search(f)]
removed = sorted(set(before) - set(after))
added = sorted(set(after) - set(before))
if removed: problems.append(f"files removed that were there before: {removed}")
# Windows Installer keeps its own cache folder once made; empty, it is its.
if added not in ([], ["./windows/Installer"]): problems.append(f"files left: {added}")
def keys(path):
    blocks = {}
    for block in open(path).read().split("\n\n"):
        lines = block.strip().split("\n")
        if lines and lines[0].startswith("[") and not printers.search(lines[0]): blocks[lines[0]] = sorted(lines[1:])
    return blocks
for hive in ("hklm", "hkcu"):
    old, new = keys(f"before.{hive}.reg"), keys(f"after.{hive}.reg")
    for key, values in old.items():
        if key not in new: problems.append(f"key removed: {key}")
        elif new[key] != values: problems.append(f"values changed in {key}: {values} -> {new[key]}")
    for key in set(new) - set(old):
        # Empty keys stay: Windows Installer's bookkeeping, and the settings
        # Wine keeps for a session (the installed program's run made them).
        own = "\\Installer" in key or "\\Software\\Wine\\Temporary System Parameters\\" in key
        if new[key] or not own: problems.append(f"key left: {key} {new[key]}")
    for key, values in new.items():
        text = (key + "\n".join(values)).upper()
        if any(mark in text for mark in marks): problems.append(f"the product is still named in {key}")
for p in problems: print(p)
sys.exit(1 if problems else 0)
PY
then pass "after msiexec /x the files and registry are as before the install"; else fail "msiexec /x left the prefix changed"; fi
[ ! -e "$task_store" ] && [ -z "$(remembered)" ] && schtasks_runs remove.log | grep -cx '/Delete /TN "Halvane metrics" /F' >/dev/null &&
    pass "msiexec /x deleted the task; no value remembered" || fail "after msiexec /x: $(ls "$task_store" 2>&1), values '$(remembered)'"

# Without METRICS_TASK: no task, nothing remembered.
msiexec plain.log /i "$(windows_path "$msi")"
[ "$status" -eq 0 ] && [ -z "$(schtasks_runs plain.log)" ] && [ ! -e "$task_store" ] && [ -z "$(remembered)" ] &&
    pass "an install without METRICS_TASK registers no task and remembers nothing" ||
    fail "without METRICS_TASK: status $status, schtasks '$(schtasks_runs plain.log | paste -sd'|')', $(ls "$task_store" 2>&1), values '$(remembered)'"
msiexec plain-remove.log /x "$(windows_path "$msi")"
# A task made by hand under the same name would be left alone: no schtasks.
[ "$status" -eq 0 ] && [ -z "$(uninstall_entries)" ] && [ -z "$(schtasks_runs plain-remove.log)" ] ||
    fail "the plain install's removal: status $status, entries '$(uninstall_entries)', schtasks '$(schtasks_runs plain-remove.log | paste -sd'|')'"
finish
