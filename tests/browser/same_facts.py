#!/usr/bin/env python3
"""The Windows program's HTML page against the Linux edition's page of the
same machine: the header's version, ID lists and fingerprints, and for each
Windows device a Linux device with the same vendor, device and installed
state whose item reads the same (its address aside) and holds every field
the Windows item holds with the same value. The page's labels are compared
with them, so both pages must speak the same language.
usage: same_facts.py WINDOWS.html LINUX.html"""
import re
import sys
from html.parser import HTMLParser


class Page(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.header, self.devices = {}, []
        self.stack, self.text, self.field, self.device, self.in_header = [], None, None, None, False
        self.skip = 0  # inside a summary's address

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        self.stack.append(tag)
        if tag == 'header':
            self.in_header = True
        if tag == 'details' and 'id' in a:
            self.device = {'title': '', 'fields': {}}
        if tag == 'summary' and self.device is not None:
            self.text = ''
        if tag == 'code' and self.text is not None:
            self.skip += 1
        if tag in ('dt', 'dd'):
            self.text = ''

    def handle_endtag(self, tag):
        if self.stack:
            self.stack.pop()
        if tag == 'header':
            self.in_header = False
        if tag == 'code' and self.skip:
            self.skip -= 1
        if tag == 'summary' and self.device is not None and self.text is not None:
            self.device['title'] = ' '.join(self.text.split())
            self.text = None
        if tag == 'dt':
            self.field, self.text = self.text, None
        if tag == 'dd':
            target = self.header if self.in_header else self.device['fields'] if self.device is not None else {}
            target[self.field] = self.text
            self.text = None
        if tag == 'details' and self.device is not None:
            self.devices.append(self.device)
            self.device = None

    def handle_data(self, data):
        if self.text is not None and not self.skip:
            self.text += data


def read(path):
    page = Page()
    page.feed(open(path, encoding='utf-8').read())
    return page


windows, linux = read(sys.argv[1]), read(sys.argv[2])
problems = []
if not windows.devices:
    problems.append('the Windows page lists no device')
# The header's facts in the order the page writes them: version, time of
# the scan, host, ID lists, the three fingerprints. The time and the host are
# each machine's own; the rest are the same facts.
labels = list(windows.header)
if len(labels) != 7 or list(linux.header) != labels:
    problems.append(f'the headers hold {labels} and {list(linux.header)}')
for label in labels[:1] + labels[3:]:
    if windows.header.get(label) != linux.header.get(label):
        problems.append(f'header {label}: Windows {windows.header.get(label)!r}, Linux {linux.header.get(label)!r}')
# A Windows item's fields: vendor and device first, installed last (it has
# no address); the Linux item of the same facts is the one with those three.
keys = list(windows.devices[0]['fields']) if windows.devices else []
for device in windows.devices:
    fields = device['fields']
    same = [d for d in linux.devices
            if all(d['fields'].get(k) == fields.get(k) for k in keys[:2] + keys[-1:])]
    if not same:
        problems.append(f'no Linux device has the facts of {fields}')
        continue
    # The Windows program carries no class names: its class is the code the
    # Linux page shows before the name.
    agrees = lambda k, v, linux: linux == v or (re.fullmatch('[0-9a-f]{2}|[0-9a-f]{4}', v or '') is not None and
                                                linux is not None and linux.startswith(v + ' '))
    match = [d for d in same if d['title'] == device['title'] and
             all(agrees(k, v, d['fields'].get(k)) for k, v in fields.items())]
    if not match:
        problems.append(f'Windows {device} reads otherwise on Linux: {same}')
for p in problems:
    print('FAIL ' + p)
print(f'{"FAIL" if problems else "ok  "} {len(windows.devices)} Windows devices read as the Linux page has them')
sys.exit(1 if problems else 0)
