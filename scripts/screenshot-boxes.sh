#!/usr/bin/env bash
# Screenshots of the about and information boxes, drawn by the support library
# under Wine on a virtual X display:
#   scripts/screenshot-boxes.sh [BUILD_DIR]     (default build/windows-x64)
# Writes docs/about-box.png, docs/about-box-de.png, docs/info-box.png and
# docs/info-box-de.png.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/windows-x64}
# On a virtual display of its own.
if [ -z "${HALVANE_SHOT_DISPLAY:-}" ]; then
    HALVANE_SHOT_DISPLAY=1 exec xvfb-run -a -s "-screen 0 1024x768x24" bash "$0" "$build"
fi
cmake --build "$build" --target box_demo >/dev/null
dist=$build/Halvane64
demo=$build/tests/win/box_demo.exe
cp "$dist/Sennet64.dll" "$(dirname "$demo")/"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

winpath() { echo "Z:$(realpath "$1" | tr / '\\')"; }

# A prefix of its own in which Wine draws the window frames itself (there is
# no window manager on the virtual display).
prefix=$PWD/$build/wineprefix-shots
cmake/wine-run.sh "$prefix" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
# The caption buttons are drawn with the Marlett font, which the new prefix lacks.
cp /usr/share/wine/fonts/marlett.ttf "$prefix/drive_c/windows/Fonts/" 2>/dev/null || true

# shot BOX LOCALE OUTPUT: runs the demo, waits for its box, captures it, closes it.
shot() {
    local box=$1 locale=$2 out=$3
    rm -f "$work/ready" "$work/done"
    LC_ALL=$locale cmake/wine-run.sh "$prefix" "$demo" "$box" "$(winpath "$dist")" "$(winpath "$work")" &
    local pid=$!
    for _ in $(seq 300); do [ -s "$work/ready" ] && break; sleep 0.1; done
    [ -s "$work/ready" ] || { echo "the $box box did not appear"; kill "$pid"; return 1; }
    sleep 1  # let it finish painting
    read -r x y w h <"$work/ready"
    import -window root -crop "${w}x${h}+${x}+${y}" +repage "$out"
    touch "$work/done"
    wait "$pid"
    echo "wrote $out (${w}x${h})"
}

shot about en_US.UTF-8 docs/about-box.png
shot about de_DE.UTF-8 docs/about-box-de.png
shot info en_US.UTF-8 docs/info-box.png
shot info de_DE.UTF-8 docs/info-box-de.png
