#!/usr/bin/env bash
# The generator refuses broken lists, naming the file, the line and the reason,
# writes nothing then, and keeps odd names whole.
set -u
gen=$1; dir=$2
rm -rf "$dir"; mkdir -p "$dir"
good="$dir/good.ids"
printf '0001  V\n\t0001  D\n' > "$good"
fail=0

# The rows of a generated source, names decoded: TABLE VENDOR [DEVICE] NAME.
dump() { python3 "$(dirname "$0")/dump_tables.py" "$1"; }

# Runs the generator with a time limit: a hang is a failure, not a stuck build.
run_gen() { timeout 20 "$gen" "$@" 2>&1; }

# name, expected message part, list text, [pci|usb]: the list stands in for
# that one of the two inputs, the other is a good list.
expect_refusal() {
    local list="$dir/$1.ids" out status
    printf "$3" > "$list"
    if [ "${4:-pci}" = usb ]; then
        out=$(run_gen "$good" "$list" "$dir/$1.cpp"); status=$?
    else
        out=$(run_gen "$list" "$good" "$dir/$1.cpp"); status=$?
    fi
    if [ $status = 0 ]; then
        echo "FAIL $1: accepted"; fail=1
    elif [ $status = 124 ]; then
        echo "FAIL $1: hung"; fail=1
    elif ! grep -q -F -- "$2" <<<"$out"; then
        echo "FAIL $1: message '$out' lacks '$2'"; fail=1
    elif [ -e "$dir/$1.cpp" ]; then
        echo "FAIL $1: wrote an output"; fail=1
    else
        echo "ok   $1: $out"
    fi
}

expect_refusal order      "order.ids:2: vendor identifiers out of order" '0002  A\n0001  B\n'
expect_refusal dupvendor  "dupvendor.ids:3: duplicate vendor identifier" '0001  A\n\t0001  X\n0001  B\n'
expect_refusal devorder   ":3: device identifiers out of order" '0001  A\n\t0002  X\n\t0001  Y\n'
expect_refusal dupdevice  ":3: duplicate device identifier" '0001  A\n\t0002  X\n\t0002  Y\n'
expect_refusal orphan     ":2: device line without a vendor" '# c\n\t0001  X\n0001  A\n'
expect_refusal orphandeep ":1: subsystem or interface line without a device line" '\t\t0001 0001  X\n0001  A\n'
expect_refusal deepnodev  ":2: subsystem or interface line without a device line" '0001  A\n\t\t0001 0001  X\n'
expect_refusal emptyname  ":1: empty name" '0001  \n'
expect_refusal blankname  ":1: name of only blanks" '0001     \n'
expect_refusal blankdev   ":2: name of only blanks" '0001  A\n\t0001   \n'
expect_refusal nulname    ":1: NUL byte in name" '0001  A\0B\n0002  C\n'
expect_refusal nuldevice  ":2: NUL byte in name" '0001  A\n\t0001  \0\n'
expect_refusal tabname    ":1: control character in name" '0001  A\tB\n'
expect_refusal escname    ":2: control character in name" '0001  A\n\t0001  X\033[31m\n'
expect_refusal delname    ":1: control character in name" '0001  A\177\n'
# A name is shown as it stands: it must be UTF-8 and free of C1 controls
# (U+009B alone is a terminal's control sequence introducer).
expect_refusal badutf8    ":2: name is not valid UTF-8" '0001  A\n\t0001  bad \377 end\n'
expect_refusal cututf8    ":1: name is not valid UTF-8" '0001  A\303\n'
expect_refusal overlong   ":1: name is not valid UTF-8" '0001  A\300\257\n'
expect_refusal c1name     ":2: C1 control character in name" '0001  A\n\t0001  X\302\2331m\n'
expect_refusal c1usb      ":1: C1 control character in name" '0001  N\302\205L\n' usb
expect_refusal crline     ":1: carriage return" '0001  A\r\n'
expect_refusal badhex     ":2: bad hex identifier: expected a vendor line" '0001  A\n00G2  B\n'
expect_refusal badhexdev  ":2: bad hex identifier: expected a device line" '0001  A\n\t0x01  B\n'
expect_refusal oneblank   ":1: expected two blanks after the identifier: expected a vendor line" '0001 A\n'
# Lines that once passed for a section header and silently ended the list.
expect_refusal beef       ":2: expected two blanks after the identifier: expected a vendor line (four hex digits, two blanks, a name) or a section header" '0001  A\nBEEF Cow\n0002  B\n'
expect_refusal threehex   ":2: bad hex identifier: expected a vendor line" '0001  A\nABC  Three\n0002  B\n'
expect_refusal unknowntag ":2: bad hex identifier" '0001  A\nX 00  Unknown\n0002  B\n'
expect_refusal taghexless ":2: bad hex identifier" '0001  A\nC xx  Class\n0002  B\n'
expect_refusal tagoneblank ":2: bad hex identifier" '0001  A\nC 00 Class\n0002  B\n'
expect_refusal usbtaginpci ":2: bad hex identifier" '0001  A\nHID 21  HID\n0002  B\n'
expect_refusal usbbeef    "usbbeef.ids:2: expected two blanks" '0001  A\nBEEF Cow\n' usb
expect_refusal novendor   "no vendor lines" '# only a comment\n'
expect_refusal onlyheader ":1: no vendor lines" 'C 00  Class\n'
# A version or date in the header is shown as it stands: only short, printable ASCII.
expect_refusal ctlversion ":2: header field Version: not printable ASCII" '#\n# Version: 1\0332\n0001  A\n'
expect_refusal utfdate    ":1: header field Date: not printable ASCII" '# Date: 2025-01-01 \xc3\xa9t\xc3\xa9\n0001  A\n'
expect_refusal longdate   ":1: header field Date: longer than 64 characters" "# Date: $(printf '%065d' 0)\\n0001  A\\n"

