#!/usr/bin/env bash
# The program started with options, end to end under wine64 with the
# device-service stand-in: what it writes, its exit code and messages, and
# that it never creates a window (the stand-in's thread hook logs every
# window the program's main thread creates). Where the window shows the same
# thing (the saved report, the tree), the window's run under the UI driver is
# the reference.
#
# usage: cli_test.sh TEST DIST_DIR TOOLS_DIR FIXTURES_DIR WORK_DIR PREFIX
# TEST: report, json, prometheus, failures, options, german, deep, diff,
# system-names, health, records, html, sanitize, held
set -euo pipefail
test=$1 dist=$2 tools=$3 fixtures=$4 work=$5 prefix=$6
here=$(cd "$(dirname "$0")" && pwd)
wine_run=$here/../../cmake/wine-run.sh

# sanitize: the computer's name must be one of the test's own. Wine takes it
# from the host's name when the prefix's server starts, so this case runs in
# a UTS namespace of its own with a prefix of its own, booted there.
sanitize_host=zq-sanitize-42
if [ "$test" = sanitize ]; then
    if [ "$(uname -n)" != "$sanitize_host" ]; then
        exec unshare --uts /bin/sh -c 'hostname "$1" && shift && exec "$@"' sh "$sanitize_host" "$0" "$@"
    fi
    prefix=$work/wineprefix
fi

rm -rf "$work"
mkdir -p "$work/driver"
cp -r "$dist" "$work/app"
cp "$tools/setupapi.dll" "$work/app/"
cp "$tools/ui_driver.exe" "$tools/ui_probe.dll" "$work/driver/"
program=$(ls "$work/app"/Halvane*.exe)
name=$(basename "$program")
cd "$work"

windows_path() { echo "Z:$1" | tr / '\\'; }
fail() { echo "FAIL ($test): $*"; exit 1; }

[ -f "$prefix/system.reg" ] || "$wine_run" "$prefix" cmd.exe /c exit 0 >/dev/null 2>&1
export WINEDLLOVERRIDES="setupapi=n;mscoree,mshtml="
export HALVANE_TEST_DEVICES HALVANE_TEST_CALLS HALVANE_TEST_WINDOWS
HALVANE_TEST_DEVICES=$(windows_path "$work/devices.txt")
use_fixture() { cp "$fixtures/$1" "$work/devices.txt"; }

# run LOG COMMAND ARG...: a Windows command started from this shell as a
# script starts it; LOG.out, LOG.err, LOG.calls, LOG.windows and $status.
# The program must create no window.
run() {
    local log=$1; shift
    HALVANE_TEST_CALLS=$(windows_path "$work/$log.calls")
    HALVANE_TEST_WINDOWS=$(windows_path "$work/$log.windows")
    : >"$work/$log.calls"; : >"$work/$log.windows"
    status=0
    "$wine_run" "$prefix" "$@" >"$log.out" 2>"$log.err" || status=$?
    [ ! -s "$log.windows" ] || fail "$log: windows created: $(tr '\n' ' ' <"$log.windows")"
}
cli() { local log=$1; shift; run "$log" "$program" "$@"; }

# gui LOG [ARG...]: the UI driver runs LOG.script against the program (with
# ARGs it starts the program as a scheduled task would: no console); the
# transcript is LOG.out.
gui() {
    local log=$1; shift
    HALVANE_TEST_CALLS=$(windows_path "$work/$log.calls")
    HALVANE_TEST_WINDOWS=$(windows_path "$work/$log.windows")
    : >"$work/$log.calls"; : >"$work/$log.windows"
    { "$wine_run" "$prefix" "$work/driver/ui_driver.exe" "$(windows_path "$program")" "$log.script" "$@" 2>"$log.err"; } \
        | tr -d '\r' >"$log.out" || fail "$log: the UI driver failed: $(cat "$log.out" "$log.err")"
}

expect_status() {  # LOG CODE
    [ "$status" -eq "$2" ] || fail "$1: exit code $status, expected $2; stderr: $(cat "$1.err")"
}

expect_message() {  # LOG TEXT: TEXT in LOG's standard error
    grep -qF -- "$2" "$1.err" || fail "$1: no '$2' in stderr: $(cat "$1.err")"
}

no_temporary_files() {  # DIR
    ! ls -A "$1" | grep -q '^~halvane' || fail "temporary file left in $1: $(ls -A "$1")"
}

