#!/usr/bin/env bash
# The Windows reader's device records, under Wine with the device-service
# stand-in: for every fixture that has an expectation in records/NAME.expected,
# device_records.exe's listing with every field asked for must be that file
# exactly, and the stand-in's call log must show each property of each
# device read at most once (a call that found its buffer too small and the
# one retry that follows count as one read). With no field asked for, no
# property beyond the hardware IDs, install state and what the address is
# made of (bus number, address and location of PCI; location paths) is read.
# usage: device_records_test.sh WINE_RUN PREFIX PROGRAM STANDIN FIXTURES EXPECTED WORK
set -euo pipefail
wine_run=$1 prefix=$2 program=$3 standin=$4 fixtures=$5 expected=$6 work=$7
rm -rf "$work"
mkdir -p "$work/app"
cp "$program" "$standin" "$work/app/"
exe=$work/app/$(basename "$program")
# The prefix is booted with the system's own setupapi, which wineboot needs.
[ -f "$prefix/system.reg" ] || "$wine_run" "$prefix" cmd.exe /c exit 0 >/dev/null 2>&1
export WINEDLLOVERRIDES="setupapi=n;mscoree,mshtml="
windows_path() { echo "Z:$1" | tr / '\\'; }
status=0
fail() { echo "FAIL: $*"; status=1; }

# run NAME FIELDS: the listing of fixture NAME in $work/NAME.FIELDS.out, its
# calls in .calls
run() {
    local name=$1 fields=$2
    HALVANE_TEST_DEVICES=$(windows_path "$fixtures/$name.devices") \
    HALVANE_TEST_CALLS=$(windows_path "$work/$name.$fields.calls") \
        "$wine_run" "$prefix" "$exe" "$fields" >"$work/$name.$fields.out" 2>"$work/$name.$fields.err" ||
        fail "$name: device_records.exe $fields exited $?: $(cat "$work/$name.$fields.err")"
    # A slip in a fixture is named by the stand-in (Wine and X may say
    # things of their own there).
    ! grep -q 'setupapi stand-in' "$work/$name.$fields.err" || fail "$name: $(cat "$work/$name.$fields.err")"
}

count=0
for want in "$expected"/*.expected; do
    name=$(basename "$want" .expected)
    count=$((count + 1))
    run "$name" all
    diff -u "$want" "$work/$name.all.out" >"$work/$name.diff" || fail "$name: records differ:
$(cat "$work/$name.diff")"
    # One read per property per device: the call, the set, the device and
    # the property; a "too small" answer is the first half of a read.
    repeated=$(grep -E '^SetupDiGet(DeviceRegistryProperty[AW]|DeviceProperty[W]|DeviceInstanceIdW) ' \
        "$work/$name.all.calls" | grep -v ': too small$' | sed -E 's/ buffer [0-9]+//; s/: .*//' | sort | uniq -d)
    [ -z "$repeated" ] || fail "$name: properties read more than once: $repeated"
    run "$name" ids
    extra=$(grep -E '^SetupDiGet(DeviceRegistryProperty[AW]|DeviceProperty[W]|DeviceInstanceIdW) ' "$work/$name.ids.calls" |
        grep -vE ' property (1|21|28|34)[ :]| DEVPKEY_Device_Location(Info|Paths)[ :]' || true)
    [ -z "$extra" ] || fail "$name: properties read with no field asked for: $(echo "$extra" | head -3)"
done
[ "$count" -gt 0 ] || fail "no expectations in $expected"
[ $status -eq 0 ] && echo "device records: $count fixtures as expected"
exit $status
