#!/usr/bin/env python3
"""Writes the HTML report's inline style and script as C strings, each with
the base64 SHA-256 the page's Content-Security-Policy allows it by, so the
one copy of each in this folder is what the page holds and what it hashes.
usage: assets.py page.css page.js OUTPUT.h"""
import base64, hashlib, sys

def literal(data):
    out = []
    for line in data.decode('utf-8').splitlines(keepends=True):
        escaped = line.replace('\\', '\\\\').replace('"', '\\"').replace('\n', '\\n')
        out.append('    "' + escaped + '"')
    return '\n'.join(out) if out else '    ""'

def main():
    css, js, target = sys.argv[1:4]
    text = ['// Generated from report/html/page.css and page.js; do not edit.', '#pragma once', '']
    for name, path in (('Style', css), ('Script', js)):
        data = open(path, 'rb').read()
        if b'</' in data:
            sys.exit(f'{path}: "</" would end the element early')
        digest = base64.b64encode(hashlib.sha256(data).digest()).decode()
        text.append(f'constexpr char HtmlPage{name}[] =\n{literal(data)};')
        text.append(f'constexpr char HtmlPage{name}Hash[] = "sha256-{digest}";')
        text.append('')
    new = '\n'.join(text)
    try:
        if open(target).read() == new:
            return
    except OSError:
        pass
    with open(target, 'w') as f:
        f.write(new)

main()