case $test in
report)
    # Byte for byte what File > Save writes, from the same device-service
    # calls; also under a long path with non-ASCII folders, and when started
    # as a scheduled task (no console, no standard handles).
    use_fixture both.devices
    printf 'wait\ncommand 4012\nsave gui.txt\nclose\n' >window.script
    gui window
    grep -qx 'exit: 1' window.out || fail "window run: $(cat window.out)"
    [ -s window.windows ] || fail "the window log saw no window in the window's own run: the probe is blind"
    [ -f gui.txt ] || fail "the window saved no report: $(cat window.out)"

    cli plain /report "$(windows_path "$work/cli.txt")"
    expect_status plain 0
    [ ! -s plain.err ] || fail "messages on success: $(cat plain.err)"
    cmp gui.txt cli.txt || fail "/report differs from the saved report"
    diff window.calls plain.calls || fail "the device-service calls differ from the window's"

    deep=$work/$(printf 'Берichte-ü-%.0s' 1 2 3 4 5 6 7 8 9 10)/$(printf 'Ünterordner-%.0s' 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16)
    mkdir -p "$deep"
    [ ${#deep} -gt 300 ] || fail "the long path is only ${#deep} characters"
    cli deep /report "$(windows_path "$deep/Übersicht.txt")"
    expect_status deep 0
    cmp gui.txt "$deep/Übersicht.txt" || fail "the report under the long path differs"
    # Again, now over the report that is there.
    printf 'old' >"$deep/Übersicht.txt"
    cli deep-again /report "$(windows_path "$deep/Übersicht.txt")"
    expect_status deep-again 0
    cmp gui.txt "$deep/Übersicht.txt" || fail "the report under the long path was not replaced"
    no_temporary_files "$deep"

    # A report the user made hidden stays hidden, with the new report in it
    # (attrib, Wine's own, sets and shows the attribute).
    printf 'old report' >hidden.txt
    "$wine_run" "$prefix" attrib +h "$(windows_path "$work/hidden.txt")" >/dev/null 2>&1
    hidden_flags() { "$wine_run" "$prefix" attrib "$(windows_path "$work/hidden.txt")" 2>/dev/null | cut -c1-11 | grep -o H; }
    [ "$(hidden_flags)" = H ] || fail "attrib +h did not hide hidden.txt"
    cli hidden /report "$(windows_path "$work/hidden.txt")"
    expect_status hidden 0
    cmp gui.txt hidden.txt || fail "the hidden report was not replaced by the report"
    [ "$(hidden_flags)" = H ] || fail "the report lost its hidden attribute: $("$wine_run" "$prefix" attrib "$(windows_path "$work/hidden.txt")")"

    # Relative to the current folder, option in capitals.
    cli relative /REPORT relative.txt
    expect_status relative 0
    cmp gui.txt relative.txt || fail "the report by a relative name differs"

    # A device or pipe is written to, not replaced: NUL takes the report and
    # leaves nothing behind; a FIFO (Wine's stand-in for a pipe) gets the same
    # bytes and is still a FIFO afterwards.
    mkdir devices
    cd devices
    cli nul /report NUL
    expect_status nul 0
    [ -z "$(ls -A | grep -vx 'nul\.out\|nul\.err')" ] || fail "/report NUL left files: $(ls -A)"
    cd "$work"
    mkfifo report.fifo
    { timeout $((120 * ${HALVANE_TEST_TIME_FACTOR:-1})) cat report.fifo >fifo.txt; } &
    reader=$!
    cli fifo /report "$(windows_path "$work/report.fifo")"
    wait "$reader" || fail "the FIFO's reader failed"
    expect_status fifo 0
    [ -p report.fifo ] || fail "the FIFO was replaced by a file"
    cmp gui.txt fifo.txt || fail "the report through the FIFO differs"
    no_temporary_files "$work"

    printf 'exit\n' >task.script
    gui task /report "$(windows_path "$work/task.txt")"
    grep -qx 'exit: 0' task.out || fail "scheduled-task start: $(cat task.out)"
    [ ! -s task.windows ] || fail "scheduled-task start created windows: $(cat task.windows)"
    cmp gui.txt task.txt || fail "the scheduled task's report differs"
    ;;

json|json-names|prometheus)
    # All three at once. The JSON parsed and held against the tree the window
    # shows for the same fixture (roots and fingerprints, vendors, devices,
    # marks) and against the text report (summary, fingerprints); the
    # metrics accepted by promtool and holding the same devices. json-names:
    # names beyond ASCII, held in code page 1252 by the program, in UTF-8.
    if [ "$test" = json-names ]; then use_fixture names.devices; else use_fixture both.devices; fi
    printf 'wait\ntree\nclose\n' >window.script
    gui window
    sed -n '/^> tree$/,/^> close$/p' window.out | sed '1d;$d' | iconv -f CP1252 -t UTF-8 >tree.txt
    [ -s tree.txt ] || fail "the window showed no tree: $(cat window.out)"
    cli all /json all.json /prometheus all.prom /report all.txt /csv all.csv
    expect_status all 0
    [ ! -s all.err ] || fail "messages on success: $(cat all.err)"
    # The ID lists the build holds, as the vendored lists give them now.
    id_lists=$(echo '[["PCI", "{pci:version}", "{pci:date}", {pci:vendors}, {pci:devices}], ["USB", "{usb:version}", "{usb:date}", {usb:vendors}, {usb:devices}]]' |
        "$here/../common/id_lists.sh" "${HALVANE_TEST_ID_LISTS:-$tools/../../id-lists}")
    python3 - all.json tree.txt all.txt all.prom "$test" "$id_lists" all.csv <<'PY' || fail "the outputs disagree"
import csv, io, json, re, sys
document_path, tree_path, report_path, metrics_path, test, id_lists, csv_path = sys.argv[1:8]
raw = open(document_path, 'rb').read()
assert not raw.startswith(b'\xef\xbb\xbf') and b'\r' not in raw, "JSON: a BOM or CR"
doc = json.loads(raw.decode('utf-8'))
tree = open(tree_path, encoding='utf-8').read().splitlines()
report = open(report_path, 'rb').read().decode('cp1252').split('\r\n')
problems = []
def check(what, got, want):
    if got != want: problems.append(f"{what}: {got!r} != {want!r}")

check("format", (doc["format"], doc["formatVersion"]), ("halvane-report", 3))
check("idLists", [[l["bus"], l["version"], l["date"], l["vendors"], l["devices"]] for l in doc["idLists"]],
      json.loads(id_lists))
# The tree as the window draws it, from the document's buses: a name the
# tables lack is null in the document and "ID: 0x...." in the window.
shown = lambda entry: entry["name"] if entry["name"] is not None else f"ID: 0x{entry['id']:04x}"
lines = []
prints = doc["fingerprints"]
for bus in doc["buses"]:
    if not bus["vendors"]: continue
    lines.append(f"0 1 {bus['bus']}  (0x{prints[bus['bus'].lower()]:x})")
    for vendor in bus["vendors"]:
        # A vendor is marked when one of its devices is not installed.
        ordinary = all(d["installed"] for d in vendor["devices"])
        lines.append(f"1 {int(ordinary)} {shown(vendor)} - [0x{vendor['id']:04x}]")
        for device in vendor["devices"]:
            lines.append(f"2 {int(device['installed'])} {shown(device)} - [0x{device['id']:04x}]")
check("tree", lines, tree)
# The devices array: one entry per device (two of one pair are two), root
# hubs included, interface nodes not; each named as the tree names its pair;
# what the fixture does not tell is null.
flat = {(b["bus"], v["id"], d["id"]): (v["name"], d["name"]) for b in doc["buses"] for v in b["vendors"] for d in v["devices"]}
for entry in doc["devices"]:
    pair = (entry["bus"], entry["vendorId"], entry["deviceId"])
    if pair in flat:
        check(f"names of {pair}", (entry["vendorName"], entry["deviceName"]), flat[pair])
    check(f"hex of {pair}", (entry["vendorHex"], entry["deviceHex"]), (f"{pair[1]:04x}", f"{pair[2]:04x}"))
    for field in ("address", "className", "driver", "speedMbps", "usbVersion", "manufacturer", "product", "parent",
                  "numaNode", "serial", "link", "problemCode", "driverVersion", "driverDate", "driverProvider"):
        check(f"{field} of {entry['vendorHex']}:{entry['deviceHex']}", entry[field], None)
check("every pair has a device", sorted(flat), sorted({(e["bus"], e["vendorId"], e["deviceId"]) for e in doc["devices"]} & set(flat)))
if test != "json-names":
    # both.devices, line by line: the skipped lines (vendor 0, an ID that does
    # not match at its fixed places) are no device; the root hub is one.
    sub = lambda e: e["subsystem"] and (e["subsystem"]["vendorHex"], e["subsystem"]["deviceHex"])
    check("devices", [(e["bus"], e["vendorHex"], e["deviceHex"], e["installed"], e["class"], e["revision"], sub(e))
                      for e in doc["devices"]],
          [("PCI", "8086", "1237", True, None, "02", None),
           ("PCI", "10ec", "8168", False, None, "07", ("103c", "17f6")),
           ("PCI", "10ec", "8136", True, None, "05", ("103c", "17f6")),
           ("PCI", "8086", "7000", True, None, "00", None),
           ("PCI", "f00d", "0000", True, None, None, None),
           ("USB", "1d6b", "0003", True, "09", None, None),
           ("USB", "046d", "c52b", False, None, "12.01", None),
           ("USB", "046d", "c077", True, None, "72.00", None),
           ("USB", "046d", "c52b", True, None, "12.01", None),
           ("USB", "0781", "5581", True, None, "1.00", None)])
# The summary: the six Windows variables with the values of the text report.
summary = [re.match(r"\[(.*)\] > (.*)", l).groups() for l in report if re.match(r"\[[A-Z_]+\] > ", l)]
check("summary", [(f["name"], f["value"]) for f in doc["summary"]], summary)
check("PCI fingerprint", f"PCI [0x{prints['pci']:x}]" in "\n".join(report), True)
check("machine fingerprint", f"fingerprint: 0x{prints['machine']:x}" in "\n".join(report), True)
# The metrics: one info series per device of the document, the counts and
# the fingerprints.
metrics = open(metrics_path, 'rb').read()
assert not metrics.startswith(b'\xef\xbb\xbf') and b'\r' not in metrics, "metrics: a BOM or CR"
info = re.findall(r'^halvane_device_info\{bus="(\w+)",address="",vendor_id="(\w+)",device_id="(\w+)",'
                  r'vendor="(.*?)",device="(.*?)",class="(\w*)",driver="",driver_version="",driver_date="",driver_provider=""\} 1$', metrics.decode('utf-8'), re.M)
check("metrics devices", info, [(e["bus"].lower(), e["vendorHex"], e["deviceHex"], e["vendorName"] or "",
                                 e["deviceName"] or "", e["class"] or "") for e in doc["devices"]])
for kind in ("pci", "usb", "machine"):
    check(f"metric {kind}", f'\nhalvane_fingerprint{{kind="{kind}"}} {prints[kind]}\n' in metrics.decode(), True)
for bus in doc["buses"]:
    count = sum(1 for e in doc["devices"] if e["bus"] == bus["bus"] and e["class"] is None)
    check(f"{bus['bus']} count", f'\nhalvane_devices{{bus="{bus["bus"].lower()}",class="",class_name=""}} {count}\n'
          in metrics.decode(), True)
# The CSV: a byte-order mark, so spreadsheets read UTF-8; CR LF; one row per
# device of the document, read back by a real CSV reader.
table = open(csv_path, 'rb').read()
check("CSV byte-order mark", table[:3], b'\xef\xbb\xbf')
check("CSV line ends", table.count(b'\n'), table.count(b'\r\n'))
rows = list(csv.reader(io.StringIO(table[3:].decode('utf-8'), newline='')))
check("CSV header", rows[0], ["bus", "address", "vendor_id", "device_id", "vendor", "device", "class", "class_name",
                              "subsystem_vendor_id", "subsystem_device_id", "subsystem", "revision", "usb_speed",
                              "driver", "installed", "vendor_name_source", "device_name_source",
                              "link_speed", "link_width", "link_max_speed", "link_max_width", "port_max_speed",
                              "port_max_width", "link_narrowed", "aer_correctable", "aer_nonfatal", "aer_fatal",
                              "usb_version", "below_capability", "port_could_do_better", "problem_code",
                              "numa_node", "serial", "instance_id", "driver_version", "driver_date", "driver_provider"])
# The fixture tells no health, no NUMA node, no serial, no instance ID and no
# driver package: every such field empty.
check("CSV rows", rows[1:], [[e["bus"], "", e["vendorHex"], e["deviceHex"], e["vendorName"] or "", e["deviceName"] or "",
                              e["class"] or "", "", *((e["subsystem"]["vendorHex"], e["subsystem"]["deviceHex"])
                                                       if e["subsystem"] else ("", "")),
                              "", e["revision"] or "", "", "", "true" if e["installed"] else "false",
                              e["vendorNameSource"] or "", e["deviceNameSource"] or ""] + [""] * 16
                              + [e["instanceId"] or "", "", "", ""]
                             for e in doc["devices"]])
for p in problems: print(p)
sys.exit(1 if problems else 0)
PY
    if [ "$test" = prometheus ]; then
        promtool check metrics <all.prom || fail "promtool refuses the metrics"
        # Alone, the same bytes but for the scan time, which lies within the run.
        before=$(date +%s)
        cli alone /prometheus alone.prom
        after=$(date +%s)
        expect_status alone 0
        cmp <(grep -v '^halvane_scan_timestamp_seconds ' all.prom) <(grep -v '^halvane_scan_timestamp_seconds ' alone.prom) ||
            fail "/prometheus alone differs"
        scanned=$(sed -n 's/^halvane_scan_timestamp_seconds \([0-9]*\)$/\1/p' alone.prom)
        [ -n "$scanned" ] && [ "$scanned" -ge "$before" ] && [ "$scanned" -le "$after" ] ||
            fail "scan time '$scanned' not within $before..$after"
        # Health: both buses read; the fixture's uninstalled devices counted per bus.
        for line in 'halvane_bus_scan_success{bus="pci"} 1' 'halvane_bus_scan_success{bus="usb"} 1' \
            'halvane_devices_without_driver{bus="pci"} 1' 'halvane_devices_without_driver{bus="usb"} 1'; do
            grep -qxF "$line" alone.prom || fail "no '$line' in the metrics"
        done
    else
        cli alone /json alone.json
        expect_status alone 0
        cmp all.json alone.json || fail "/json alone differs"
        # A machine where the scan finds nothing still gets its files (the
        # window's save refuses; a fleet wants to see the empty machine).
        use_fixture nothing.devices
        cli empty /json empty.json /report empty.txt
        expect_status empty 0
        python3 -c 'import json,sys; d=json.load(open("empty.json")); sys.exit(not (d["devices"] == [] and all(b["vendors"] == [] for b in d["buses"])))' \
            || fail "the JSON of an empty scan: $(cat empty.json)"
        ! grep -q -- '- PCI \[\|- USB \[' empty.txt || fail "an empty scan's report has a bus block"
    fi
    ;;

failures)
    # Every failure: exit code 1, a message naming the file, the old file
    # byte for byte, no temporary file left behind.
    use_fixture both.devices
    old="old report"
    printf '%s' "$old" >readonly.txt
    chmod 444 readonly.txt
    cli readonly /report "$(windows_path "$work/readonly.txt")"
    expect_status readonly 1
    expect_message readonly "cannot write $(windows_path "$work/readonly.txt")"
    [ "$(cat readonly.txt)" = "$old" ] || fail "the read-only report was changed"

    mkdir folder.txt
    cli folder /report "$(windows_path "$work/folder.txt")"
    expect_status folder 1
    expect_message folder "cannot write $(windows_path "$work/folder.txt"): it is a folder"
    [ -d folder.txt ] || fail "the folder was replaced"

    cli missing /report "$(windows_path "$work/no/such/folder/r.txt")"
    expect_status missing 1
    expect_message missing "cannot write $(windows_path "$work/no/such/folder/r.txt") (create)"

    # A full file system: a tmpfs of 16 KiB holding the old report and a
    # filler that leaves less room than the new report needs.
    mkdir full
    mount -t tmpfs -o size=16k tmpfs "$work/full" || fail "cannot mount a tmpfs (the test runs as root)"
    trap 'umount "$work/full" 2>/dev/null || true' EXIT
    printf '%s' "$old" >full/report.txt
    head -c 14000 /dev/zero >full/filler 2>/dev/null || true
    cli full /report "$(windows_path "$work/full/report.txt")"
    expect_status full 1
    expect_message full "cannot write $(windows_path "$work/full/report.txt") (write)"
    [ "$(cat full/report.txt)" = "$old" ] || fail "the old report on the full disk was changed"
    no_temporary_files full
    umount "$work/full"
    trap - EXIT

    # One of several files fails: the others are still written.
    cli mixed /json "$(windows_path "$work/mixed.json")" /report "$(windows_path "$work/readonly.txt")" \
        /prometheus "$(windows_path "$work/mixed.prom")"
    expect_status mixed 1
    expect_message mixed "cannot write $(windows_path "$work/readonly.txt")"
    [ -s mixed.json ] && [ -s mixed.prom ] || fail "the files that could be written were not"
    [ "$(cat readonly.txt)" = "$old" ] || fail "the read-only report was changed"

    # A bus whose list cannot be read: no report or document is written, the
    # old file stays; the metrics are, with that bus at 0 and without its
    # devices or fingerprints, so the broken scan is seen.
    use_fixture pci-fail.devices
    printf '%s' "$old" >scanfail.txt
    cli scanfail /report "$(windows_path "$work/scanfail.txt")" /json "$(windows_path "$work/scanfail.json")" \
        /prometheus "$(windows_path "$work/scanfail.prom")"
    expect_status scanfail 1
    expect_message scanfail "the PCI device list could not be read from the device-setup service; no report or document written; metrics written with halvane_bus_scan_success 0"
    [ "$(cat scanfail.txt)" = "$old" ] || fail "a failed scan replaced the old report"
    [ ! -e scanfail.json ] || fail "a failed scan wrote the JSON document"
    promtool check metrics <scanfail.prom || fail "promtool refuses the metrics of a failed scan"
    for line in 'halvane_bus_scan_success{bus="pci"} 0' 'halvane_bus_scan_success{bus="usb"} 1' \
        'halvane_devices_without_driver{bus="usb"} 0' 'halvane_devices{bus="usb",class="",class_name=""} 1'; do
        grep -qxF "$line" scanfail.prom || fail "no '$line' in the metrics of a failed scan: $(cat scanfail.prom)"
    done
    ! grep -q 'bus="pci",address\|kind="pci"\|kind="machine"\|without_driver{bus="pci"' scanfail.prom ||
        fail "the metrics of a failed scan hold the unread bus: $(cat scanfail.prom)"
    grep -q '^halvane_fingerprint{kind="usb"} [0-9]*$' scanfail.prom || fail "no USB fingerprint: $(cat scanfail.prom)"
    # The USB bus failing instead.
    printf '[PCI]\n0\tPCI\\VEN_8086&DEV_1237\n[USB fail]\n0\tUSB\\VID_046D&PID_C077\n' >devices.txt
    cli usbfail /prometheus "$(windows_path "$work/usbfail.prom")"
    expect_status usbfail 1
    expect_message usbfail "the USB device list could not be read from the device-setup service; metrics written with halvane_bus_scan_success 0"
    grep -qxF 'halvane_bus_scan_success{bus="usb"} 0' usbfail.prom && grep -q 'bus="pci",address=""' usbfail.prom &&
        ! grep -q 'bus="usb",address\|kind="usb"\|kind="machine"' usbfail.prom ||
        fail "the metrics of a failed USB scan: $(cat usbfail.prom)"
    no_temporary_files "$work"
    ;;

