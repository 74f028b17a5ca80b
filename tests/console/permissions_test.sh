#!/usr/bin/env bash
# -o as an unprivileged user meets the same refusals a shell redirection
# would, and a partial scan replaces nothing:
# - a 0444 file, and a root-owned file in a world-writable folder, are
#   refused with status 1 and left byte for byte; so is a writable file in a
#   folder the caller may not write, with a message saying why;
# - a file whose group the caller cannot give a new file is refused, not
#   handed over; root replacing someone's file keeps owner, group and mode;
# - a device folder that cannot be read is named, status 1, the old output
#   kept; a listing shows the rest and still ends with status 1.
# Needs root to make the files and to run as nobody (else skipped).
# usage: permissions_test.sh HALVANE_REPORT
set -uo pipefail
report=$1
[ "$(id -u)" = 0 ] || { echo "SKIP: needs root to run as another user"; exit 77; }
id nobody >/dev/null 2>&1 && getent group nogroup >/dev/null || { echo "SKIP: no user nobody or group nogroup"; exit 77; }
dir=$(mktemp -d /tmp/halvane-perm-XXXXXX)
trap 'rm -rf "$dir"' EXIT
chmod 755 "$dir"
# nobody runs a copy of the program in this folder: the build may sit in a
# folder only its owner can enter. Under an emulator the copied launcher runs
# a copied program.
install -m 755 "$report" "$dir/halvane-report"
if [ -n "${HALVANE_REPORT_BINARY:-}" ]; then
    install -m 755 "$HALVANE_REPORT_BINARY" "$dir/halvane-report.bin"
    export HALVANE_REPORT_BINARY=$dir/halvane-report.bin
fi
report=$dir/halvane-report
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
failures=0
as_nobody() { setpriv --reuid=nobody --regid=nogroup --clear-groups -- "$@"; }

# A small machine everyone may read.
sys=$dir/sys
mkdir -p "$sys/bus/pci/devices/0000:00:01.0" "$sys/bus/pci/devices/0000:00:02.0"
printf '0x8086\n' >"$sys/bus/pci/devices/0000:00:01.0/vendor"
printf '0x1237\n' >"$sys/bus/pci/devices/0000:00:01.0/device"
printf '0x8086\n' >"$sys/bus/pci/devices/0000:00:02.0/vendor"
printf '0x100e\n' >"$sys/bus/pci/devices/0000:00:02.0/device"
chmod -R a+rX "$sys"

# expect_refusal LABEL FILE MESSAGE [OPTIONS...]: as nobody, status 1, the
# message on standard error, the file unchanged (bytes, owner, mode).
expect_refusal() {
    local label=$1 file=$2 message=$3; shift 3
    local before after status
    before=$(stat -c '%U:%G %a' "$file"; sha256sum <"$file")
    as_nobody "$report" --sys-root "$sys" "$@" -o "$file" 2>"$dir/err" >/dev/null
    status=$?
    after=$(stat -c '%U:%G %a' "$file"; sha256sum <"$file")
    if [ $status != 1 ]; then fail "$label: status $status, not 1"
    elif ! grep -qF -- "$message" "$dir/err"; then fail "$label: message '$(cat "$dir/err")' lacks '$message'"
    elif [ "$before" != "$after" ]; then fail "$label: the file changed: $before -> $after"
    elif ls -A "$(dirname "$file")" | grep -q '^\.halvane-report\.'; then fail "$label: a temporary file was left"
    else echo "ok   $label: $(cat "$dir/err")"
    fi
}

mkdir "$dir/own" && chown nobody:nogroup "$dir/own"
printf 'old report\n' >"$dir/own/readonly.txt"
chown nobody:nogroup "$dir/own/readonly.txt" && chmod 0444 "$dir/own/readonly.txt"
expect_refusal "a 0444 file" "$dir/own/readonly.txt" "cannot write $dir/own/readonly.txt: Permission denied"

mkdir "$dir/shared" && chmod 0777 "$dir/shared"
printf 'root-owned\n' >"$dir/shared/root.txt" && chmod 0644 "$dir/shared/root.txt"
expect_refusal "a root-owned file in a world-writable folder" "$dir/shared/root.txt" "Permission denied"
expect_refusal "the same as JSON" "$dir/shared/root.txt" "Permission denied" --json

