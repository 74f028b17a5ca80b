#!/usr/bin/env bash
# Writes docs/report-example.txt and docs/printed-page.png: Halvane64 under
# wine64 on Xvfb with the screenshot's notebook fixture saves its report
# through the save dialog and prints it through the print dialog on the CUPS
# PDF printer (scripts/printer-setup.sh); the first printed page is rendered
# with pdftoppm. The computer's variables are set to example values.
#
#   bash scripts/report-examples.sh [BUILD_DIR]
#
# BUILD_DIR is a windows-x64 build tree (default build/windows-x64).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=$(realpath "${1:-build/windows-x64}")
tools=$build/tests/e2e/tools

if [ ! -f "$build/Halvane64/Halvane64.exe" ] || [ ! -f "$tools/ui_driver.exe" ]; then
    cmake --preset windows-x64 -B "$build" >/dev/null
    cmake --build "$build" -j "$(nproc)"
fi
pdfs=$(bash scripts/printer-setup.sh)
mkdir -p "$pdfs"

work=$build/report-examples
rm -rf "$work" && mkdir -p "$work/driver"
cp -r "$build/Halvane64" "$work/app"
cp "$tools/setupapi.dll" "$work/app/"
cp "$tools/ui_driver.exe" "$tools/ui_probe.dll" "$work/driver/"
cp tests/e2e/fixtures/notebook.devices "$work/devices.txt"
printf '%s\n' wait "command 4012" "save report-example.txt" "command 4011" print close >"$work/script"

export WINEDLLOVERRIDES="setupapi=n;mscoree,mshtml=" HALVANE_TEST_DEVICES="Z:${work//\//\\}\\devices.txt"
export HALVANE_TEST_SET_COMPUTERNAME=NOTEBOOK HALVANE_TEST_SET_NUMBER_OF_PROCESSORS=12
export HALVANE_TEST_SET_PROCESSOR_ARCHITECTURE=AMD64
export HALVANE_TEST_SET_PROCESSOR_IDENTIFIER="Intel64 Family 6 Model 154 Stepping 3, GenuineIntel"
ls "$pdfs" >"$work/pdfs-before"
cd "$work"
xvfb-run -a -s "-screen 0 1280x1024x24" "$root/cmake/wine-run.sh" "$build/wineprefix" \
    "$work/driver/ui_driver.exe" "Z:${work//\//\\}\\app\\Halvane64.exe" script | tr -d '\r' | tee transcript
grep -q '^print: ' transcript || { echo "report-examples: nothing was printed" >&2; exit 1; }

pdf=$(bash "$root/scripts/wait-new-pdf.sh" "$pdfs" "$work/pdfs-before") || true
[ -n "$pdf" ] || { echo "report-examples: no PDF arrived in $pdfs" >&2; exit 1; }
cp "$work/report-example.txt" "$root/docs/report-example.txt"
pdftoppm -png -r 60 -f 1 -l 1 -singlefile "$pdf" "$work/printed-page"
cp "$work/printed-page.png" "$root/docs/printed-page.png"
echo "report-examples: docs/report-example.txt, docs/printed-page.png (from $pdf, $(pdfinfo "$pdf" | sed -n 's/^Pages: *//p') pages)"