options)
    # A bad command line: exit code 2 and the reason, nothing written; /?
    # on the console it was started from, or in a box when there is none.
    # (A line of words that are not options opens the window:
    # cases/dropped-file.case.)
    use_fixture both.devices
    while IFS='|' read -r args message; do
        # shellcheck disable=SC2086
        cli bad $args
        expect_status bad 2
        expect_message bad "$name: $message"
        expect_message bad "Try '$name /?'."
    done <<'EOF'
/bad|unknown option '/bad'
/nonsense|unknown option '/nonsense'
-report a.txt|unknown option '-report'
/report|/report needs a file name
/report a.txt /report b.txt|/report given twice
/report a.txt b.txt|'b.txt' is not an option
/json a.txt /prometheus A.TXT|'A.TXT' named for two outputs
EOF
    [ ! -e a.txt ] && [ ! -e b.txt ] || fail "a refused command line wrote: $(ls)"

    cli help /?
    expect_status help 0
    head -1 help.out | grep -q "^Usage: $name \[/report FILE\]" || fail "/? printed: $(cat help.out)"

    # From cmd.exe: the messages on its console, the exit code in ERRORLEVEL.
    run cmdhelp cmd.exe /c "$(windows_path "$program") /? & echo errorlevel %errorlevel%"
    grep -q "^Usage: $name" cmdhelp.out || fail "cmd: /? printed: $(cat cmdhelp.out)"
    grep -q '^errorlevel 0' cmdhelp.out || fail "cmd: /? $(cat cmdhelp.out)"
    run cmdbad cmd.exe /c "$(windows_path "$program") /bad & echo errorlevel %errorlevel%"
    grep -q "unknown option '/bad'" cmdbad.out cmdbad.err || fail "cmd: /bad printed: $(cat cmdbad.out cmdbad.err)"
    grep -q '^errorlevel 2' cmdbad.out || fail "cmd: /bad $(cat cmdbad.out)"

    # Started with no console at all: /? in a message box; a bad option says
    # nothing (no console to say it on, never a box) but its exit code.
    printf 'messagebox\nexit\n' >taskhelp.script
    gui taskhelp /?
    grep -q "^text: Usage: $name \[/report FILE\]" taskhelp.out || fail "no usage box: $(cat taskhelp.out)"
    grep -qx 'exit: 0' taskhelp.out || fail "usage box: $(cat taskhelp.out)"
    printf 'exit\n' >taskbad.script
    gui taskbad /bad
    grep -qx 'exit: 2' taskbad.out || fail "scheduled-task start of /bad: $(cat taskbad.out)"
    [ ! -s taskbad.windows ] || fail "/bad without a console created windows: $(cat taskbad.windows)"
    ;;

german)
    # A German system: the report's texts from 1031.dll, as the window's.
    export LC_ALL=de_DE.UTF-8
    rm -f "$work/app/lang/1033.dll"
    use_fixture both.devices
    printf 'wait\ncommand 4012\nsave gui.txt\nclose\n' >window.script
    gui window
    cli de /report "$(windows_path "$work/cli.txt")"
    expect_status de 0
    cmp gui.txt cli.txt || fail "the German report differs from the saved one"
    iconv -f CP1252 -t UTF-8 cli.txt | grep -q 'Halvane v24.04 - Geräte' || fail "not German: $(head -3 cli.txt)"
    ;;

deep)
    # The program in a folder 400 characters deep, with a German library
    # planted as lang\1033.dll in every folder above it: it reads its own
    # path whole and takes only its own lang\1033.dll, so an English system
    # stays English; without that library it has none (a path cut short
    # would name one of the folders above). Started by wine itself: Wine's
    # CreateProcess takes no program path beyond MAX_PATH, so the UI driver
    # cannot start it there.
    export LC_ALL=C.UTF-8
    deep=$work/app
    while [ $(( $(windows_path "$deep" | wc -m) - 1 )) -lt 400 ]; do
        room=$(( 400 - $(windows_path "$deep" | wc -m) ))
        [ $room -gt 200 ] && room=200
        deep=$deep/$(printf "%${room}s" | tr ' ' d)
    done
    mv "$work/app" "$work/moving"; mkdir -p "$(dirname "$deep")"; mv "$work/moving" "$deep"
    [ $(( $(windows_path "$deep" | wc -m) - 1 )) -eq 400 ] || fail "the folder is not 400 characters deep"
    folder=$(dirname "$deep")
    while :; do
        mkdir -p "$folder/lang"; cp "$deep/lang/1031.dll" "$folder/lang/1033.dll"
        [ "$folder" = "$work" ] && break
        folder=$(dirname "$folder")
    done
    program=$deep/$name
    use_fixture both.devices
    cli deep /report "$(windows_path "$work/deep.txt")"
    expect_status deep 0
    grep -q 'Halvane v24.04 - Device report' deep.txt || fail "not the English library: $(grep -m1 Halvane deep.txt)"
    rm "$deep/lang/1033.dll"
    cli missing /report "$(windows_path "$work/missing.txt")"
    expect_status missing 1
    expect_message missing "the language library is missing"
    [ ! -e missing.txt ] || fail "a report written with a library from another folder: $(head -3 missing.txt)"
    ;;

diff)
    # /diff against baselines of both editions: the Linux edition's document
    # of the same devices as both.devices (ID lists as the build holds them)
    # is equal; one with a device less and the network card installed shows
    # both; the program's own /json is equal, and refused as the output;
    # NUL keeps the exit code only;
    # unusable baselines exit 1 naming the file and write nothing.
    use_fixture both.devices
    lists=${HALVANE_TEST_ID_LISTS:-$tools/../../id-lists}
    "$here/../common/id_lists.sh" "$lists" <"$fixtures/both-linux.json" >linux.json
    cli same /diff linux.json same.txt
    expect_status same 0
    [ ! -s same.err ] || fail "messages on success: $(cat same.err)"
    printf '0 added, 0 removed, 0 changed; fingerprints unchanged\r\n' >expected.txt
    cmp expected.txt same.txt || fail "Windows against Linux of the same devices: $(cat same.txt)"

    # The baseline lacks the stick and had the card's driver bound.
    python3 - linux.json older.json <<'PY'
import json, sys
doc = json.load(open(sys.argv[1]))
doc["devices"] = [d for d in doc["devices"] if d["deviceHex"] != "5581"]
for d in doc["devices"]:
    if d["deviceHex"] == "8168": d["driver"], d["installed"] = "r8169", True
