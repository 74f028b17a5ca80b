#!/usr/bin/env bash
# Starts Halvane64 under wine64 on your display ($DISPLAY), after building it
# with the windows-x64 preset when needed.
#
#   bash scripts/run-windows.sh                 the devices Wine reports
#   bash scripts/run-windows.sh --devices FILE  the devices of a test fixture
#                                               (tests/e2e/fixtures/*.devices)
#
# With --devices the program runs from a copy of its folder in the build
# tree, beside the test stand-in for the device-setup service; the
# distributable folder itself never holds the stand-in.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${HALVANE_BUILD_DIR:-build/windows-x64}
devices=
if [ "${1:-}" = "--devices" ]; then
    devices=$(realpath "$2")
fi
[ -n "${DISPLAY:-}" ] || { echo "run-windows: no DISPLAY to show the window on" >&2; exit 1; }

if [ ! -f "$build/Halvane64/Halvane64.exe" ] || { [ -n "$devices" ] && [ ! -f "$build/tests/e2e/tools/setupapi.dll" ]; }; then
    cmake --preset windows-x64 -B "$build" >/dev/null
    cmake --build "$build" -j "$(nproc)" --target halvane_app halvane_support lang_1031 lang_1033 setupapi_standin
fi
dir=$(realpath "$build")/Halvane64
if [ -n "$devices" ]; then
    run=$(realpath "$build")/run-windows
    rm -rf "$run" && cp -r "$dir" "$run"
    cp "$build/tests/e2e/tools/setupapi.dll" "$run/"
    export WINEDLLOVERRIDES="setupapi=n;mscoree,mshtml=" HALVANE_TEST_DEVICES="Z:${devices//\//\\}"
    dir=$run
fi
exec cmake/wine-run.sh "$(realpath "$build")/wineprefix" "$dir/Halvane64.exe"
