#!/usr/bin/env bash
# Runs Halvane32 under the 32-bit Wine in the emulated x86 machine
# (tests/x86vm) with the device-service stand-in serving FIXTURE and the UI
# driver running the commands of SCRIPT, and prints the driver's transcript:
# each command after "> ", then what it printed, as in the end-to-end cases.
#
#   bash scripts/run-x86.sh --devices FIXTURE SCRIPT
#
# FIXTURE is a device list as in tests/e2e/fixtures/*.devices; SCRIPT holds
# UI driver commands, one a line (tests/e2e/ui_driver.cpp lists them; blank
# lines and lines starting with # are skipped). Exit status: the driver's.
set -uo pipefail
usage() { echo "usage: bash scripts/run-x86.sh --devices FIXTURE SCRIPT" >&2; exit 2; }
[ $# -eq 3 ] && [ "$1" = "--devices" ] || usage
[ -f "$2" ] && [ -f "$3" ] || { echo "run-x86: $2 or $3 is not a file" >&2; exit 2; }
input=$(mktemp -d)
trap 'rm -rf "$input"' EXIT
cp "$2" "$input/x86vm-fixture.devices"
cp "$3" "$input/script"
cd "$(dirname "$0")/.."
bash scripts/build.sh windows-x86 >/dev/null || { echo "run-x86: the windows-x86 build failed" >&2; exit 1; }
bash tests/x86vm/make-image.sh build/x86-vm >&2 || { echo "run-x86: no emulated x86 machine" >&2; exit 1; }
out=build/x86-vm/run
bash tests/x86vm/boot.sh build/x86-vm "$out" "${HALVANE_X86_TIMEOUT:-1800}" --input "$input" \
    -- case x86vm-fixture.devices script >/dev/null
status=$?
log=$out/console.log
if ! grep -q '^x86vm: transcript ends$' "$log"; then
    echo "run-x86: no transcript (status $status); the machine's console:" >&2
    cat "$log" >&2
    exit 1
fi
sed -n '/^x86vm: transcript begins$/,/^x86vm: transcript ends$/p' "$log" | sed '1d;$d'
driver=$(sed -n 's/^x86vm: driver status \([0-9]*\)$/\1/p' "$log")
[ "${driver:-1}" = 0 ] || echo "run-x86: the driver ended with status ${driver:-unknown}" >&2
exit "${driver:-1}"