doc["fingerprints"]["usb"] += 1
json.dump(doc, open(sys.argv[2], "w"), indent=2)
PY
    cli changed /diff "$(windows_path "$work/older.json")" changed.txt
    expect_status changed 3
    printf '%s\r\n' '~ PCI {pci:10ec} {pci:10ec:8168} [10ec:8168]: no longer installed' \
        '+ USB {usb:0781} {usb:0781:5581} [0781:5581]' | "$here/../common/id_lists.sh" "$lists" >expected.txt
    cmp expected.txt <(head -2 changed.txt) || fail "the changed lines: $(cat changed.txt)"
    grep -qx $'1 added, 0 removed, 1 changed; USB fingerprint 0x[0-9a-f]* -> 0x[0-9a-f]*\r' changed.txt ||
        fail "the summary: $(cat changed.txt)"
    [ "$(wc -l <changed.txt)" -eq 3 ] || fail "more than three lines: $(cat changed.txt)"

    # Two documents of this program: its own /json as the baseline.
    cli own /json own.json
    expect_status own 0
    cli again /diff own.json again.txt
    expect_status again 0
    printf '0 added, 0 removed, 0 changed; fingerprints unchanged\r\n' | cmp - again.txt || fail "own baseline: $(cat again.txt)"

    # The baseline as the output, by its own name or another: refused, kept.
    cp own.json own-before.json
    for target in own.json "$(windows_path "$work/own.json")"; do
        cli self /diff own.json "$target"
        expect_status self 1
        expect_message self "which this run reads"
        cmp own-before.json own.json || fail "/diff own.json $target replaced the baseline"
    done
    cli self-json /diff own.json again.txt /json own.json
    expect_status self-json 1
    cmp own-before.json own.json || fail "/json own.json beside /diff own.json replaced the baseline"

    cli nul /diff older.json NUL
    expect_status nul 3
    [ ! -s nul.err ] || fail "messages with NUL: $(cat nul.err)"
    ! ls -A | grep -qix nul || fail "a file named NUL was made"

    # Unusable baselines.
    : >empty.json
    head -c 200 linux.json >truncated.json
    printf '{"name": "left-pad", "version": "1.3.0"}\n' >other.json
    python3 -c 'print("[" * 10000 + "]" * 10000)' >deep.json
    truncate -s 100M big.json
    for bad in empty:"the file is empty" truncated:"the document ends early" other:'not a halvane-report document' \
               deep:"line 1, column 8: nested deeper than 7 levels" big:"larger than 64 MiB" missing:"cannot read missing.json"; do
        file=${bad%%:*}.json message=${bad#*:}
        cli "bad-${bad%%:*}" /diff "$file" out.txt
        expect_status "bad-${bad%%:*}" 1
        expect_message "bad-${bad%%:*}" "$message"
        expect_message "bad-${bad%%:*}" "$file"
        [ ! -e out.txt ] || fail "$file: out.txt written"
    done
    rm -f big.json

    cli lonely /diff linux.json
    expect_status lonely 2
    expect_message lonely "/diff needs the baseline and a file name"
    ;;

system-names)
    # Devices the lists lack are named by the service's own texts in the
    # documents for machines (/json, /csv, /diff), source "system"; the
    # window, the report and the metrics keep the lists' view and ask the
    # service for nothing more: their calls are those of the same fixture
    # without the named fields, call for call.
    sed 's/\tSPDRP_[A-Z_]*=[^\t]*//g' "$fixtures/system-names.devices" >plain.devices
    grep -q 'SPDRP_' plain.devices && fail "the plain fixture kept a named field"
    printf 'wait\nexpand\ntree\nclose\n' >window.script
    for fixture in plain system; do
        if [ $fixture = plain ]; then cp plain.devices devices.txt; else use_fixture system-names.devices; fi
        cp window.script "window-$fixture.script"
        gui "window-$fixture"
        cli "lists-$fixture" /report "lists-$fixture.txt" /prometheus "lists-$fixture.prom"
        expect_status "lists-$fixture" 0
    done
    grep -q '^1 1 ID: 0xf00d - \[0xf00d\]$' window-system.out || fail "the tree names F00D: $(cat window-system.out)"
    cmp window-plain.out window-system.out || fail "the tree differs: $(diff window-plain.out window-system.out)"
    cmp window-plain.calls window-system.calls || fail "the window asked for more: $(diff window-plain.calls window-system.calls)"
    cmp lists-plain.txt lists-system.txt || fail "the report differs"
    cmp <(grep -v '^halvane_scan_timestamp_seconds ' lists-plain.prom) \
        <(grep -v '^halvane_scan_timestamp_seconds ' lists-system.prom) || fail "the metrics differ"
    cmp lists-plain.calls lists-system.calls || fail "the report and metrics asked for more"
    grep -q '\[0xf00d\] > ID: 0xf00d' lists-system.txt || fail "the report does not keep the fallback names"

    cli docs /json docs.json /csv docs.csv
    expect_status docs 0
    # What the service was asked: each device's manufacturer where the lists
    # lack its vendor, its description where they lack the device, once
    # (bus, device index, property: 0 the description, 11 the manufacturer).
    sed -n 's/^SetupDiGetDeviceRegistryPropertyW \([A-Z]*\) \([0-9]*\) property \(0\|11\)\( buffer [0-9]*\)\{0,1\}:.*/\1 \2 \3/p' \
        docs.calls >asked.txt
    printf '%s\n' 'PCI 1 11' 'PCI 1 0' 'PCI 2 11' 'PCI 2 0' 'PCI 3 11' 'PCI 3 0' 'PCI 4 11' 'PCI 4 0' 'PCI 5 0' \
        'USB 0 11' 'USB 0 0' 'USB 1 11' 'USB 1 0' | cmp - asked.txt || fail "the properties asked for: $(cat asked.txt)"
    python3 - docs.json docs.csv <<'PY' || fail "the names in the documents"
import csv, io, json, sys
doc = json.load(open(sys.argv[1], encoding='utf-8'))
got = [(d["bus"], d["vendorHex"], d["deviceHex"], d["vendorName"], d["vendorNameSource"], d["deviceName"],
        d["deviceNameSource"]) for d in doc["devices"] if d["vendorHex"] != "8086" or d["deviceHex"] != "1237"]
listed = [d for d in doc["devices"] if d["deviceHex"] == "1237"][0]
maker = "Гранит Лабс 株式会社"
# Each device by its own texts: one that gives none has no name.
want = [("PCI", "f00d", "0001", maker, "system", '=HYPERLINK("x") Widget', "system"),
        ("PCI", "f00d", "0002", "A later maker", "system", None, None),
        ("PCI", "f00d", "0003", None, None, None, None),
        ("PCI", "f00d", "0001", None, None, "Second instance", "system"),
        ("PCI", "8086", "fff0", listed["vendorName"], "ids", "Контроллер™ 1", "system"),
        ("USB", "f00e", "0001", None, None, "USB Widget", "system"),
        ("USB", "f00f", "0002", None, None, None, None)]
problems = []
if got != want: problems.append(f"JSON devices:\n{got}\n!=\n{want}")
if (listed["vendorNameSource"], listed["deviceNameSource"]) != ("ids", "ids") or "Not this" in json.dumps(listed):
    problems.append(f"a listed device named by the service: {listed}")
# The buses keep the lists' view, as the tree does.
vendors = [v for b in doc["buses"] for v in b["vendors"]]
if [v["name"] for v in vendors if v["id"] == 0xF00D] != [None]: problems.append("buses: F00D named")
table = open(sys.argv[2], 'rb').read()
rows = list(csv.reader(io.StringIO(table[3:].decode('utf-8'), newline='')))
# The source columns follow the ones that came before them; later columns
# come after them.
header = rows[0]
if header[13:17] != ["driver", "installed", "vendor_name_source", "device_name_source"]:
    problems.append(f"CSV header: {header}")
source = header.index("vendor_name_source")
by_ids = {}
for r in rows[1:]: by_ids.setdefault((r[2], r[3]), (r[4], r[5], r[source], r[source + 1]))
for ids, vendor, device, vendor_source, device_source in [
        (("f00d", "0001"), maker, "'=HYPERLINK(\"x\") Widget", "system", "system"),
        (("f00d", "0002"), "A later maker", "", "system", ""),
        (("f00e", "0001"), "", "USB Widget", "", "system"),
        (("8086", "1237"), listed["vendorName"], listed["deviceName"], "ids", "ids")]:
    if by_ids.get(ids) != (vendor, device, vendor_source, device_source):
        problems.append(f"CSV {ids}: {by_ids.get(ids)}")
for p in problems: print(p)
sys.exit(1 if problems else 0)
PY

    # /diff names an added device the lists lack by the service's texts.
    python3 - docs.json baseline.json <<'PY'
import json, sys
doc = json.load(open(sys.argv[1], encoding='utf-8'))
doc["devices"] = [d for d in doc["devices"] if (d["vendorHex"], d["deviceHex"]) not in (("f00d", "0001"), ("f00e", "0001"))]
json.dump(doc, open(sys.argv[2], "w", encoding='utf-8'), ensure_ascii=False)
PY
    cli diff /diff baseline.json diff.txt
    expect_status diff 3
    # Device by device, each instance named by its own texts (the second
    # gives no manufacturer); Windows tells no USB speed.
    printf '%s\r\n' '+ PCI Гранит Лабс 株式会社 =HYPERLINK("x") Widget [f00d:0001] (rev 01), driver: (none)' \
        '+ PCI Second instance [f00d:0001] (rev 02), driver: (none)' \
        '+ USB USB Widget [f00e:0001], speed: unknown, driver: (none)' |
        cmp - <(head -3 diff.txt) || fail "the /diff lines: $(cat diff.txt)"
    ;;

