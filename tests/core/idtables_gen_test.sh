#!/usr/bin/env bash
# The generator refuses broken lists, naming the line, and keeps odd names whole.
set -u
gen=$1; dir=$2
mkdir -p "$dir"
good_usb="$dir/good-usb.ids"
printf '0001  V\n\t0001  D\n' > "$good_usb"
fail=0

expect_refusal() {  # name, expected message part, list text
    printf "$3" > "$dir/$1.ids"
    if out=$("$gen" "$dir/$1.ids" "$good_usb" "$dir/$1.cpp" 2>&1); then
        echo "FAIL $1: accepted"; fail=1
    elif ! grep -q -- "$2" <<<"$out"; then
        echo "FAIL $1: message '$out' lacks '$2'"; fail=1
    else
        echo "ok   $1: $out"
    fi
}

expect_refusal order      "order.ids:2: vendor identifiers out of order" '0002  A\n0001  B\n'
expect_refusal dupvendor  ":3: duplicate vendor identifier" '0001  A\n\t0001  X\n0001  B\n'
expect_refusal devorder   ":3: device identifiers out of order" '0001  A\n\t0002  X\n\t0001  Y\n'
expect_refusal dupdevice  ":3: duplicate device identifier" '0001  A\n\t0002  X\n\t0002  Y\n'
expect_refusal orphan     ":2: device line without a vendor" '# c\n\t0001  X\n0001  A\n'
expect_refusal emptyname  ":1: empty name" '0001  \n'
expect_refusal badhex     ":2: bad hex" '0001  A\n00G2  B\n'
expect_refusal badhexdev  ":2: bad hex" '0001  A\n\t0x01  B\n'
expect_refusal oneblank   ":1: expected two blanks" '0001 A\n'
expect_refusal novendor   "no vendor lines" '# only a comment\n'

# Names are kept byte for byte; third-level lines, comments and later sections give no rows.
printf '# c\n0001  A\n\t0001   lead\n\t\t0001 0001  sub\n\t0002  50%% "q" \\\\x \xc3\xbc\n0003  B\n\n# c\nC 00  Class\n\t00  Sub\n0004  Late\n' > "$dir/names.ids"
if "$gen" "$dir/names.ids" "$good_usb" "$dir/names.cpp" >/dev/null; then
    grep -q 'PciVendorCount = 2;' "$dir/names.cpp" || { echo "FAIL names: vendor count"; fail=1; }
    grep -q 'PciDeviceCount = 2;' "$dir/names.cpp" || { echo "FAIL names: device count"; fail=1; }
    grep -q -F '\000 lead\000' "$dir/names.cpp" || { echo "FAIL names: leading blank"; fail=1; }
    grep -q -F '50% \042q\042 \134\134x \303\274\000' "$dir/names.cpp" || { echo "FAIL names: bytes"; fail=1; }
else
    echo "FAIL names: refused"; fail=1
fi
[ $fail = 0 ] && echo "generator refusals: all ok"
exit $fail
