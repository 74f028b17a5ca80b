#!/usr/bin/env bash
# A tree made by someone hostile: escape sequences, an OSC title, CR and LF,
# DEL, a lone 0x9B, C1 controls, U+202E and bytes that are no UTF-8, in
# folder names, uevent, driver links, USB strings, interface names and the
# speed file; a byte 0xff and the text \xff in two folder names, which stay
# two series. Every output holds no control but line feed and tab, no C1 and
# no bidirectional control; the JSON parses; promtool accepts the metrics
# and node_exporter serves them without a scrape error.
# usage: hostile_test.sh HALVANE_REPORT
set -uo pipefail
report=$1
py=/usr/bin/python3
source "$(dirname "$0")/test_kit.sh" hostile
source "$(dirname "$0")/hostile_tree.sh"

# Every output's bytes: line feed and tab are the only controls, and what
# is there is UTF-8 without C1 or bidirectional controls.
check_bytes() {  # label, file
    "$py" - "$1" "$2" <<'PY' || exit 1
import sys
label, path = sys.argv[1], sys.argv[2]
data = open(path, 'rb').read()
if '--csv' in label:
    data = data.replace(b'\r\n', b'\n')  # RFC 4180's line ends, and only those
bad = [b for b in data if (b < 0x20 and b not in (0x0a, 0x09)) or b == 0x7f]
if bad:
    sys.exit(f"FAIL {label}: control bytes {sorted(set(bad))}")
try:
    text = data.decode('utf-8')
except UnicodeDecodeError as e:
    sys.exit(f"FAIL {label}: not UTF-8: {e}")
for c in text:
    o = ord(c)
    if 0x80 <= o <= 0x9f or o in (0x61c, 0x200e, 0x200f) or 0x202a <= o <= 0x202e or 0x2066 <= o <= 0x2069:
        sys.exit(f"FAIL {label}: U+{o:04X} in the output")
for line in text.split('\n'):
    if line.startswith(('0000:00:99.0', '1-9 ')):
        sys.exit(f"FAIL {label}: a forged line: {line!r}")
PY
}

for form in "-l" "-lv" "-t" "" "--json" "--prometheus" "--csv" "--html"; do
    # shellcheck disable=SC2086
    "$report" $form --sys-root "$root" >"$dir/out" 2>"$dir/err"
    status=$?
    [ $status = 0 ] || fail "halvane-report $form: status $status: $(cat "$dir/err")"
    check_bytes "halvane-report $form" "$dir/out"
    check_bytes "halvane-report $form (standard error)" "$dir/err"
    echo "ok   halvane-report ${form:-(report)}: $(wc -l <"$dir/out") lines, no control, C1 or bidi character"
done

"$report" --json --sys-root "$root" >"$dir/doc.json" || fail "--json"
"$py" - "$dir/doc.json" <<'PY' || exit 1
import json, sys
doc = json.load(open(sys.argv[1], encoding='utf-8'))
raw = open(sys.argv[1], encoding='utf-8').read()
devices = {d['address']: d for d in doc['devices']}
usb = devices['1-1']
# The document keeps what the device said, escaped only where JSON lets it.
assert usb['manufacturer'] == 'Evil\u009b2J\ufffd1m\u007fCorp', usb['manufacturer']
assert usb['product'].startswith('\u202egpj.exe'), usb['product']
assert usb['serial'] == 'SN\u001b]0;owned\u0007\u009b\u202e\ufffd', usb['serial']
assert '\\u009b' in raw and '\\u202e' in raw, 'C1 and U+202E are escaped'
print(f"ok   JSON parses: {len(doc['devices'])} devices")
PY

for tool in prometheus-node-exporter promtool curl; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed (scripts/setup.sh installs it)"; exit 77; }
done
mkdir "$dir/textfile"
"$report" --prometheus --sys-root "$root" -o "$dir/textfile/halvane.prom" || fail "--prometheus -o"
promtool check metrics <"$dir/textfile/halvane.prom" || fail "promtool check metrics refused the file"
[ "$(grep -c '^halvane_device_info{.*address="0000:00:04\.' "$dir/textfile/halvane.prom")" = 2 ] ||
    fail "the two devices with undecodable names are not two series"
[ "$(grep -c '^halvane_device_info{.*address="0000:00:05\.0' "$dir/textfile/halvane.prom")" = 2 ] ||
    fail "a byte 0xff and the text \\xff are not two series"
# No two series of a family with the same labels (node_exporter would drop
# the file: "collected before with the same name and label values").
twice=$(grep -v '^#' "$dir/textfile/halvane.prom" | sed 's/ [^ ]*$//' | sort | uniq -d)
[ -z "$twice" ] || fail "series with the same name and labels: $twice"
sets=$(grep -c '^halvane_device_info{' "$dir/textfile/halvane.prom")
[ "$sets" = 8 ] || fail "$sets device series, not 8"
serve_textfile "$dir/textfile" "$dir/exporter.log"
grep -q '^node_textfile_scrape_error 0$' <<<"$metrics" || { cat "$dir/exporter.log"; fail "node_exporter could not read the file"; }
served=$(grep -c '^halvane_device_info{' <<<"$metrics")
[ "$served" = 8 ] || fail "node_exporter serves $served device series, not 8"
echo "ok   promtool accepts the metrics, each label set once; node_exporter serves all 8 devices"