health)
    # Whether the devices work as they could, read by key only for the
    # documents that show it (/json, /csv, /prometheus, and /diff, which
    # reads like /json): the window and the report show and ask exactly
    # what they do for the same fixture without the fields. The documents
    # are checked against those of the same machine without the faults.
    sed 's/\tDEVPKEY_[A-Za-z_]*=[^\t]*//g' "$fixtures/health.devices" >plain.devices
    grep -q 'DEVPKEY_' plain.devices && fail "the plain fixture kept a named field"
    sed -e 's/DEVPKEY_Device_ProblemCode=[0-9]*/DEVPKEY_Device_ProblemCode=0/' \
        -e 's/CurrentLinkWidth=4\t/CurrentLinkWidth=16\t/' "$fixtures/health.devices" >sound.devices
    cmp -s sound.devices "$fixtures/health.devices" && fail "the sound fixture kept every fault"
    cp "$fixtures/health.devices" health.devices
    printf 'wait\nexpand\ntree\nclose\n' >window.script
    for fixture in plain health; do
        cp "$fixture.devices" devices.txt
        cp window.script "window-$fixture.script"
        gui "window-$fixture"
        cli "report-$fixture" /report "report-$fixture.txt"
        expect_status "report-$fixture" 0
    done
    grep -q ' - \[0x1f08\]$' window-health.out || fail "the tree lacks the card: $(cat window-health.out)"
    cmp window-plain.out window-health.out || fail "the tree differs: $(diff window-plain.out window-health.out)"
    cmp window-plain.calls window-health.calls || fail "the window asked for more: $(diff window-plain.calls window-health.calls)"
    cmp report-plain.txt report-health.txt || fail "the report differs: $(diff report-plain.txt report-health.txt)"
    cmp report-plain.calls report-health.calls || fail "the report asked for more: $(diff report-plain.calls report-health.calls)"

    cp sound.devices devices.txt
    cli base /json base.json /csv base.csv /prometheus base.prom
    expect_status base 0
    cp "$fixtures/health.devices" devices.txt
    cli json /json docs.json
    expect_status json 0
    cli docs /json docs.json /csv docs.csv /prometheus docs.prom /diff base.json docs.diff
    expect_status docs 3
    cli prom /prometheus prom.prom
    expect_status prom 0
    # Each device's health read once, whichever documents ask for it, and
    # each port once: all four documents at once ask what /json alone asks;
    # the metrics the same but for what only /json shows (the driver package
    # labels the metrics' device series too).
    cmp json.calls docs.calls || fail "all documents asked otherwise than /json: $(diff json.calls docs.calls)"
    only_json='DEVPKEY_Device_(Numa_Node|BusReportedDeviceDesc)'
    grep -vE "$only_json" json.calls | cmp - prom.calls ||
        fail "the metrics asked otherwise than /json: $(diff <(grep -vE "$only_json" json.calls) prom.calls)"
    # No property of a device asked for twice (a second call only after
    # "too small", for the larger buffer).
    grep -E '^SetupDiGet(DeviceRegistryProperty|DeviceProperty|DeviceInstanceId)' json.calls | grep -v 'too small' |
        sed 's/\( buffer [0-9]*\)\{0,1\}:.*//' | sort | uniq -d >twice.txt
    [ ! -s twice.txt ] || fail "asked twice: $(cat twice.txt)"
    # What was asked by key for the health and the place (bus, device index,
    # key, outcome), the parents opened, in order: the problem code, the link
    # and the parent of every device, a USB device's location; then each
    # parent that is not itself listed opened once for its maxima (the
    # card's port is listed: its maxima are already read).
    sed -n -e 's/^SetupDiGetDevicePropertyW \([A-Z]*\) \([0-9]*\) DEVPKEY_\([A-Za-z_]*\)\( buffer [0-9]*\)\{0,1\}: \(.*\)$/\1 \2 \3 \5/p' \
        -e 's/^SetupDiOpenDeviceInfoW \([A-Z]*\) \(.*\)$/\1 open \2/p' <(tr -d '\r' <json.calls) |
        grep -vE 'Device_(Numa_Node|DriverVersion|DriverDate|DriverProvider|BusReportedDeviceDesc)' >asked.txt
    cat >expected.txt <<'ASKED'
PCI 0 Device_ProblemCode not found
PCI 0 PciDevice_CurrentLinkSpeed not found
PCI 0 PciDevice_CurrentLinkWidth not found
PCI 0 PciDevice_MaxLinkSpeed not found
PCI 0 PciDevice_MaxLinkWidth not found
PCI 0 Device_Parent not found
PCI 1 Device_ProblemCode read
PCI 1 PciDevice_CurrentLinkSpeed read
PCI 1 PciDevice_CurrentLinkWidth read
PCI 1 PciDevice_MaxLinkSpeed read
PCI 1 PciDevice_MaxLinkWidth read
PCI 1 Device_Parent read
PCI 2 Device_ProblemCode read
PCI 2 PciDevice_CurrentLinkSpeed read
PCI 2 PciDevice_CurrentLinkWidth read
PCI 2 PciDevice_MaxLinkSpeed read
PCI 2 PciDevice_MaxLinkWidth read
PCI 2 Device_Parent read
PCI 3 Device_ProblemCode read
PCI 3 PciDevice_CurrentLinkSpeed read
PCI 3 PciDevice_CurrentLinkWidth read
PCI 3 PciDevice_MaxLinkSpeed read
PCI 3 PciDevice_MaxLinkWidth read
PCI 3 Device_Parent read
PCI 4 Device_ProblemCode read
PCI 4 PciDevice_CurrentLinkSpeed not found
PCI 4 PciDevice_CurrentLinkWidth not found
PCI 4 PciDevice_MaxLinkSpeed not found
PCI 4 PciDevice_MaxLinkWidth not found
PCI 4 Device_Parent not found
PCI 5 Device_ProblemCode read
PCI 5 PciDevice_CurrentLinkSpeed not found
PCI 5 PciDevice_CurrentLinkWidth not found
PCI 5 PciDevice_MaxLinkSpeed not found
PCI 5 PciDevice_MaxLinkWidth not found
PCI 5 Device_Parent not found
PCI open ACPI\PNP0A08\0: no such device
PCI open PCI\VEN_8086&DEV_A11F&SUBSYS_00000000&REV_F0\3&11583659&0&E8: no such device
USB 0 Device_LocationPaths not found
USB 0 Device_ProblemCode read
USB 0 Device_Parent not found
USB 1 Device_LocationPaths not found
USB 1 Device_ProblemCode read
USB 1 Device_Parent not found
ASKED
    diff expected.txt asked.txt || fail "what was asked by key"

    python3 - docs.json base.json docs.csv <<'PY' || fail "the health in the documents"
import csv, io, json, sys
docs, base = (json.load(open(p, encoding='utf-8')) for p in sys.argv[1:3])
def devices(doc): return {(d["bus"], d["vendorHex"], d["deviceHex"]): d for d in doc["devices"]}
got, sound = devices(docs), devices(base)
def link(speed, width, max_speed, max_width, port_speed, port_width, narrowed):
    return {"speed": speed, "width": width, "maxSpeed": max_speed, "maxWidth": max_width,
            "portMaxSpeed": port_speed, "portMaxWidth": port_width, "narrowed": narrowed}
want = {
    # A port whose own parent is not there: shown, not judged.
    ("PCI", "8086", "a110"): (link("16GT/s", 16, "16GT/s", 16, None, None, None), 0),
    ("PCI", "10de", "1f08"): (link("8GT/s", 4, "16GT/s", 16, "16GT/s", 16, True), 0),
    ("PCI", "144d", "a808"): (link(None, 2, "8GT/s", 4, None, None, None), 0),
    # No problem code told: not known.
    ("PCI", "8086", "7000"): (None, None),
    # The second of two: the pair shows its fault.
    ("PCI", "8086", "1533"): (None, 43),
    ("USB", "046d", "c52b"): (None, 22),
    ("USB", "0781", "5581"): (None, 0),
}
problems = []
if len(got) != len(want): problems.append(f"devices: {sorted(got)}")
for key, value in want.items():
    if (got[key]["link"], got[key]["problemCode"]) != value:
        problems.append(f"{key}: {got[key]['link']}, {got[key]['problemCode']} != {value}")
    if sound[key]["problemCode"] != (None if key[2] == "7000" else 0):
        problems.append(f"sound {key}: problem code {sound[key]['problemCode']}")
if sound[("PCI", "10de", "1f08")]["link"] != link("8GT/s", 16, "16GT/s", 16, "16GT/s", 16, False):
    problems.append(f"the sound card: {sound[('PCI', '10de', '1f08')]['link']}")
rows = list(csv.reader(io.StringIO(open(sys.argv[3], 'rb').read()[3:].decode('utf-8'), newline='')))
header = rows[0]
cols = [header.index(c) for c in ("link_width", "link_max_width", "port_max_width", "link_narrowed", "problem_code")]
by_ids = {(r[0], r[2], r[3]): [r[c] for c in cols] for r in rows[1:]}
for key, fields in [(("PCI", "10de", "1f08"), ["4", "16", "16", "true", "0"]),
                    (("PCI", "144d", "a808"), ["2", "4", "", "", "0"]),
                    (("PCI", "8086", "1533"), ["", "", "", "", "43"]),
                    (("USB", "046d", "c52b"), ["", "", "", "", "22"])]:
    if by_ids.get(key) != fields: problems.append(f"CSV {key}: {by_ids.get(key)} != {fields}")
for p in problems: print(p)
sys.exit(1 if problems else 0)
PY
    # Against the machine without the faults: the card's link narrowed, the
    # network card failing, the receiver disabled.
    sed -n 's/^~ \(.*\) \(\[[0-9a-f:]*\]: .*\)\r$/\2/p' docs.diff >changed.txt
    printf '%s\n' '[10de:1f08]: link narrowed to x4' '[8086:1533]: problem code 43' '[046d:c52b]: problem code 22' |
        cmp - changed.txt || fail "the /diff lines: $(cat docs.diff)"
    grep -qx $'0 added, 0 removed, 3 changed; fingerprints unchanged\r' docs.diff || fail "the /diff summary: $(cat docs.diff)"
    # The metrics: the links with what is known of them, a verdict only for
    # the judged one, the problem codes, and the faults (a disabled device
    # is none); the machine without the faults has neither codes nor faults.
    health_series() { grep -E '^halvane_(pcie_link_(width|narrowed)|device_problem_code|devices_with_fault)' "$1"; }
    health_series docs.prom >series.txt
    cat >expected.txt <<'SERIES'
halvane_pcie_link_width{bus="pci",address="",vendor_id="8086",device_id="a110",kind="current"} 16
halvane_pcie_link_width{bus="pci",address="",vendor_id="8086",device_id="a110",kind="max"} 16
halvane_pcie_link_width{bus="pci",address="",vendor_id="10de",device_id="1f08",kind="current"} 4
halvane_pcie_link_width{bus="pci",address="",vendor_id="10de",device_id="1f08",kind="max"} 16
halvane_pcie_link_width{bus="pci",address="",vendor_id="10de",device_id="1f08",kind="port_max"} 16
halvane_pcie_link_width{bus="pci",address="",vendor_id="144d",device_id="a808",kind="current"} 2
halvane_pcie_link_width{bus="pci",address="",vendor_id="144d",device_id="a808",kind="max"} 4
halvane_pcie_link_narrowed{bus="pci",address="",vendor_id="10de",device_id="1f08"} 1
halvane_device_problem_code{bus="pci",address="",vendor_id="8086",device_id="1533"} 43
halvane_device_problem_code{bus="usb",address="",vendor_id="046d",device_id="c52b"} 22
halvane_devices_with_fault{bus="pci"} 2
halvane_devices_with_fault{bus="usb"} 0
SERIES
    diff expected.txt series.txt || fail "the health series"
    health_series base.prom | grep -v '_width{' >series.txt
    printf '%s\n' 'halvane_pcie_link_narrowed{bus="pci",address="",vendor_id="10de",device_id="1f08"} 0' \
        'halvane_devices_with_fault{bus="pci"} 0' 'halvane_devices_with_fault{bus="usb"} 0' |
        diff - series.txt || fail "the health series without the faults"
    ;;

