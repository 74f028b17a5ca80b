#!/usr/bin/env bash
# This build's /json against another build's (main's before a change, say)
# on every fixture of the device-service stand-in: the fingerprints and the
# grouped buses must be the same, whatever else the documents hold. Prints
# one line per fixture; exits 1 when any differs.
# usage: bench/documents_side_by_side.sh OTHER_DIST [BUILD_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
other=$(cd "$1" && pwd)
build=$(cd "${2:-$here/build/windows-x64}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
windows_path() { echo "Z:$1" | tr / '\\'; }
prefix=$build/wineprefix
for program in this other; do
    cp -r "$([ $program = this ] && echo "$build/Halvane64" || echo "$other")" "$work/$program"
    cp "$build/tests/e2e/tools/setupapi.dll" "$work/$program/"
done
status=0
for fixture in "$here"/tests/e2e/fixtures/*.devices; do
    name=$(basename "$fixture" .devices)
    for program in this other; do
        HALVANE_TEST_DEVICES=$(windows_path "$fixture") WINEDLLOVERRIDES="setupapi=n;mscoree,mshtml=" \
            "$here/cmake/wine-run.sh" "$prefix" "$work/$program/Halvane64.exe" /json \
            "$(windows_path "$work/$program.json")" >/dev/null 2>&1 || : >"$work/$program.json"
    done
    if [ ! -s "$work/this.json" ] && [ ! -s "$work/other.json" ]; then
        echo "$name: neither writes a document (a scan that is not whole)"
        continue
    fi
    if python3 - "$work/this.json" "$work/other.json" <<'PY'; then echo "$name: same fingerprints and buses"; else echo "$name: DIFFERS"; status=1; fi
import json, sys
try:
    a, b = (json.load(open(p, encoding="utf-8")) for p in sys.argv[1:3])
except ValueError:
    sys.exit(1)
sys.exit(0 if (a["fingerprints"], a["buses"]) == (b["fingerprints"], b["buses"]) else 1)
PY
done
exit $status
