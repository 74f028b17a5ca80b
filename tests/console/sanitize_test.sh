#!/usr/bin/env bash
# --sanitize end to end, on a machine whose host name is known: the program
# runs in a UTS namespace of its own under a name found nowhere else. Every
# document (report, --json, --csv, --prometheus, --diff as lines and as JSON)
# written with --sanitize holds no trace of the name nor of a USB device's
# serial number nor of a device's path (instanceId), says that it was
# sanitized and names HOSTNAME, instanceId and serial as left out; the report
# and JSON without it do hold the name (the JSON the serial and the path), so
# the search can find them. A sanitized document compared
# with an unsanitized one, or with this machine, is no change (exit 0);
# promtool accepts the sanitized metrics; the listing, the tree and --watch
# refuse --sanitize (exit 2).
# usage: sanitize_test.sh HALVANE_REPORT
set -uo pipefail
report=$1
py=/usr/bin/python3
source "$(dirname "$0")/test_kit.sh" sanitize

host=halvane-sanitize-$$-host
unshare --uts true 2>/dev/null || { echo "SKIP: no UTS namespace (needs root)"; exit 77; }
# The program under the host name; its exit code in $status.
run() {
    status=0
    unshare --uts /bin/sh -c 'hostname "$1" && shift && exec "$@"' sh "$host" "$report" --sys-root "$root" "$@" || status=$?
}
expect() {  # CODE WHAT
    [ "$status" -eq "$1" ] || fail "$2: exit code $status, expected $1"
}

pci_at pci0000:00/0000:00:00.0 vendor=0x8086 device=0x1237 class=0x060000 revision=0x02
device pci/devices/0000:00:03.0 vendor=0x10ec device=0x8168 class=0x020000
bind pci/devices/0000:00:03.0 r8169
device usb/devices/usb1 idVendor=1d6b idProduct=0002 bDeviceClass=09 speed=480
device usb/devices/1-1 idVendor=046d idProduct=c52b bDeviceClass=00 speed=12 product=Receiver serial=QX7713-SERIAL

# The name must show where it is not left out, or its absence proves nothing.
run -o "$dir/plain.txt"
expect 0 "the report"
run --json -o "$dir/plain.json"
expect 0 "--json"
for file in plain.txt plain.json; do
    grep -qF "$host" "$dir/$file" || fail "$file does not hold the host name $host"
done
grep -qF QX7713-SERIAL "$dir/plain.json" || fail "plain.json does not hold the serial number"
grep -qF '"/devices/pci0000:00/0000:00:00.0"' "$dir/plain.json" || fail "plain.json does not hold the device's path"