html)
    # /html, English and German, looked at in chromium as halvane-report's
    # page is (tests/browser): its own elements only, no CSP violation, the
    # script run, axe-core light and dark, the filter, every item printed;
    # and its devices read as the Linux edition's page of the same facts
    # (a sysfs tree made from both-linux.json) reads them.
    dir=$work
    source "$here/../browser/browser_kit.sh"
    browser_setup "${HALVANE_BROWSER_CACHE:-$tools/../browser-cache}"
    native=${HALVANE_NATIVE_REPORT:-$here/../../build/native/console/halvane-report}
    [ -x "$native" ] || fail "no $native to compare with: build the native preset first"
    lists=${HALVANE_TEST_ID_LISTS:-$tools/../../id-lists}
    "$here/../common/id_lists.sh" "$lists" <"$fixtures/both-linux.json" >linux.json
    python3 - linux.json sys <<'PY'
import json, os, sys
doc, root = json.load(open(sys.argv[1])), sys.argv[2]
for d in doc['devices']:
    folder = os.path.join(root, 'bus', d['bus'].lower(), 'devices', d['address'])
    os.makedirs(folder)
    if d['bus'] == 'PCI':
        files = {'vendor': '0x' + d['vendorHex'], 'device': '0x' + d['deviceHex'], 'class': '0x' + d['class'] + '00',
                 'revision': '0x' + d['revision']}
        if d['subsystem']:
            files.update(subsystem_vendor='0x' + d['subsystem']['vendorHex'], subsystem_device='0x' + d['subsystem']['deviceHex'])
    else:
        files = {'idVendor': d['vendorHex'], 'idProduct': d['deviceHex'], 'bDeviceClass': d['class'],
                 'bcdDevice': d['revision'].replace('.', ''), 'speed': str(d['speedMbps'])}
    for name, value in files.items():
        open(os.path.join(folder, name), 'w').write(value + '\n')
    if d['driver']:
        os.makedirs(os.path.join(root, 'drivers', d['driver']), exist_ok=True)
        os.symlink(os.path.join(os.path.abspath(root), 'drivers', d['driver']), os.path.join(folder, 'driver'))
PY
    use_fixture both.devices
    cli en /html "$(windows_path "$work/en.html")"
    expect_status en 0
    use_fixture health.devices
    cli health /html "$(windows_path "$work/health.html")"
    expect_status health 0
    "$native" --html --sys-root sys -o linux-en.html || fail "the Linux page"
    LC_ALL=de_DE.UTF-8 "$native" --html --sys-root sys -o linux-de.html || fail "the Linux page in German"
    export LC_ALL=de_DE.UTF-8
    rm -f "$work/app/lang/1033.dll"
    use_fixture both.devices
    cli de /html "$(windows_path "$work/de.html")"
    expect_status de 0
    for page in en health; do [ ! -s "$page.err" ] || fail "/html ($page) said: $(cat "$page.err")"; done
    for page in en de health; do
        dump_dom "$work/$page.html" "$page.dom"
        check_dom "$page.dom"
    done
    cat >plan.json <<JSON
{"chromium": "$chromium", "profile": "$work/profile", "axe": "$axe",
 "pages": [
  {"name": "Windows page (English)", "file": "$work/en.html", "expectLang": "en",
   "filter": {"query": "logitech", "expect": ["d6", "d7", "d8"]}},
  {"name": "Windows page (German)", "file": "$work/de.html", "expectLang": "de",
   "filter": {"query": "SanDisk", "expect": ["d9"]}},
  {"name": "Windows page (health)", "file": "$work/health.html", "pdf": "$work/health.pdf"}
 ]}
JSON
    check_pages plan.json
    # The card's own maximum shows only in its item, closed on screen.
    pdftotext health.pdf - | grep -q 'Device maximum' || fail "the printed page lacks the closed items' fields"
    grep -q 'Problem code 43' health.html || fail "the failing card is not in attention: $(grep -A8 'id="attention"' health.html)"
    python3 "$here/../browser/same_facts.py" en.html linux-en.html || fail "the Windows page and the Linux page differ"
    python3 "$here/../browser/same_facts.py" de.html linux-de.html || fail "the German pages differ"
    ;;
records)
    # The documents of machines read device by device: every device its own
    # entry, the grouped buses, the report and the fingerprints exactly the
    # window's scan's, no property asked twice; the diff names a failing twin
    # by its address, sees a second identical card as a device added, and a
    # document of the program that listed each pair once as the same machine.
    for fixture in records pnputil-xeon usbdump-en usbdump-fr pnputil-elitebook pnputil-zh; do
        # records.devices also holds devices whose install state or hardware
        # IDs cannot be read; a document of such a scan is not written.
        grep -v '^fail-' "$fixtures/$fixture.devices" >devices.txt
        cli "$fixture-report" /report "$fixture-alone.txt"
        expect_status "$fixture-report" 0
        cli "$fixture" /report "$fixture.txt" /json "$fixture.json"
        expect_status "$fixture" 0
        [ ! -s "$fixture.err" ] || fail "$fixture: messages on success: $(cat "$fixture.err")"
        cmp "$fixture-alone.txt" "$fixture.txt" ||
            fail "$fixture: the report beside /json differs: $(diff "$fixture-alone.txt" "$fixture.txt")"
        grep -E '^SetupDiGet(DeviceRegistryProperty|DeviceProperty|DeviceInstanceId)' "$fixture.calls" | grep -v 'too small' |
            sed 's/\( buffer [0-9]*\)\{0,1\}:.*//' | sort | uniq -d >twice.txt
        [ ! -s twice.txt ] || fail "$fixture: asked twice: $(cat twice.txt)"
    done
    # The metrics carry each device's address, as Linux's do: both cards.
    grep -v '^fail-' "$fixtures/records.devices" >devices.txt
    cli metrics /prometheus records.prom
    expect_status metrics 0
    for address in 0000:03:00.0 0000:04:00.0 0000:00:14.0-3.1; do
        grep -q "^halvane_device_info{bus=\"[a-z]*\",address=\"$address\"," records.prom || fail "no $address in the metrics"
    done
    grep -qx 'halvane_device_problem_code{bus="pci",address="0000:04:00.0",vendor_id="8086",device_id="1533"} 43' records.prom ||
        fail "the failing card's problem code: $(grep problem_code records.prom)"
    python3 - records.json pnputil-xeon.json usbdump-en.json usbdump-fr.json pnputil-elitebook.json pnputil-zh.json <<'PY' || fail "the devices of the documents"
import json, sys
problems = []
def check(what, got, want):
    if got != want: problems.append(f"{what}: {got!r} != {want!r}")
FIELDS = ("bus", "address", "vendorHex", "deviceHex", "class", "revision", "driver", "product", "parent",
          "numaNode", "serial", "problemCode", "installed")
def rows(path):
    doc = json.load(open(path, encoding="utf-8"))
    check(f"{path} formatVersion", doc["formatVersion"], 3)
    for d in doc["devices"]:
        for field in ("speedMbps", "usbVersion", "belowCapability", "portCouldDoBetter", "manufacturer", "className"):
            check(f"{path} {d['address']} {field}", d[field], None)
    return [tuple(d[f] for f in FIELDS) for d in doc["devices"]], doc
got, doc = rows(sys.argv[1])
want = [
    ("PCI", "0000:00:14.0", "8086", "a12f", "0c03", "31", "USBXHCI", None, None, None, None, 0, True),
    ("PCI", "0000:00:1c.0", "8086", "a110", "0604", "f1", "pci", None, None, None, None, 0, True),
    ("PCI", "0000:00:1c.1", "8086", "a111", "0604", "f1", "pci", None, None, None, None, 0, True),
    # Two identical cards, two entries; the second stopped with code 43.
    ("PCI", "0000:03:00.0", "8086", "1533", "0200", "03", "e1iexpress", None, "0000:00:1c.0", 0, None, 0, True),
    ("PCI", "0000:04:00.0", "8086", "1533", "0200", "03", "e1iexpress", None, "0000:00:1c.1", 0, None, 43, True),
    # On a second segment; its parent is not listed.
    ("PCI", "0001:02:00.0", "10de", "1eb8", "0302", "a1", "nvlddmkm", None, None, 1, None, 0, True),
    # Only the hardware IDs: everything else unknown, the document written.
    ("PCI", None, "1b21", "1242", None, "00", None, None, None, None, None, None, True),
    ("USB", "usb@0000:00:14.0", "8086", "a12f", "09", "0.31", "USBHUB3", None, "0000:00:14.0", None, None, 0, True),
    # Composite with three interfaces: the first interface's class.
    ("USB", "0000:00:14.0-2", "046d", "c52b", "03", "12.11", "usbccgp", "USB Receiver", "usb@0000:00:14.0", None, None, 0, True),
    # A stick with a serial, one without (below a hub).
    # The product string as the device gives it (the names drop outer spaces).
    ("USB", "0000:00:14.0-5", "0781", "5581", "08", "1.00", "USBSTOR", " SanDisk 3.2Gen1", "usb@0000:00:14.0", None,
     "4C530001131102115464", 0, True),
    ("USB", "0000:00:14.0-3", "05e3", "0610", "09", "92.26", "USBHUB3", "USB2.1 Hub", "usb@0000:00:14.0", None, None, 0, True),
    ("USB", "0000:00:14.0-3.1", "058f", "6387", "08", "1.03", "USBSTOR", "Mass Storage", "0000:00:14.0-3", None, None, 0, True),
    ("USB", None, "1a86", "7523", None, "2.64", None, None, None, None, None, None, True),
]
check("records.devices", got, want)
# The interfaces are no devices, and each pair is in the grouped buses once.
check("records pairs", sorted({(b["bus"], v["id"], d["id"]) for b in doc["buses"] for v in b["vendors"] for d in v["devices"]}),
      sorted({(d["bus"], d["vendorId"], d["deviceId"]) for d in doc["devices"] if d["address"] != "usb@0000:00:14.0"}))