# A file nobody may write in a folder it may not: the shell would write it,
# a replacement in one step cannot be made there, and the message says so.
mkdir "$dir/closed" && chmod 0755 "$dir/closed"
printf 'nobody writes here\n' >"$dir/closed/open.txt" && chown nobody:nogroup "$dir/closed/open.txt"
expect_refusal "a writable file in a folder that is not" "$dir/closed/open.txt" \
    "which needs its folder $dir/closed writable (Permission denied); write to a file in a writable folder, or to standard output"

printf 'mine, group root\n' >"$dir/own/group.txt"
chown nobody:root "$dir/own/group.txt" && chmod 0664 "$dir/own/group.txt"
expect_refusal "a file whose group the caller cannot keep" "$dir/own/group.txt" "keeping its owner and group"

# Allowed: nobody replaces its own file; root replaces nobody's and keeps
# what the file had.
printf 'old\n' >"$dir/own/fine.txt" && chown nobody:nogroup "$dir/own/fine.txt" && chmod 0640 "$dir/own/fine.txt"
as_nobody "$report" --sys-root "$sys" -o "$dir/own/fine.txt" || fail "nobody could not replace its own file"
[ "$(stat -c '%U:%G %a' "$dir/own/fine.txt")" = "nobody:nogroup 640" ] || fail "nobody's own file: $(stat -c '%U:%G %a' "$dir/own/fine.txt")"
"$report" --sys-root "$sys" -o "$dir/own/fine.txt" || fail "root could not replace nobody's file"
[ "$(stat -c '%U:%G %a' "$dir/own/fine.txt")" = "nobody:nogroup 640" ] || fail "root took the file: $(stat -c '%U:%G %a' "$dir/own/fine.txt")"
grep -q '^\[0x8086\]' "$dir/own/fine.txt" || fail "the replaced file is no report"
echo "ok   replaced files keep owner, group and mode"

# An unreadable device folder: named, status 1, nothing replaced.
chmod 000 "$sys/bus/pci/devices/0000:00:02.0"
printf 'whole scan\n' >"$dir/own/scan.json" && chown nobody:nogroup "$dir/own/scan.json"
for form in "" --json --prometheus; do
    expect_refusal "an unreadable device folder (${form:-report})" "$dir/own/scan.json" \
        "cannot read $sys/bus/pci/devices/0000:00:02.0: Permission denied" $form
done
as_nobody "$report" -l --sys-root "$sys" >"$dir/list" 2>"$dir/err"
status=$?
if [ $status != 1 ] || ! grep -q '^0000:00:01\.0 ' "$dir/list" || ! grep -qF "0000:00:02.0: Permission denied" "$dir/err"; then
    fail "-l with an unreadable device: status $status, $(cat "$dir/list" "$dir/err")"
else
    echo "ok   -l shows what it could read, names the rest, status 1"
fi
# The same where the entry is the kernel's link into the device hierarchy
# (the outputs that read health open such a folder once as a place).
chmod 755 "$sys/bus/pci/devices/0000:00:02.0"
mkdir -p "$sys/devices/pci0000:00" && mv "$sys/bus/pci/devices/0000:00:02.0" "$sys/devices/pci0000:00/"
ln -s ../../../devices/pci0000:00/0000:00:02.0 "$sys/bus/pci/devices/0000:00:02.0"
chmod -R a+rX "$sys/devices" && chmod 000 "$sys/devices/pci0000:00/0000:00:02.0"
for form in "" --json --csv; do
    expect_refusal "an unreadable device folder behind a link (${form:-report})" "$dir/own/scan.json" \
        "cannot read $sys/bus/pci/devices/0000:00:02.0: Permission denied" $form
done
# An ID file that cannot be read is named as well.
chmod 755 "$sys/devices/pci0000:00/0000:00:02.0" && chmod 000 "$sys/bus/pci/devices/0000:00:02.0/vendor"
expect_refusal "an unreadable ID file" "$dir/own/scan.json" "cannot read $sys/bus/pci/devices/0000:00:02.0/vendor: Permission denied" --json

[ $failures = 0 ] && echo "-o and unreadable trees: all ok"
exit $((failures > 0))
