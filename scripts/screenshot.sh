#!/usr/bin/env bash
# Writes docs/screenshot.png: Halvane64 under wine64 on a private Xvfb
# display, inside a Wine virtual desktop (so Wine draws the window frame),
# with the notebook fixture (about 40 devices, two not installed), the tree
# expanded and the USB part in view, a name beyond ASCII (the webcam's
# "960×540", not installed) beside the focused row.
#
#   bash scripts/screenshot.sh [--dpi N] [--high-contrast] [BUILD_DIR] [OUTPUT]
#   bash scripts/screenshot.sh --all [BUILD_DIR]
#
# BUILD_DIR is a windows-x64 build tree (default build/windows-x64). --dpi
# shows the display at N dpi (96, the default, is 100 %), window and desktop
# scaled alike; --high-contrast switches a high-contrast theme on (Wine's
# colours set to a black scheme; the program told through the UI driver, as
# Wine has no such setting). OUTPUT defaults to docs/screenshot.png,
# docs/screenshot-Ndpi.png or docs/screenshot-high-contrast.png. --all
# writes the 96, 144 and 192 dpi and the high-contrast pictures.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
dpi=96 contrast=
while [ $# -gt 0 ]; do
    case $1 in
        --dpi) dpi=$2; shift 2 ;;
        --high-contrast) contrast=high; shift ;;
        --all)
            shift
            for options in "" "--dpi 144" "--dpi 192" "--high-contrast"; do
                # shellcheck disable=SC2086
                bash "$0" $options "$@"
            done
            exit 0 ;;
        *) break ;;
    esac
done
build=$(realpath "${1:-build/windows-x64}")
default_output=docs/screenshot.png
[ "$dpi" != 96 ] && default_output=docs/screenshot-${dpi}dpi.png
[ -n "$contrast" ] && default_output=docs/screenshot-high-contrast.png
output=$(realpath -m "${2:-$default_output}")
fixture=$root/tests/e2e/fixtures/notebook.devices
select_row=${HALVANE_SCREENSHOT_ROW:-32}
scaled() { echo $(($1 * dpi / 96)); }
desktop=$(scaled 760)x$(scaled 560)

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
${contrast:+contrast on}
resize $(scaled 660) $(scaled 480)
expand
select 0
select $select_row
sleep 700
rect
waitfile shot.done
close
SCRIPT

# A prefix of its own: the virtual desktop, the DPI and the colours are
# prefix-wide settings.
prefix=$build/screenshot-prefix
[ "$dpi" != 96 ] && prefix=$prefix-dpi$dpi
[ -n "$contrast" ] && prefix=$prefix-high-contrast
wine=/usr/lib/wine/wine64
export WINEPREFIX=$prefix WINEDEBUG=-all
if [ ! -f "$prefix/system.reg" ]; then
    WINEDLLOVERRIDES="mscoree,mshtml=" cmake/wine-run.sh "$prefix" cmd.exe /c exit 0 >/dev/null 2>&1
    # The window frame's buttons are drawn with this font.
    cp /usr/share/wine/fonts/marlett.ttf "$prefix/drive_c/windows/Fonts/"
fi
"$wine" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
if [ -n "$contrast" ]; then
    # As Windows draws a high-contrast theme: controls in the system colours,
    # not in the colours of Wine's visual style.
    "$wine" reg add 'HKCU\Software\Microsoft\Windows\CurrentVersion\ThemeManager' /v ThemeActive /d 0 /f >/dev/null 2>&1
    # The colours of a black high-contrast scheme.
    while read -r name colour; do
        "$wine" reg add 'HKCU\Control Panel\Colors' /v "$name" /d "$colour" /f >/dev/null 2>&1
    done <<'COLOURS'
Background 0 0 0
Window 0 0 0
WindowText 255 255 255
WindowFrame 255 255 255
Highlight 26 235 255
HighlightText 0 0 0
ButtonFace 0 0 0
ButtonText 255 255 255
ButtonShadow 255 255 255
ButtonHilight 255 255 255
ButtonLight 0 0 0
ButtonDkShadow 255 255 255
Menu 0 0 0
MenuText 255 255 255
MenuBar 0 0 0
MenuHilight 26 235 255
GrayText 63 242 63
ActiveTitle 26 235 255
GradientActiveTitle 26 235 255
TitleText 0 0 0
InactiveTitle 0 0 0
GradientInactiveTitle 0 0 0
InactiveTitleText 255 255 255
ActiveBorder 255 255 255
InactiveBorder 255 255 255
AppWorkspace 0 0 0
Scrollbar 0 0 0
InfoWindow 0 0 0
InfoText 255 255 255
COLOURS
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