# Every document, sanitized.
outputs=(report.txt:'' json.json:--json csv.csv:--csv metrics.prom:--prometheus)
for output in "${outputs[@]}"; do
    file=${output%%:*} option=${output#*:}
    # shellcheck disable=SC2086
    run $option --sanitize -o "$dir/$file"
    expect 0 "${option:-the report} --sanitize"
done
run --diff "$dir/plain.json" --sanitize -o "$dir/diff.txt"
expect 0 "--diff --sanitize against the unsanitized document"
run --diff "$dir/plain.json" --json --sanitize -o "$dir/diff.json"
expect 0 "--diff --json --sanitize"
for file in report.txt json.json csv.csv metrics.prom diff.txt diff.json; do
    [ -s "$dir/$file" ] || fail "$file is empty"
    # The name, and its first part alone, in any case.
    ! grep -qiF -e "$host" -e "halvane-sanitize-$$" "$dir/$file" || fail "$file holds the host name: $(grep -iF "$host" "$dir/$file")"
    ! grep -qiF QX7713 "$dir/$file" || fail "$file holds the serial number"
    ! grep -qF /devices/pci0000 "$dir/$file" || fail "$file holds a device's path"
    grep -qw 'instanceId' "$dir/$file" || fail "$file does not name instanceId as left out"
    grep -qi 'sanitized' "$dir/$file" || fail "$file does not say it was sanitized"
    grep -qF 'HOSTNAME' "$dir/$file" || fail "$file does not name HOSTNAME as left out"
    grep -qw 'serial' "$dir/$file" || fail "$file does not name serial as left out"
done
grep -qx 'Sanitized for sharing; left out: HOSTNAME, instanceId, serial' "$dir/report.txt" || fail "the report's note: $(cat "$dir/report.txt")"
! grep -q '^\[HOSTNAME\]' "$dir/report.txt" || fail "the report has a HOSTNAME line"
grep -qxF 'halvane_sanitized{left_out="HOSTNAME"} 1' "$dir/metrics.prom" || fail "no halvane_sanitized series"
grep -qxF 'halvane_sanitized{left_out="serial"} 1' "$dir/metrics.prom" || fail "no halvane_sanitized series for serial"
grep -qxF 'halvane_sanitized{left_out="instanceId"} 1' "$dir/metrics.prom" || fail "no halvane_sanitized series for instanceId"
promtool check metrics <"$dir/metrics.prom" || fail "promtool refuses the sanitized metrics"
printf 'sanitized for sharing; left out: HOSTNAME, instanceId, serial\n0 added, 0 removed, 0 changed; fingerprints unchanged\n' |
    cmp - "$dir/diff.txt" || fail "the sanitized diff: $(cat "$dir/diff.txt")"

# The documents read back: the JSON is the plain one without the host's
# entry, the serial and the path; the CSV the plain one without them and
# with a last column; the diff document says so.
run --csv -o "$dir/plain.csv"
expect 0 "--csv"
"$py" - "$dir" <<'PY' || exit 1
import csv, json, sys
d = sys.argv[1]
plain, sanitized = (json.load(open(f"{d}/{name}.json")) for name in ("plain", "json"))
problems = []
left_out = ["HOSTNAME", "instanceId", "serial"]
if sanitized.pop("sanitized", None) != left_out: problems.append(f"JSON: no \"sanitized\": {left_out}")
plain["summary"] = [fact for fact in plain["summary"] if fact["name"] != "HOSTNAME"]
if [d["serial"] for d in plain["devices"]] != [None, None, None, "QX7713-SERIAL"]:
    problems.append(f"JSON: the plain document's serials {[d['serial'] for d in plain['devices']]}")
if [d["instanceId"] for d in plain["devices"]] != ["/devices/pci0000:00/0000:00:00.0", None, None, None]:
    problems.append(f"JSON: the plain document's paths {[d['instanceId'] for d in plain['devices']]}")
for device in plain["devices"]: device["serial"] = device["instanceId"] = None
if sanitized != plain: problems.append("JSON: more than the host left out")
if sanitized["formatVersion"] != 3: problems.append("JSON: formatVersion")
rows = [list(csv.reader(open(f"{d}/{name}.csv", newline=''))) for name in ("plain", "csv")]
serial, path = rows[0][0].index("serial"), rows[0][0].index("instance_id")
if rows[0][-1][serial] != "QX7713-SERIAL" or rows[0][1][path] != "/devices/pci0000:00/0000:00:00.0":
    problems.append(f"CSV: the plain serials and paths {rows[0]}")
for row in rows[0][1:]: row[serial] = row[path] = ""
if [row[:-1] for row in rows[1]] != rows[0] or rows[1][0][-1] != "sanitized" or \
        any(row[-1] != "HOSTNAME;instanceId;serial" for row in rows[1][1:]):
    problems.append(f"CSV: {rows[1]}")
diff = json.load(open(f"{d}/diff.json"))
if diff.get("sanitized") != left_out or diff["different"]: problems.append(f"diff document: {diff}")
for p in problems: print("FAIL:", p)
sys.exit(1 if problems else 0)
PY

# Sanitized against unsanitized, both ways, and against this machine: no change.
for pair in "plain.json json.json" "json.json plain.json"; do
    status=0
    # shellcheck disable=SC2086
    (cd "$dir" && "$report" --diff $pair >"$dir/pair.txt") || status=$?
    expect 0 "--diff $pair"
done
run --diff "$dir/json.json" -o "$dir/machine.txt"
expect 0 "--diff of the sanitized document against this machine"
grep -qx '0 added, 0 removed, 0 changed; fingerprints unchanged' "$dir/machine.txt" || fail "$(cat "$dir/machine.txt")"

# In German, the report's note too.
LC_ALL=de_DE.UTF-8 run --sanitize -o "$dir/de.txt"
expect 0 "German report"
grep -qx 'Zum Weitergeben bereinigt; weggelassen: HOSTNAME, instanceId, serial' "$dir/de.txt" || fail "the German note: $(cat "$dir/de.txt")"

# Where a document is not written once, refused.
for options in "-l" "-t" "--watch" "--watch --json" "-d 8086:"; do
    # shellcheck disable=SC2086
    "$report" --sys-root "$root" $options --sanitize >"$dir/out" 2>"$dir/err"
    status=$?
    expect 2 "$options --sanitize"
    grep -q -e '--sanitize applies to a document written once' "$dir/err" || fail "$options --sanitize said: $(cat "$dir/err")"
    [ ! -s "$dir/out" ] || fail "$options --sanitize wrote: $(cat "$dir/out")"
done
echo "sanitize: every document without $host"
