#!/usr/bin/env bash
# Writes docs/screenshot.png: Halvane64 under wine64 on a private Xvfb
# display, inside a Wine virtual desktop (so Wine draws the window frame),
# with the notebook fixture (about 40 devices, two not installed), the tree
# expanded and the USB part in view, a name beyond ASCII (the webcam's
# "960×540", not installed) beside the focused row.
#
#   bash scripts/screenshot.sh [BUILD_DIR] [OUTPUT]
#
# BUILD_DIR is a windows-x64 build tree (default build/windows-x64).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=$(realpath "${1:-build/windows-x64}")
output=$(realpath -m "${2:-docs/screenshot.png}")
fixture=$root/tests/e2e/fixtures/notebook.devices
select_row=${HALVANE_SCREENSHOT_ROW:-32}
desktop=760x560

if [ ! -f "$build/Halvane64/Halvane64.exe" ] || [ ! -f "$build/tests/e2e/tools/ui_driver.exe" ]; then
    cmake --preset windows-x64 -B "$build" >/dev/null
    cmake --build "$build" -j "$(nproc)"
fi

work=$build/screenshot
rm -rf "$work" && mkdir -p "$work/driver"
cp -r "$build/Halvane64" "$work/app"
cp "$build/tests/e2e/tools/setupapi.dll" "$work/app/"
cp "$build/tests/e2e/tools/ui_driver.exe" "$build/tests/e2e/tools/ui_probe.dll" "$work/driver/"
cp "$fixture" "$work/devices.txt"
cat >"$work/script" <<SCRIPT
wait
resize 660 480
expand
select 0
select $select_row
sleep 700
rect
waitfile shot.done
close
SCRIPT

# A prefix of its own: the virtual desktop is a prefix-wide setting.
prefix=$build/screenshot-prefix
wine=/usr/lib/wine/wine64
export WINEPREFIX=$prefix WINEDEBUG=-all
if [ ! -f "$prefix/system.reg" ]; then
    WINEDLLOVERRIDES="mscoree,mshtml=" cmake/wine-run.sh "$prefix" cmd.exe /c exit 0 >/dev/null 2>&1
    # The window frame's buttons are drawn with this font.
    cp /usr/share/wine/fonts/marlett.ttf "$prefix/drive_c/windows/Fonts/"
fi
"$wine" reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
"$wine" reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d "$desktop" /f >/dev/null 2>&1
/usr/lib/wine/wineserver -w

cat >"$work/shoot.sh" <<'SHOOT'
#!/usr/bin/env bash
# Runs inside xvfb-run: starts the driver, waits until the window is ready,
# takes the picture and lets the driver close the program.
set -euo pipefail
work=$1 output=$2 wine=$3
cd "$work"
export WINEDLLOVERRIDES="setupapi=n;mscoree,mshtml=" HALVANE_TEST_DEVICES="Z:${work//\//\\}\\devices.txt"
"$wine" explorer /desktop=Default "$work/driver/ui_driver.exe" "Z:${work//\//\\}\\app\\Halvane64.exe" script >transcript 2>wine-errors &
driver=$!
for _ in $(seq 200); do grep -q '^rect:' transcript 2>/dev/null && break; sleep 0.1; done
grep -q '^rect:' transcript || { echo "screenshot: the window did not come up" >&2; cat transcript >&2; kill $driver; exit 1; }
import -window root "$output"
touch shot.done
wait $driver || true
SHOOT
xvfb-run -a -s "-screen 0 ${desktop}x24" bash "$work/shoot.sh" "$work" "$work/screen.png" "$wine"
cat "$work/transcript"
mkdir -p "$(dirname "$output")"
cp "$work/screen.png" "$output"
echo "screenshot: $output"
