#!/usr/bin/env bash
# Waits for the PDF that a print job leaves in DIR and prints its path:
#   scripts/wait-new-pdf.sh DIR BEFORE_LIST_FILE
# BEFORE_LIST_FILE holds the names in DIR before printing (ls output). cups-pdf
# writes the file while the job runs, so it is taken only once no job is left
# and pdfinfo can read it. Fails after about a minute (times
# HALVANE_TEST_TIME_FACTOR when set).
set -u
dir=$1; before=$2
for _ in $(seq 1 $((120 * ${HALVANE_TEST_TIME_FACTOR:-1}))); do
    if [ -z "$(lpstat -o 2>/dev/null)" ]; then
        for file in "$dir"/*.pdf; do
            if [ -e "$file" ] && ! grep -qxF "$(basename "$file")" "$before" && pdfinfo "$file" >/dev/null 2>&1; then
                echo "$file"
                exit 0
            fi
        done
    fi
    sleep 0.5
done
exit 1