# The lists' versions and dates beside the tables: from the header comments
# (blanks around a value dropped, the first of each kind), "unknown" for what
# a list lacks; a comment below the first entry is no header.
expect_facts() {  # name, list text, bus (pci|usb), expected version, expected date
    local list="$dir/$1.ids" prefix=Pci field expected
    printf "$2" > "$list"
    if [ "$3" = usb ]; then
        prefix=Usb
        run_gen "$good" "$list" "$dir/$1.cpp" >/dev/null
    else
        run_gen "$list" "$good" "$dir/$1.cpp" >/dev/null
    fi || { echo "FAIL $1: refused"; fail=1; return; }
    for field in "Version:$4" "Date:$5"; do
        expected="extern const char $prefix""Ids${field%%:*}[] = \"${field#*:}\";"
        grep -qxF "$expected" "$dir/$1.cpp" || { echo "FAIL $1: lacks $expected"; grep Ids "$dir/$1.cpp"; fail=1; }
    done
}
expect_facts pciheader  '#\n#\tList of PCI IDs\n#\n#\tVersion: 2023.04.10\n#\tDate:    2023-04-10 20:08:02\n#\n\n0001  V\n' pci 2023.04.10 '2023-04-10 20:08:02'
expect_facts usbheader  '# Version: 2025.07.26\n# Date:    2025-07-26 20:34:01\n0001  V\n' usb 2025.07.26 '2025-07-26 20:34:01'
expect_facts blanks     '# Version:  1.2  \n#Date:\t2025-01-01\t\n0001  V\n' pci 1.2 2025-01-01
expect_facts noheader   '0001  V\n\t0001  D\n' pci unknown unknown
expect_facts emptyvalue '# Version:\n# Date:   \n0001  V\n' usb unknown unknown
expect_facts firstwins  '# Version: 1\n# Version: 2\n# Date: d1\n# Date: d2\n0001  V\n' pci 1 d1
expect_facts late       '# Version: 1\n0001  V\n# Date: 2025-01-01\n' pci 1 unknown
expect_facts othernames '# Versions: 7\n# Update Date: 2025\n0001  V\n' pci unknown unknown
grep -qxF 'extern const char UsbIdsVersion[] = "unknown";' "$dir/pciheader.cpp" || { echo "FAIL pciheader: USB facts"; fail=1; }

# Inputs and outputs that are not regular files are refused at once.
mkfifo "$dir/fifo.ids" "$dir/fifo.cpp"
expect_path_refusal() {  # name, expected message part, generator arguments...
    local name=$1 message=$2 out status; shift 2
    out=$(run_gen "$@"); status=$?
    if [ $status = 0 ] || [ $status = 124 ] || ! grep -q -F -- "$message" <<<"$out"; then
        echo "FAIL $name: status $status, '$out'"; fail=1
    else
        echo "ok   $name: $out"
    fi
}
expect_path_refusal fifoin   "fifo.ids: not a regular file" "$dir/fifo.ids" "$good" "$dir/fifoin.cpp"
expect_path_refusal fifousb  "fifo.ids: not a regular file" "$good" "$dir/fifo.ids" "$dir/fifousb.cpp"
expect_path_refusal dirin    "$dir: not a regular file" "$dir" "$good" "$dir/dirin.cpp"
expect_path_refusal missing  "absent.ids: no such file" "$dir/absent.ids" "$good" "$dir/missing.cpp"
expect_path_refusal fifoout  "fifo.cpp: not a regular file" "$good" "$good" "$dir/fifo.cpp"
expect_path_refusal fullout  "/dev/full: not a regular file" "$good" "$good" /dev/full
expect_path_refusal dirout   "$dir: not a regular file" "$good" "$good" "$dir"
expect_path_refusal nofolder "nofolder/x.cpp: cannot write" "$good" "$good" "$dir/nofolder/x.cpp"
for f in fifoin fifousb dirin missing; do
    [ -e "$dir/$f.cpp" ] && { echo "FAIL $f: wrote an output"; fail=1; }
done

