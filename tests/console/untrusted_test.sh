#!/usr/bin/env bash
# halvane-report handed hostile documents and careless targets: each case
# ends quickly, with the status and message expected, and destroys nothing.
# - baselines: a named pipe nothing writes to is refused at once (one that
#   is written to is read), devices and sockets are refused, a document of
#   millions of tiny values is refused before it is built, and memory that
#   runs out is a message and status 1, never an abort;
# - -o naming the baseline (or a link to it) is refused, the baseline kept;
# - the command line's complaints are terminal-safe;
# - -o in a folder whose path is near the system's limit is written.
# usage: untrusted_test.sh HALVANE_REPORT
set -uo pipefail
report=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/test_kit.sh" untrusted
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

device pci/devices/0000:00:01.0 vendor=0x8086 device=0x1237
device pci/devices/0000:00:02.0 vendor=0x8086 device=0x100e
"$report" --json --sys-root "$root" >"$dir/base.json" || { echo "FAIL: no document"; exit 1; }

# pad OUT BYTES SIBLING: the document with "pad": [SIBLING, ...] beside its
# fields, BYTES long.
pad() {
    /usr/bin/python3 - "$dir/base.json" "$1" "$2" "$3" <<'PY'
import sys
base, out, size, sibling = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
text = open(base).read().rstrip()
head = '{"pad": ['
count = max(1, (size - len(text) - len(head)) // (len(sibling) + 1))
open(out, "w").write(head + ",".join([sibling] * count) + "]," + text[1:])
PY
}
pad "$dir/arrays.json" $((64 << 20)) '[]'
pad "$dir/objects.json" $((5 << 19)) '{}'
mkfifo "$dir/fifo"
ln -s base.json "$dir/link.json"
printf '{"format": "halvane-report"' >"$dir/fed.json"
esc=$(printf '\033')

# LABEL|STATUS|MESSAGE|COMMAND: within 10 s, that status, the message on
# standard error, no escape character on it, base.json unchanged.
before=$(sha256sum <"$dir/base.json")
while IFS='|' read -r label status message command; do
    [ -n "$label" ] || continue
    case $command in prlimit*) if [ -n "${HALVANE_TEST_EMULATED:-}" ]; then
        # An address-space limit under a user-mode emulator stops the
        # emulator itself before the program reads anything.
        echo "skip $label: the address-space limit would bound the emulator, not the program"
        continue
    fi ;; esac
    started=$(date +%s%N)
    (cd "$dir" && timeout -s KILL 10 bash -c "$command") >"$dir/out" 2>"$dir/err"
    got=$?
    ms=$((($(date +%s%N) - started) / 1000000))
    if [ "$got" != "$status" ]; then fail "$label: status $got, not $status ($(head -c 300 "$dir/err"))"
    elif [ -n "$message" ] && ! grep -qF -- "$message" "$dir/err"; then fail "$label: message '$(head -c 300 "$dir/err")' lacks '$message'"
    elif grep -qF "$esc" "$dir/err"; then fail "$label: an escape character reached standard error"
    elif [ "$(sha256sum <"$dir/base.json")" != "$before" ]; then fail "$label: base.json changed"
    else echo "ok   $label (${ms} ms): $(head -n 1 "$dir/err")"
    fi
done <<CASES
a named pipe nothing writes to|1|cannot read fifo: it is a named pipe that nothing writes to|"$report" --diff fifo fifo
a named pipe being written|0||{ cat base.json >fifo & } ; "$report" --diff fifo base.json
a pipe from a command|0||"$report" --diff <(cat base.json) base.json
a device|1|cannot read /dev/zero: it is a device, not a document|"$report" --diff /dev/zero base.json
a socket|1|it is a socket, not a document|/usr/bin/python3 -c 'import socket; s = socket.socket(socket.AF_UNIX); s.bind("sock")'; "$report" --diff sock base.json
64 MiB of empty arrays under 200 MB|1|more than 1000000 values, so not a document of ours|prlimit --as=200000000 "$report" --diff arrays.json base.json
a million empty objects without the memory|1|halvane-report: out of memory|prlimit --as=40000000 "$report" --diff objects.json base.json
a document cut short|1|the document ends early|"$report" --diff fed.json base.json
-o the baseline|1|not writing base.json: it is base.json, which this run reads|"$report" --diff base.json --sys-root sys -o base.json
-o a link to the newer document|1|not writing link.json: it is base.json, which this run reads|"$report" --diff fed.json base.json -o link.json
an option with an escape|2|unknown option|"$report" --x\$'\e'[2J
CASES

# A folder whose path is near PATH_MAX: the shell can write there, so can -o.
long=$dir
while [ ${#long} -lt 4000 ]; do long=$long/$(printf 'f%.0s' $(seq 200)); done
mkdir -p "$long"
long=$long/$(printf 'g%.0s' $(seq $((4080 - ${#long} - 1))))
mkdir "$long"
(cd "$dir" && "$report" --sys-root sys -o "$long/report.txt") 2>"$dir/err"
if [ $? != 0 ] || [ ! -s "$long/report.txt" ]; then fail "a ${#long}-character folder: $(tail -c 200 "$dir/err")"
elif ls -A "$long" | grep -q '^\.halvane-report\.'; then fail "a temporary file was left in the long folder"
else echo "ok   -o in a ${#long}-character folder"
fi

[ $failures = 0 ] && echo "untrusted documents and targets: all ok"
exit $((failures > 0))
