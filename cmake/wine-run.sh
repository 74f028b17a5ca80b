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
# Ready once the registry is written and the system folder is there: a start
# that was cut short or starved can leave a prefix with one but not the
# other, in which no program starts ("could not load kernel32.dll").
ready() { [ -f "$WINEPREFIX/system.reg" ] && [ -f "$WINEPREFIX/drive_c/windows/system32/kernel32.dll" ]; }
(
    flock 9
    for _ in 1 2; do
        ready && break
        # Only the build tree's own prefixes are ever removed and made again.
        case $(basename "$WINEPREFIX") in wineprefix*) rm -rf "$WINEPREFIX" ;; esac
        "$wine" wineboot -i >/dev/null 2>&1 || true
        "$(dirname "$wine")/wineserver" -w || true
    done
    ready || echo "wine-run: the Wine prefix $WINEPREFIX could not be made" >&2
) 9>"$WINEPREFIX.lock"
exec "$wine" "$@"