# The machines of published dumps: what each dump tells, the rest null.
dumps = {
    "pnputil-xeon.json": [("PCI", None, "8086", "2f34", "1101", "02", None, None, None, None, None, None, True)],
    # The controller of the location path is not in the dump: its path stands
    # in for its PCI address.
    "usbdump-en.json": [("USB", "PCIROOT(0)#PCI(1400)-13", "048d", "8297", None, "0.03", None, None, None, None, None, 0,
                         True)],
    # A serial where the instance ID's last part holds no '&', Windows' own
    # MSFT30 form as it is.
    "usbdump-fr.json": [
        ("USB", None, "04a5", "8001", None, None, None, None, None, None, None, None, True),
        ("USB", None, "046d", "c328", "00", "86.00", None, None, None, None, None, None, True),
        ("USB", None, "05e3", "0610", None, None, None, None, None, None, None, None, True),
        ("USB", None, "0b05", "1939", None, None, None, None, None, None, "9876543210", None, True),
        ("USB", None, "05ac", "12a8", None, None, None, None, None, None, "acbe018d4e0a9186bc114bb97d5f0821ee2cfb4f", None,
         True),
        ("USB", None, "1b1c", "0c18", None, None, None, None, None, None, None, None, True),
        ("USB", None, "1b1c", "0c10", None, None, None, None, None, None, "110500A503022715", None, True),
        ("USB", None, "0781", "558c", None, None, None, None, None, None, "MSFT30323031313944343033303430", None, True)],
}
# pnputil's listings: the instance ID's device-ID part is the hardware ID, so
# subsystem and revision come from it; pnputil shows no service, class or
# address, so those stay null but where a property listing gave them.
def pnputil(vendor, device, subsystem, revision, instance):
    return (("PCI" if instance.startswith("PCI") else "USB", None, vendor, device, None, revision, None, None, None,
             None, None, None, True), (instance, subsystem, None, None, None))
dumps["pnputil-elitebook.json"] = [pnputil("8086", d, s, r, "PCI\\VEN_8086&DEV_" + d.upper() + "&SUBSYS_" + s + "&REV_" + r.upper() + "\\" + i)
    for d, s, r, i in (
        ("9d21", "83B3103C", "21", "3&11583659&0&FA"), ("5914", "83B3103C", "08", "3&11583659&0&00"),
        ("9d60", "83B3103C", "21", "3&11583659&0&A8"), ("9d14", "83B3103C", "f1", "3&11583659&0&E4"),
        ("9d71", "83B3103C", "21", "3&11583659&0&FB"), ("1903", "83B3103C", "08", "3&11583659&0&20"),
        ("9d2f", "83B3103C", "21", "3&11583659&0&A0"), ("9d23", "83B3103C", "21", "3&11583659&0&FC"))]
dumps["pnputil-elitebook.json"] += [
    pnputil("1c5c", "1327", "00001C5C", "00", "PCI\\VEN_1C5C&DEV_1327&SUBSYS_00001C5C&REV_00\\4&1915b19b&0&00E8")]
dumps["pnputil-elitebook.json"] += [pnputil("8086", d, s, r, "PCI\\VEN_8086&DEV_" + d.upper() + "&SUBSYS_" + s + "&REV_" + r.upper() + "\\" + i)
    for d, s, r, i in (
        ("9d31", "83B3103C", "21", "3&11583659&0&A2"), ("9d4e", "83B3103C", "21", "3&11583659&0&F8"),
        ("9d13", "83B3103C", "f1", "3&11583659&0&E0"), ("9d3a", "83B3103C", "21", "3&11583659&0&B0"),
        ("24fd", "10108086", "78", "4&12af6fe4&0&00E0"), ("9d18", "83B3103C", "f1", "3&11583659&0&E8"),
        ("5917", "83B3103C", "07", "3&11583659&0&10"), ("9d61", "83B3103C", "21", "3&11583659&0&A9"),
        ("15d7", "83B3103C", "21", "3&11583659&0&FE"))]
dumps["pnputil-elitebook.json"] += [
    pnputil("10c4", "0005", None, None, "USB\\VID_10C4&PID_0005\\5&1f409d78&0&2"),
    pnputil("8087", "0a2b", None, None, "USB\\VID_8087&PID_0A2B\\5&1f409d78&0&7"),
    # The camera's interface names no parent: it is no device of its own.
    pnputil("04f2", "b5ee", None, None, "USB\\VID_04F2&PID_B5EE\\5&1f409d78&0&9"),
    # The modem: its class its first interface's (RNDIS, e0), its address the
    # port below a controller whose location the listing does not give, its
    # root hub (no VID/PID in its ID) not listed, so no parent.
    (("USB", "PCIROOT(0)#PCI(1400)-1", "19d2", "1557", "e0", "1.01", "usbccgp", "DEMO Mobile Boardband", None, None,
      "1234567890ABCDEF", 0, True),
     ("USB\\VID_19D2&PID_1557\\1234567890ABCDEF", None, "10.0.26100.9818", "2006-06-21", "Microsoft"))]
dumps["pnputil-zh.json"] = [
    pnputil("1022", "15c1", "50081D05", "00", "PCI\\VEN_1022&DEV_15C1&SUBSYS_50081D05&REV_00\\4&1bb4ca26&0&0443"),
    # The revision's digits end at the '&' before USB4_MS_CM.
    pnputil("1022", "1669", "50081D05", "00", "PCI\\VEN_1022&DEV_1669&SUBSYS_50081D05&REV_00&USB4_MS_CM\\4&1bb4ca26&0&0643"),
    pnputil("1022", "15c0", "50081D05", "00", "PCI\\VEN_1022&DEV_15C0&SUBSYS_50081D05&REV_00\\4&1bb4ca26&0&0343"),
    pnputil("1022", "15ba", "50081D05", "00", "PCI\\VEN_1022&DEV_15BA&SUBSYS_50081D05&REV_00\\4&58d6169&0&0441"),
    pnputil("05e3", "0620", None, None, "USB\\VID_05E3&PID_0620\\6&32c85605&0&6"),
    pnputil("05e3", "0610", None, None, "USB\\VID_05E3&PID_0610\\6&32c85605&0&1")]
def subsystem(d):
    s = d["subsystem"]
    return None if s is None else (s["deviceHex"] + s["vendorHex"]).upper()
for path in sys.argv[2:]:
    got, doc = rows(path)
    if path.startswith("pnputil-") and path != "pnputil-xeon.json":
        more = [(d["instanceId"], subsystem(d), d["driverVersion"], d["driverDate"], d["driverProvider"]) for d in doc["devices"]]
        got = list(zip(got, more))
        # Device by device, so that a failure names the device.
        if len(got) == len(dumps[path]):
            for g, w in zip(got, dumps[path]):
                check(f"{path} {w[1][0]}", g, w)
            continue
    check(path, got, dumps[path])
for p in problems: print(p)
sys.exit(1 if problems else 0)
PY
    # The text report of each pnputil machine names every pair once, in its
    # bus's section: the modem's interface and the root hubs add none.
    python3 - pnputil-elitebook.txt pnputil-zh.txt <<'PY' || fail "the pairs of the pnputil reports"
import re, sys
want = {
    "pnputil-elitebook.txt": [("PCI", "8086", d) for d in ("9d21", "5914", "9d60", "9d14", "9d71", "1903", "9d2f", "9d23",
                              "9d31", "9d4e", "9d13", "9d3a", "24fd", "9d18", "5917", "9d61", "15d7")] +
                             [("PCI", "1c5c", "1327"), ("USB", "10c4", "0005"), ("USB", "8087", "0a2b"),
                              ("USB", "04f2", "b5ee"), ("USB", "19d2", "1557")],
    "pnputil-zh.txt": [("PCI", "1022", d) for d in ("15c1", "1669", "15c0", "15ba")] +
                      [("USB", "05e3", "0620"), ("USB", "05e3", "0610")],
}
bad = False
for path in sys.argv[1:]:
    bus = vendor = None
    got = []
    for line in open(path, encoding="latin-1").read().splitlines():
        if line.startswith("-----"):
            bus = "PCI" if " PCI [" in line else "USB" if " USB [" in line else None
            continue
        if bus is None: continue
        if m := re.match(r"\[0x([0-9a-f]{4})\] > ", line): vendor = m.group(1)
        elif m := re.match(r"\t\[0x([0-9a-f]{4})\] > ", line): got.append((bus, vendor, m.group(1)))
    if sorted(got) != sorted(want[path]):
        print(f"{path}: {sorted(got)} != {sorted(want[path])}")
        bad = True
sys.exit(1 if bad else 0)
PY

    # The diff of the records machine against itself with the second card
    # still working: that card, by its address (two documents of this
    # program match device by device: by instance ID where each device has
    # one, else by address, so the devices without either are left out here).
    lists=${HALVANE_TEST_ID_LISTS:-$tools/../../id-lists}
    grep -v -e '^fail-' -e 'VEN_1B21&DEV_1242' -e 'VID_1A86&PID_7523' "$fixtures/records.devices" >devices.txt
    sed 's/DEVPKEY_Device_ProblemCode=43/DEVPKEY_Device_ProblemCode=0/' devices.txt >sound.devices
    cmp -s sound.devices devices.txt && fail "the sound fixture kept the failing card"
    cp devices.txt failing.devices
    cp sound.devices devices.txt
    cli sound /json sound.json
    expect_status sound 0
    cp failing.devices devices.txt
    cli failing /diff sound.json failing.txt
    expect_status failing 3
    printf '%s\r\n' '~ 0000:04:00.0 Class [0200]: {pci:8086} {pci:8086:1533} [8086:1533]: problem code 43' \
        '0 added, 0 removed, 1 changed; fingerprints unchanged' | "$here/../common/id_lists.sh" "$lists" >expected.txt
    cmp expected.txt failing.txt || fail "the failing twin: $(cat failing.txt)"
    # A baseline without the second card: it is a device added, though its
    # pair was there.
    python3 -c 'import json, sys; d = json.load(open(sys.argv[1])); d["devices"] = [e for e in d["devices"] if e["address"] != "0000:04:00.0"]; json.dump(d, open(sys.argv[2], "w"))' \
        sound.json one-card.json
    cli added /diff one-card.json added.txt
    expect_status added 3
    grep -q '^+ 0000:04:00.0 .*\[8086:1533\] (rev 03), driver: e1iexpress' added.txt || fail "the second card: $(cat added.txt)"
    grep -qx $'1 added, 0 removed, 0 changed; fingerprints unchanged\r' added.txt || fail "the second card: $(cat added.txt)"
    # The same machine as the program wrote it when it listed each pair once
    # (format version 2): its grouped pairs, each with the health of its
    # first faulty device, everything else null. Unchanged.
    cli failing-json /json failing.json
    expect_status failing-json 0
    python3 - failing.json v2.json <<'PY'
