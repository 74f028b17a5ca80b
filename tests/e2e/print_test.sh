#!/usr/bin/env bash
# Prints a device fixture for real: starts CUPS with its PDF printer as the
# default destination (scripts/printer-setup.sh), runs a case whose driver
# answers the program's print dialog, waits for the PDF and checks it against
# the print layout for the printer's resolution and printable height
# (tools/print_expect.exe, run in the same Wine environment as the program):
# the document title is the application title, the page count is the
# predicted one, and every page holds exactly the predicted rows in order,
# each whole: a row cut at the paper's edge fails.
#
# usage: print_test.sh CASE FIXTURE DIST_DIR TOOLS_DIR FIXTURES_DIR WORK_DIR PREFIX [PDF_COPY]
set -euo pipefail
case_file=$1 fixture=$2 dist=$3 tools=$4 fixtures=$5 work=$6 prefix=$7 copy=${8:-}
here=$(cd "$(dirname "$0")" && pwd)
for tool in cupsd lpadmin lpstat pdfinfo pdftotext python3; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/setup.sh installs CUPS, cups-pdf and poppler-utils)"; exit 1; }
done
out=$(bash "$here/../../scripts/printer-setup.sh") || { echo "FAIL: the CUPS PDF printer could not be set up"; exit 1; }
lpstat -d | grep -q "PDF" || { echo "FAIL: PDF is not the default printer"; exit 1; }
mkdir -p "$out"

mkdir -p "$(dirname "$work")"
expect=$work.expected-print
"$here/../../cmake/wine-run.sh" "$prefix" "$tools/print_expect.exe" "Z:$(echo "$fixture" | tr / '\\')" \
    | tr -d '\r' >"$expect" || { echo "FAIL: no expectation (is a default printer visible to Wine?)"; exit 1; }

ls "$out" >"$work.pdfs-before"
bash "$here/run_case.sh" "$case_file" "$dist" "$tools" "$fixtures" "$work" "$prefix"

pdf=$(bash "$here/../../scripts/wait-new-pdf.sh" "$out" "$work.pdfs-before") || true
[ -n "$pdf" ] || { echo "FAIL: no PDF arrived in $out"; lpstat -W all -o 2>&1 | tail -5; exit 1; }
echo "printed: $pdf"
[ -z "$copy" ] || cp "$pdf" "$copy"

python3 - "$expect" "$pdf" <<'PY'
import re, subprocess, sys
expect, pdf = sys.argv[1:3]
lines = open(expect).read().splitlines()
printer, pages = lines[0].split()[1:], int(lines[1].split()[1])
paper = f"{printer[0]}x{printer[1]} dpi, VERTRES {printer[2]}, page height {printer[3]} grid units"
rows = {}
for line in lines[2:]:
    _, page, _, text = line.split(" ", 3)
    rows.setdefault(int(page), []).append(text)
info = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True, check=True).stdout
title = re.search(r"^Title:\s*(.*)$", info, re.M).group(1)
count = int(re.search(r"^Pages:\s*(\d+)$", info, re.M).group(1))
text = subprocess.run(["pdftotext", "-layout", pdf, "-"], capture_output=True, text=True, check=True).stdout
# The PostScript font draws the hyphen-minus as a soft hyphen.
norm = lambda s: " ".join(s.replace("\u00ad", "-").split())
printed = [[norm(l) for l in page.splitlines() if norm(l)] for page in text.split("\f")][:count]
faults = []
if title != "Halvane v24.04":
    faults.append(f"title {title!r}, expected 'Halvane v24.04'")
if count != pages:
    faults.append(f"{count} pages, the layout predicts {pages} for {paper}")
for page in range(min(count, pages)):
    want = [norm(t) for t in rows.get(page, [])]
    got = printed[page]
    if len(got) != len(want):
        faults.append(f"page {page + 1}: {len(got)} rows, expected {len(want)}")
    for row, (g, w) in enumerate(zip(got, want)):
        if g != w:
            faults.append(f"page {page + 1} row {row + 1}: {g!r}, expected {w!r}")
if faults:
    print("FAIL:", *faults, sep="\n  ")
    sys.exit(1)
print(f"PDF: title {title!r}, {count} pages as predicted for {paper}, {len(lines) - 2} rows whole and in order")
PY