# An existing output is compared in full, not by prefix: the same tables
# followed by more bytes are replaced; an identical output is left untouched.
run_gen "$good" "$good" "$dir/same.cpp" >/dev/null || { echo "FAIL same: refused"; fail=1; }
cp "$dir/same.cpp" "$dir/longer.cpp"; echo "// more" >> "$dir/longer.cpp"
run_gen "$good" "$good" "$dir/longer.cpp" >/dev/null
cmp -s "$dir/same.cpp" "$dir/longer.cpp" || { echo "FAIL longer: old output with extra bytes kept"; fail=1; }
touch -d '2001-01-01' "$dir/same.cpp"
run_gen "$good" "$good" "$dir/same.cpp" >/dev/null
[ "$(stat -c %Y "$dir/same.cpp")" = "$(date -d 2001-01-01 +%s)" ] || { echo "FAIL same: rewritten"; fail=1; }
ls "$dir"/*.tmp* >/dev/null 2>&1 && { echo "FAIL: temporary files left"; fail=1; }

# Names are kept byte for byte; third-level lines, comments and later sections give no rows.
printf '# c\n0001  A\n\t0001   lead\n\t\t0001 0001  sub\n\t0002  50%% "q" \\\\x \xc3\xbc\n0003  B\n\n# c\nC 00  Class\n\t00  Sub\n0004  Late\n' > "$dir/names.ids"
# usb.ids ends its vendor list at any of its own tags, here one other than C.
printf '0001  V\n\t0001  D\n\t\t01  Interface\nHUT 00  Undefined\n\t000  Undefined\n0005  Late\n' > "$dir/names-usb.ids"
if run_gen "$dir/names.ids" "$dir/names-usb.ids" "$dir/names.cpp" >/dev/null; then
    grep -q 'PciVendorCount = 2;' "$dir/names.cpp" || { echo "FAIL names: vendor count"; fail=1; }
    grep -q 'PciDeviceCount = 2;' "$dir/names.cpp" || { echo "FAIL names: device count"; fail=1; }
    grep -q 'UsbVendorCount = 1;' "$dir/names.cpp" || { echo "FAIL names: USB vendor count"; fail=1; }
    grep -q 'UsbDeviceCount = 1;' "$dir/names.cpp" || { echo "FAIL names: USB device count"; fail=1; }
    expected=$(printf 'PciVendorTable 0001 A\nPciVendorTable 0003 B\nPciDeviceTable 0001 0001  lead\nPciDeviceTable 0001 0002 50%% "q" \\\\x \xc3\xbc\nUsbVendorTable 0001 V\nUsbDeviceTable 0001 0001 D')
    [ "$(dump "$dir/names.cpp")" = "$expected" ] || { echo "FAIL names: rows"; dump "$dir/names.cpp"; fail=1; }
else
    echo "FAIL names: refused"; fail=1
fi
# For the Windows builds names are written in code page 1252: each character
# the code page lacks, and each byte that starts no UTF-8 sequence, is one '?',
# and the names that needed one are listed. Without --names, or with utf-8,
# the bytes stay as the list holds them.
printf '0001  F\xc3\xbcr \xc2\xae \xc3\x97 \xc2\xb2 \xe2\x82\xac \xc5\xb8\n\t0001  Kanji \xe6\xbc\xa2 emoji \xf0\x9f\x98\x80 end\n\t0002  Omega \xce\xa9\n' > "$dir/cp.ids"
if out=$(run_gen --names cp1252 "$dir/cp.ids" "$good" "$dir/cp.cpp"); then
    expected=$(printf 'PciVendorTable 0001 F\xfcr \xae \xd7 \xb2 \x80 \x9f\nPciDeviceTable 0001 0001 Kanji ? emoji ? end\nPciDeviceTable 0001 0002 Omega ?')
    [ "$(dump "$dir/cp.cpp" | head -3)" = "$expected" ] || { echo "FAIL cp1252: rows"; dump "$dir/cp.cpp"; fail=1; }
    expected_list=$(printf 'PCI device 0001:0001 "Kanji \xe6\xbc\xa2 emoji \xf0\x9f\x98\x80 end": 2 character(s) outside code page 1252 written as %s\nPCI device 0001:0002 "Omega \xce\xa9": 1 character(s) outside code page 1252 written as %s' "'?'" "'?'")
    [ "$(tail -n +2 <<<"$out")" = "$expected_list" ] || { echo "FAIL cp1252: listed names: $out"; fail=1; }
else
    echo "FAIL cp1252: refused: $out"; fail=1
fi
for names in "" "--names utf-8"; do
    run_gen $names "$dir/cp.ids" "$good" "$dir/utf8.cpp" >/dev/null || { echo "FAIL utf-8 '$names': refused"; fail=1; }
    [ "$(dump "$dir/utf8.cpp" | head -1)" = "$(printf 'PciVendorTable 0001 F\xc3\xbcr \xc2\xae \xc3\x97 \xc2\xb2 \xe2\x82\xac \xc5\xb8')" ] ||
        { echo "FAIL utf-8 '$names': bytes changed"; fail=1; }
done
out=$(run_gen --names latin1 "$good" "$good" "$dir/latin1.cpp"); status=$?
[ $status = 2 ] && grep -q usage <<<"$out" && [ ! -e "$dir/latin1.cpp" ] || { echo "FAIL unknown encoding: status $status, '$out'"; fail=1; }

[ $fail = 0 ] && echo "generator refusals: all ok"
exit $fail
