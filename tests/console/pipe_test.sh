#!/usr/bin/env bash
# A reader that goes away (| head -1) ends halvane-report quietly through
# SIGPIPE (status 141), also when the caller left SIGPIPE ignored.
# usage: pipe_test.sh HALVANE_REPORT SOURCE_DIR
set -uo pipefail
report=$1 source=$2
tree=$(mktemp -d /tmp/halvane-pipe-XXXXXX)
trap 'rm -rf "$tree"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
# 1,000 functions: a listing (200 KB) far larger than a pipe's buffer.
python3 "$source/bench/make_sysfs_tree.py" "$tree/sys" 1000 spread "$source/data/pci.ids" || fail "tree"
for caller in default ignoring; do
    if [ $caller = ignoring ]; then
        status=$(trap '' PIPE; "$report" -l --sys-root "$tree/sys" 2>"$tree/err" | head -1 >/dev/null; echo "${PIPESTATUS[0]}")
    else
        status=$("$report" -l --sys-root "$tree/sys" 2>"$tree/err" | head -1 >/dev/null; echo "${PIPESTATUS[0]}")
    fi
    [ "$status" = 141 ] || fail "caller $caller: status $status, not 141"
    [ ! -s "$tree/err" ] || fail "caller $caller: a message on a closed pipe: $(cat "$tree/err")"
done
echo "closed pipe: status 141, no message"