import json, sys
doc = json.load(open(sys.argv[1], encoding="utf-8"))
faulty = lambda d: (d["problemCode"] not in (None, 0, 22)) or bool(d["link"] and d["link"]["narrowed"])
pairs = []
for bus in doc["buses"]:
    for vendor in bus["vendors"]:
        for device in vendor["devices"]:
            same = [d for d in doc["devices"] if (d["bus"], d["vendorId"], d["deviceId"]) == (bus["bus"], vendor["id"], device["id"])]
            health = next((d for d in same if faulty(d)), same[0])
            entry = {k: None for k in doc["devices"][0]}
            entry.update({k: same[0][k] for k in ("bus", "vendorId", "vendorHex", "deviceId", "deviceHex", "vendorName",
                                                  "deviceName", "vendorNameSource", "deviceNameSource")})
            entry.update(installed=device["installed"], link=health["link"], problemCode=health["problemCode"])
            pairs.append(entry)
doc["formatVersion"], doc["devices"] = 2, pairs
json.dump(doc, open(sys.argv[2], "w", encoding="utf-8"), indent=2, ensure_ascii=False)
PY
    cli v2 /diff v2.json v2.txt
    expect_status v2 0
    printf '0 added, 0 removed, 0 changed; fingerprints unchanged\r\n' | cmp - v2.txt || fail "against version 2: $(cat v2.txt)"
    ;;

sanitize)
    # /sanitize with every document and /diff: the computer's name (a name
    # of the test's own, which the plain report shows) is in none of them,
    # each says that it was sanitized and names COMPUTERNAME and serial (the
    # identifying device fields are named though Windows shows none); the
    # sanitized report is the plain one with the name's line replaced by the
    # note, the JSON the plain one without the summary's entry; the metrics
    # pass promtool; a sanitized baseline against this machine is no change,
    # and in German the note is German. Alone or twice, /sanitize is refused.
    use_fixture both.devices
    trap '"$(dirname "${HALVANE_WINE:-/usr/lib/wine/wine64}")/wineserver" -k 2>/dev/null || true' EXIT
    export WINEPREFIX=$prefix
    COMPUTERNAME=$(tr a-z A-Z <<<"$sanitize_host")
    cli plain /report plain.txt /json plain.json /csv plain.csv
    expect_status plain 0
    grep -qx "\[COMPUTERNAME\] > $COMPUTERNAME"$'\r' plain.txt || fail "the plain report lacks the name: $(head -5 plain.txt)"
    grep -qF "$COMPUTERNAME" plain.json || fail "the plain JSON lacks the name"
    cli clean /report r.txt /json r.json /SANITIZE /csv r.csv /prometheus r.prom /diff plain.json d.txt
    expect_status clean 0
    [ ! -s clean.err ] || fail "messages on success: $(cat clean.err)"
    for file in r.txt r.json r.csv r.prom d.txt; do
        [ -s "$file" ] || fail "$file is empty"
        ! grep -qiF -e "$COMPUTERNAME" -e zq-sanitize "$file" || fail "$file holds the computer's name"
        grep -qi sanitized "$file" || fail "$file does not say it was sanitized"
        grep -qF COMPUTERNAME "$file" || fail "$file does not name COMPUTERNAME as left out"
    done
    grep -v '^\[COMPUTERNAME\] > ' plain.txt | cmp - <(grep -vx $'Sanitized for sharing; left out: COMPUTERNAME, instanceId, serial\r' r.txt) ||
        fail "the sanitized report differs in more than the name"
    grep -B1 -x $'Sanitized for sharing; left out: COMPUTERNAME, instanceId, serial\r' r.txt | grep -q '^\[PROCESSOR_IDENTIFIER\] > ' ||
        fail "the note does not end the summary: $(head -12 r.txt)"
    promtool check metrics <r.prom || fail "promtool refuses the sanitized metrics"
    grep -qxF 'halvane_sanitized{left_out="COMPUTERNAME"} 1' r.prom || fail "no halvane_sanitized series"
    grep -qxF 'halvane_sanitized{left_out="serial"} 1' r.prom || fail "no halvane_sanitized series for serial"
    grep -qxF 'halvane_sanitized{left_out="instanceId"} 1' r.prom || fail "no halvane_sanitized series for instanceId"
    printf 'sanitized for sharing; left out: COMPUTERNAME, instanceId, serial\r\n0 added, 0 removed, 0 changed; fingerprints unchanged\r\n' |
        cmp - d.txt || fail "the sanitized diff: $(cat d.txt)"
    python3 - plain.json r.json plain.csv r.csv <<'PY' || fail "the sanitized JSON or CSV"
import csv, io, json, sys
plain, sanitized = (json.load(open(p, encoding='utf-8')) for p in sys.argv[1:3])
problems = []
left_out = ["COMPUTERNAME", "instanceId", "serial"]
if sanitized.pop("sanitized", None) != left_out: problems.append(f"no \"sanitized\": {left_out}")
plain["summary"] = [f for f in plain["summary"] if f["name"] != "COMPUTERNAME"]
# Each device's instance ID (and serial) is what a sanitized document drops.
if not all(d["instanceId"] for d in plain["devices"]): problems.append("JSON: a plain device without its instance ID")
for d in plain["devices"]: d["instanceId"] = d["serial"] = None
if plain != sanitized: problems.append("JSON: more than the name left out")
rows = [list(csv.reader(io.StringIO(open(p, 'rb').read()[3:].decode('utf-8'), newline=''))) for p in sys.argv[3:5]]
blank = [i for i, name in enumerate(rows[0][0]) if name in ("instance_id", "serial")]
rows[0] = [[("" if i in blank and n else v) for i, v in enumerate(r)] for n, r in enumerate(rows[0])]
if [r[:-1] for r in rows[1]] != rows[0] or rows[1][0][-1] != "sanitized" or any(r[-1] != "COMPUTERNAME;instanceId;serial" for r in rows[1][1:]):
    problems.append(f"CSV: {rows[1][:2]}")
for p in problems: print(p)
sys.exit(1 if problems else 0)
PY
    # The sanitized document as the baseline: this machine is the same.
    cli baseline /diff r.json again.txt
    expect_status baseline 0
    printf '0 added, 0 removed, 0 changed; fingerprints unchanged\r\n' | cmp - again.txt || fail "against this machine: $(cat again.txt)"

    cli alone /sanitize
    expect_status alone 2
    expect_message alone "$name: /sanitize needs a document to write: /report, "
    cli twice /sanitize /json twice.json /sanitize
    expect_status twice 2
    expect_message twice "/sanitize given twice"
    [ ! -e twice.json ] || fail "a refused command line wrote twice.json"

    LC_ALL=de_DE.UTF-8 cli de /sanitize /report de.txt
    expect_status de 0
    iconv -f CP1252 -t UTF-8 de.txt | grep -qx $'Zum Weitergeben bereinigt; weggelassen: COMPUTERNAME, instanceId, serial\r' ||
        fail "the German note: $(iconv -f CP1252 -t UTF-8 de.txt | head -12)"
    ;;

held)
    # A reader that holds the metrics file open without delete sharing, as
    # windows_exporter does while it reads one (hold_file.exe): the program
    # waits for it and then replaces the file; when the reader does not let
    # go within the program's bound, the program fails naming the file and
    # the old file stays whole. The reader lets go only once the program's
    # new file stands beside the held one: by then the program is waiting.
    use_fixture both.devices
    mkdir out
    printf '# an older scan\n' >out/held.prom
    cp out/held.prom old.prom
    held=$(windows_path "$work/out/held.prom")
    hold() {  # NAME: a reader holding out/held.prom until NAME.release exists
        # Let go whatever ends the script, a failed check included.
        trap "touch '$work/$1.release'" EXIT
        "$wine_run" "$prefix" "$tools/hold_file.exe" "$held" "$(windows_path "$work/$1.ready")" \
            "$(windows_path "$work/$1.release")" >"$1.hold" 2>&1 &
        holder=$!
        for _ in $(seq 1200); do
            [ -e "$1.ready" ] && return
            kill -0 "$holder" 2>/dev/null || break
            sleep 0.05
        done
        fail "$1: the reader could not open the file: $(cat "$1.hold")"
    }
    write() {  # LOG: the program replacing out/held.prom, in the background
        HALVANE_TEST_CALLS=$(windows_path "$work/$1.calls")
        HALVANE_TEST_WINDOWS=$(windows_path "$work/$1.windows")
        : >"$1.windows"
        "$wine_run" "$prefix" "$program" /prometheus "$held" >"$1.out" 2>"$1.err" &
        writer=$!
    }
    finished() {  # LOG: waits for the program; $status
        status=0
        wait "$writer" || status=$?
        [ ! -s "$1.windows" ] || fail "$1: windows created: $(cat "$1.windows")"
    }

    hold briefly
    write briefly
    for _ in $(seq 1200); do
        ls out | grep -q '^~halvane.*\.tmp$' && break
        kill -0 "$writer" 2>/dev/null || break
        sleep 0.05
    done
    ls out | grep -q '^~halvane.*\.tmp$' || fail "briefly: no new file beside the held one: $(ls out; cat briefly.err)"
    touch briefly.release
    finished briefly
    wait "$holder" || fail "briefly: the reader failed: $(cat briefly.hold)"
    expect_status briefly 0
    [ ! -s briefly.err ] || fail "briefly: messages on success: $(cat briefly.err)"
    grep -q '^halvane_fingerprint{kind="machine"}' out/held.prom || fail "briefly: the file was not replaced: $(head -3 out/held.prom)"
    no_temporary_files out

    cp old.prom out/held.prom
    hold never
    write never
    finished never
    touch never.release
    wait "$holder" || fail "never: the reader failed: $(cat never.hold)"
    expect_status never 1
    expect_message never "cannot write $held: another program kept it open for 5 s"
    cmp -s old.prom out/held.prom || fail "never: the held file changed: $(head -3 out/held.prom)"
    no_temporary_files out
    ;;

*)
    fail "unknown test"
    ;;
esac
echo "ok: $test"
