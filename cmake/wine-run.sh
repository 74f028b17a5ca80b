#!/usr/bin/env bash
# Runs a Windows program under Wine with a prefix inside the build tree,
# created once per build tree (a new prefix takes several seconds to boot).
# The 64-bit Wine unless HALVANE_WINE names another loader (the emulated x86
# machine runs the 32-bit one).
set -euo pipefail
# usage: wine-run.sh PREFIX PROGRAM [ARGS...]
WINEPREFIX=$1
shift
export WINEPREFIX WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
wine=${HALVANE_WINE:-/usr/lib/wine/wine64}
mkdir -p "$(dirname "$WINEPREFIX")"
(
    flock 9
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        "$wine" wineboot -i >/dev/null 2>&1 || true
        "$(dirname "$wine")/wineserver" -w || true
    fi
) 9>"$WINEPREFIX.lock"
exec "$wine" "$@"
