#!/usr/bin/env bash
# Starts CUPS (when not running) and makes a PDF printer the default
# destination, so Wine's print path ends in a real PDF the tests can read.
# Prints the folder the PDFs arrive in.
set -euo pipefail
if ! lpstat -r 2>/dev/null | grep -q "is running"; then
    (cupsd || /usr/sbin/cupsd) >/dev/null 2>&1 || true
    for _ in $(seq 1 $((50 * ${HALVANE_TEST_TIME_FACTOR:-1}))); do
        lpstat -r 2>/dev/null | grep -q "is running" && break
        sleep 0.2
    done
fi
if ! lpstat -v PDF >/dev/null 2>&1; then
    lpadmin -p PDF -v cups-pdf:/ -E -m lsb/usr/cups-pdf/CUPS-PDF_opt.ppd 2>/dev/null \
        || lpadmin -p PDF -v cups-pdf:/ -E -P /usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd
fi
lpadmin -d PDF
out=$(sed -n 's/^Out[[:space:]]\+//p' /etc/cups/cups-pdf.conf | tail -n 1)
out=${out:-'${HOME}/PDF'}
# cups-pdf writes as the job's user; for root that is root's home.
echo "${out//\$\{HOME\}/$(getent passwd root | cut -d: -f6)}"
