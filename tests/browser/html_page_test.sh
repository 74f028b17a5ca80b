#!/usr/bin/env bash
# halvane-report --html looked at in Debian's chromium (browser_kit.sh):
# a tree with hostile names (<script>, "><img onerror>, </summary><svg
# onload>, bytes that are no UTF-8, ESC) makes a DOM of the page's own
# elements only, one script, no on* attribute, each name as text exactly
# as the text report shows it, and no Content-Security-Policy violation;
# axe-core finds nothing, light and dark, in English and German; the filter
# shows only matching devices; the printed page holds every device's details
# though they are closed on screen.
# usage: html_page_test.sh HALVANE_REPORT CACHE_DIR
set -uo pipefail
report=$1 cache=$2
py=/usr/bin/python3
source "$(dirname "$0")/../console/test_kit.sh" html-page
source "$(dirname "$0")/browser_kit.sh"
browser_setup "$cache"

source "$(dirname "$0")/../console/hostile_tree.sh"
script='<script>alert(1)</script>' img='"><img src=x onerror=alert(2)>' svg='</summary><svg onload=alert(3)>'
device usb/devices/1-2 idVendor=1234 idProduct=5678 bDeviceClass=00 speed=480 version=" 3.20" \
    "manufacturer=$script" "product=$img$svg"$'\xff\xfe'
bind usb/devices/1-2 "$img"
# A sound card in working order whose driver shows only when its item opens.
pci_at pci0000:00/0000:00:1f.3 vendor=0x8086 device=0x293e class=0x040300
ln -s "$root/drivers/snd_hda_intel" "$root/devices/pci0000:00/0000:00:1f.3/driver"; mkdir -p "$root/drivers/snd_hda_intel"

"$report" --html --sys-root "$root" -o "$dir/en.html" 2>"$dir/err" || fail "--html: $(cat "$dir/err")"
LC_ALL=de_DE.UTF-8 "$report" --html --sys-root "$root" -o "$dir/de.html" || fail "--html in German"

dump_dom "$dir/en.html" "$dir/en.dom"
check_dom "$dir/en.dom"
# Each hostile text is the text of one field, as the text report shows it.
"$py" - "$dir/en.dom" "$script" "$img$svg" "$img" <<'PY' || fail "the hostile names"
import sys
from html.parser import HTMLParser
class Fields(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.values, self.current = [], None
    def handle_starttag(self, tag, attrs):
        if tag == 'dd': self.current = ''
    def handle_endtag(self, tag):
        if tag == 'dd': self.values.append(self.current); self.current = None
    def handle_data(self, data):
        if self.current is not None: self.current += data
f = Fields()
f.feed(open(sys.argv[1], encoding='utf-8').read())
script, product, driver = sys.argv[2], sys.argv[3] + '\\xff\\xfe', sys.argv[4]
for expected in (script, product, driver, '0000:00:02.0\\x1b]0;owned\\x07', 'Evil\\u009b2J\\x9b1m\\x7fCorp'):
    if expected not in f.values:
        odd = [v for v in f.values if '<' in v or chr(92) in v]
        sys.exit(f'FAIL no field reads {expected!r}; the fields with < or a backslash: {odd}')
PY
echo "ok   the hostile tree's page: its own elements only, one script, no on* attribute, every name as text"

cat >"$dir/plan.json" <<JSON
{"chromium": "$chromium", "profile": "$dir/profile", "axe": "$axe",
 "pages": [
  {"name": "Linux page (English)", "file": "$dir/en.html", "expectLang": "en", "pdf": "$dir/en.pdf",
   "filter": {"query": "snd_hda", "expect": ["0000:00:1f.3"]}},
  {"name": "Linux page (German)", "file": "$dir/de.html", "expectLang": "de",
   "filter": {"query": "LOGITECH", "expect": ["1-1"]}}
 ]}
JSON
check_pages "$dir/plan.json"
pdftotext "$dir/en.pdf" "$dir/en.txt" || fail "pdftotext"
grep -q 'snd_hda_intel' "$dir/en.txt" || fail "the printed page lacks the closed item's driver: $(head -c 600 "$dir/en.txt")"
echo "ok   the printed page (A4) holds the driver of a device closed on screen"
