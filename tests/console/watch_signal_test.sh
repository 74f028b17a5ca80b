#!/usr/bin/env bash
# --watch as a user runs it: on the kernel's event socket, ended by SIGINT
# (the metrics watch) and SIGTERM (the listing): status 0, the metrics file
# whole, no temporary file beside it; SIGTERM and SIGHUP while a write waits
# on a pipe nobody reads. Skipped where no uevent socket can be opened.
# Every wait is bounded.
# usage: watch_signal_test.sh HALVANE_REPORT SOURCE_DIR
set -uo pipefail
report=$1 source=$2
work=$(mktemp -d /tmp/halvane-watch-XXXXXX)
# A watch that ignores its stop signal (the fault tested for) is killed too.
trap 'kill $(jobs -p) 2>/dev/null; sleep 0.2; kill -KILL $(jobs -p) 2>/dev/null; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
python3 "$source/bench/make_sysfs_tree.py" "$work/sys" 20 spread "$source/data/pci.ids" >/dev/null || fail "tree"
mkdir "$work/out"

# Waits up to 20 s for a condition.
wait_until() {
    for _ in $(seq 200); do eval "$1" && return 0; sleep 0.1; done
    return 1
}

# The started job must not inherit an ignored SIGINT (a script's background
# jobs do); a subshell with job control gives it the default.
set -m
"$report" --watch --prometheus -o "$work/out/halvane.prom" --sys-root "$work/sys" 2>"$work/err" &
metrics=$!
"$report" --watch --sys-root "$work/sys" >"$work/list" 2>"$work/list-err" &
listing=$!
set +m
wait_until '[ -s "$work/out/halvane.prom" ] && [ -s "$work/list" ]' || {
    grep -q "device event socket" "$work/err" && { echo "SKIP: $(cat "$work/err")"; exit 77; }
    fail "no output within 20 s: $(cat "$work/err" "$work/list-err")"
}
kill -INT $metrics
kill -TERM $listing
wait_until '! kill -0 $metrics 2>/dev/null && ! kill -0 $listing 2>/dev/null' || fail "the watches did not end within 20 s"
wait $metrics; status=$?
[ $status = 0 ] || fail "SIGINT: status $status, not 0"
wait $listing; status=$?
[ $status = 0 ] || fail "SIGTERM: status $status, not 0"
tail -n 1 "$work/out/halvane.prom" | grep -qE '^halvane_fingerprint\{kind="machine"\} [0-9]+$' || fail "the metrics file is not whole"
[ "$(ls -A "$work/out")" = halvane.prom ] || fail "left beside the metrics file: $(ls -A "$work/out")"
[ "$(wc -l <"$work/list")" = 20 ] || fail "the listing has $(wc -l <"$work/list") lines, not 20"
[ ! -s "$work/err" ] && [ ! -s "$work/list-err" ] || fail "messages: $(cat "$work/err" "$work/list-err")"
echo "watch: SIGINT and SIGTERM end it with status 0, the metrics file whole"

# While a write waits (an -o named pipe nobody reads, standard output a pipe
# nobody drains), SIGTERM and SIGHUP still end the watch, within a second,
# with status 0. A failed write's message is terminal-safe.
python3 "$source/bench/make_sysfs_tree.py" "$work/big" 1000 spread "$source/data/pci.ids" >/dev/null || fail "big tree"
mkfifo "$work/out/unread.prom" "$work/undrained"
exec 3<>"$work/undrained"
esc=$(printf '\033')
set -m
"$report" --watch --prometheus -o "$work/out/unread.prom" --sys-root "$work/sys" 2>"$work/fifo-err" &
fifo=$!
"$report" --watch --sys-root "$work/big" >"$work/undrained" 2>"$work/pipe-err" &
pipe=$!
set +m
sleep 1
for case in "fifo TERM" "pipe HUP"; do
    set -- $case
    pid=${!1}
    kill -0 "$pid" 2>/dev/null || fail "$1: the watch ended before its signal: $(cat "$work/$1-err")"
    started=$(date +%s%N)
    kill -"$2" "$pid"
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
    ms=$((($(date +%s%N) - started) / 1000000))
    kill -0 "$pid" 2>/dev/null && { kill -KILL "$pid"; fail "$1: SIG$2 left the watch running for ${ms} ms"; }
    wait "$pid"; status=$?
    [ $status = 0 ] || fail "$1: SIG$2: status $status, not 0"
    echo "ok   $1: SIG$2 ended the watch in ${ms} ms"
done
exec 3<&-
[ ! -s "$work/fifo-err" ] && [ ! -s "$work/pipe-err" ] || fail "messages: $(cat "$work/fifo-err" "$work/pipe-err")"
# The first write fails: status 1, the target named without its escape.
timeout 10 "$report" --watch --prometheus -o "$work/missing$esc[31m/x.prom" --sys-root "$work/sys" 2>"$work/esc-err"
status=$?
[ $status = 1 ] || fail "a target in a missing folder: status $status, not 1"
grep -qF "$esc" "$work/esc-err" && fail "an escape character reached standard error: $(cat -v "$work/esc-err")"
grep -qF 'missing\x1b[31m' "$work/esc-err" || fail "the failed write was not named: $(cat -v "$work/esc-err")"
[ "$(ls -A "$work/out")" = "$(printf 'halvane.prom\nunread.prom')" ] || fail "left beside the metrics: $(ls -A "$work/out")"
echo "watch: stop signals end waiting writes within a second; messages terminal-safe"
