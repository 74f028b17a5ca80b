#!/usr/bin/env bash
# scripts/update-ids.sh on a scratch data folder: a good pair of lists is
# taken whole and the counts before and after are printed; a list the
# generator refuses, one dated before data/'s or not dated (without
# --older), a missing file or a bad command line changes nothing.
set -u
script=$1; gen=$2; dir=$3
rm -rf "$dir"
mkdir -p "$dir"
fail=0
check() { if eval "$2"; then echo "ok   $1"; else echo "FAIL $1"; fail=1; fi; }

data=$dir/data
mkdir "$data"
printf '#\tVersion: 2020.01.01\n#\tDate:    2020-01-01 10:00:00\n0001  A\n\t0001  D\nC 00  Class\n' > "$data/pci.ids"
printf '# Version: 2021.02.02\n# Date:    2021-02-02 09:00:00\n0001  U\n' > "$data/usb.ids"
printf 'old notice\n' > "$data/pci.ids.copyright"
cp -r "$data" "$dir/original"
run() { HALVANE_DATA_DIR=$data HALVANE_IDTABLES_GEN=$gen bash "$script" "$@" >"$dir/out" 2>&1; }
unchanged() { diff -r "$dir/original" "$data" >/dev/null; }

# Newer lists: one vendor more, one device more; the USB list is a symbolic
# link, as Debian's is, and its file is copied.
printf '#\tVersion: 2024.03.03\n#\tDate:    2024-03-03 11:00:00\n0001  A\n\t0001  D\n\t0002  E\n0002  B\nC 00  Class\n' > "$dir/new-pci.ids"
printf '# Version: 2024.04.04\n# Date:    2024-04-04 09:00:00\n0001  U\n\t0001  P\n0002  W\n' > "$dir/usb-target.ids"
ln -s usb-target.ids "$dir/new-usb.ids"
run "$dir/new-pci.ids" "$dir/new-usb.ids"; rc=$?
check "good lists taken (exit $rc)" '[ $rc -eq 0 ]'
check "pci.ids replaced byte for byte" 'cmp -s "$dir/new-pci.ids" "$data/pci.ids"'
check "usb.ids is the linked file, not a link" '[ ! -L "$data/usb.ids" ] && cmp -s "$dir/usb-target.ids" "$data/usb.ids"'
check "notices kept for lists given by hand" 'grep -qx "old notice" "$data/pci.ids.copyright"'
check "counts before" 'grep -qx "before: ID tables: PCI 1 vendors, 1 devices; USB 1 vendors, 0 devices" "$dir/out"'
check "counts after" 'grep -qx "after:  ID tables: PCI 2 vendors, 2 devices; USB 2 vendors, 1 devices" "$dir/out"'
check "list versions before and after" 'grep -qx "PCI list before: version 2020.01.01, date 2020-01-01 10:00:00" "$dir/out" &&
    grep -qx "USB list after:  version 2024.04.04, date 2024-04-04 09:00:00" "$dir/out"'
check "no temporary file left" '[ -z "$(ls -A "$data" | grep "^\.")" ]'
cp -r "$data/." "$dir/original/"

# Refusals leave data/ exactly as it was.
printf '#\tDate:    2025-01-01 00:00:00\n0002  B\n0001  A\n' > "$dir/bad.ids"
run "$dir/bad.ids" "$dir/new-usb.ids"; rc=$?
check "refused list: exit 1 ($rc)" '[ $rc -eq 1 ]'
check "refused list: the generator names file and line" 'grep -q "bad.ids:3: vendor identifiers out of order" "$dir/out"'
check "refused list: data unchanged" unchanged
run "$dir/missing.ids" "$dir/new-usb.ids"; rc=$?
check "missing list: exit 1 ($rc)" '[ $rc -eq 1 ]'
check "missing list: data unchanged" unchanged
run "$dir/new-pci.ids" "$dir/new-usb.ids"; rc=$?
check "the same lists again: left as they are (exit $rc)" '[ $rc -eq 0 ] && grep -qx "data/usb.ids: unchanged" "$dir/out" && unchanged'

# Dates: an older or undated list is refused unless --older says so; a list
# of the same date with other contents is taken.
printf '#\tDate:    2024-03-03 10:59:59\n0001  A\n' > "$dir/older-pci.ids"
printf '0001  A\n' > "$dir/undated-pci.ids"
printf '#\tDate:    2024-03-03 11:00:00\n0001  A\n\t0001  D\n0003  C\n' > "$dir/same-date-pci.ids"
run "$dir/older-pci.ids" "$dir/new-usb.ids"; rc=$?
check "older list: exit 1 ($rc)" '[ $rc -eq 1 ] && grep -q "dated 2024-03-03 10:59:59, before data/pci.ids (2024-03-03 11:00:00); give --older" "$dir/out"'
check "older list: data unchanged" unchanged
run "$dir/undated-pci.ids" "$dir/new-usb.ids"; rc=$?
check "undated list: exit 1 ($rc)" '[ $rc -eq 1 ] && grep -q "undated-pci.ids has no \"# Date:\" header" "$dir/out"'
check "undated list: data unchanged" unchanged
run "$dir/same-date-pci.ids" "$dir/new-usb.ids"; rc=$?
check "same date, other contents: taken (exit $rc)" '[ $rc -eq 0 ] && cmp -s "$dir/same-date-pci.ids" "$data/pci.ids"'
run --older "$dir/undated-pci.ids" "$dir/new-usb.ids"; rc=$?
check "undated list with --older: taken (exit $rc)" '[ $rc -eq 0 ] && cmp -s "$dir/undated-pci.ids" "$data/pci.ids"'
run "$dir/older-pci.ids" "$dir/new-usb.ids"; rc=$?
check "after an undated list, a dated one is not older (exit $rc)" '[ $rc -eq 0 ]'

run --debian unstable "$dir/new-pci.ids" "$dir/new-usb.ids"; rc=$?
check "a suite and two files: usage, exit 2 ($rc)" '[ $rc -eq 2 ] && grep -q "^usage:" "$dir/out"'
run "$dir/new-pci.ids"; rc=$?
check "one argument: usage, exit 2 ($rc)" '[ $rc -eq 2 ] && grep -q "^usage:" "$dir/out"'

[ $fail -eq 0 ] || { cat "$dir/out"; exit 1; }
