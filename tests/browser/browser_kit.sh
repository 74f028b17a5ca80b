# shellcheck shell=bash
# Sourced by the tests that look at the HTML report in Debian's chromium,
# headless, with no network (unshare -n), HOME and the profile in a
# temporary folder. Needs $dir (a work folder) and fail.
#   browser_setup CACHE   axe-core from npm at the version package-lock.json
#                         pins, installed once into CACHE (the only step
#                         that needs the registry); sets $axe
#   dump_dom PAGE OUT     the DOM chromium makes of PAGE (--dump-dom)
#   check_dom DOM         only the page's own elements, one script, no on*
#                         attribute, the controls shown (the script ran), one
#                         strict Content-Security-Policy
#   check_pages PLAN      page_check.js: CSP, script, axe light and dark,
#                         filter, print (one browser for every page)
browser_here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
chromium=/usr/lib/chromium/chromium
[ -x "$chromium" ] || fail "no $chromium: install Debian's chromium (scripts/setup.sh)"
command -v node >/dev/null || fail "no node: install nodejs (scripts/setup.sh)"

browser_setup() {
    local cache=$1
    axe=$cache/node_modules/axe-core/axe.min.js
    if ! cmp -s "$browser_here/package-lock.json" "$cache/package-lock.json" || [ ! -f "$axe" ]; then
        rm -rf "$cache"; mkdir -p "$cache"
        cp "$browser_here/package.json" "$browser_here/package-lock.json" "$cache/"
        (cd "$cache" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error) >"$dir/npm.log" 2>&1 ||
            { rm -rf "$cache"; fail "npm ci of axe-core: $(tail -5 "$dir/npm.log")"; }
    fi
    [ -f "$axe" ] || fail "no $axe after npm ci"
}

# chromium ARG...: one headless run, no network, its own HOME and profile.
chromium_run() {
    local home
    home=$(mktemp -d "$dir/chromium-XXXXXX")
    HOME=$home unshare -n "$chromium" --headless --no-sandbox --disable-gpu --no-first-run \
        --disable-background-networking --disable-component-update --disable-sync \
        --user-data-dir="$home/profile" "$@" 2>>"$dir/chromium.log"
}

dump_dom() { chromium_run --dump-dom "file://$1" >"$2" || fail "chromium --dump-dom $1"; }

check_dom() {
    /usr/bin/python3 - "$1" <<'PY' || fail "the DOM of $1"
import sys
from html.parser import HTMLParser
allowed = {'html', 'head', 'meta', 'title', 'style', 'body', 'header', 'h1', 'small', 'dl', 'dt', 'dd', 'main',
           'section', 'h2', 'ul', 'li', 'span', 'a', 'p', 'div', 'label', 'input', 'button', 'details', 'summary',
           'footer', 'script', 'code'}
class Check(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.problems, self.scripts, self.controls, self.policies = [], 0, None, []
    def handle_starttag(self, tag, attrs):
        if tag not in allowed: self.problems.append(f'element <{tag}>')
        if tag == 'script': self.scripts += 1
        for name, value in attrs:
            if name.startswith('on'): self.problems.append(f'attribute {name} on <{tag}>')
            if name == 'style': self.problems.append(f'style attribute on <{tag}>')
            if name in ('href', 'src', 'action', 'formaction') and not (value or '').startswith('#'):
                self.problems.append(f'{name}={value!r} on <{tag}>')
        if dict(attrs).get('id') == 'controls': self.controls = 'hidden' not in dict(attrs)
        if tag == 'meta' and (dict(attrs).get('http-equiv') or '').lower() == 'content-security-policy':
            self.policies.append(dict(attrs).get('content') or '')
c = Check()
c.feed(open(sys.argv[1], encoding='utf-8').read())
if c.scripts != 1: c.problems.append(f'{c.scripts} scripts')
if c.controls is not True: c.problems.append('the controls are hidden: the script did not run')
# The policy: nothing by default, style and script by one hash each.
import re
policy = dict((d.split()[0], d.split()[1:]) for d in (c.policies[0] if len(c.policies) == 1 else '').split(';') if d.strip())
hashed = lambda v: len(v) == 1 and re.fullmatch(r"'sha256-[A-Za-z0-9+/]{43}='", v[0]) is not None
if not (policy.get('default-src') == ["'none'"] and policy.get('base-uri') == ["'none'"] and
        policy.get('form-action') == ["'none'"] and hashed(policy.get('style-src', [])) and
        hashed(policy.get('script-src', [])) and len(policy) == 5):
    c.problems.append(f'the Content-Security-Policy: {c.policies}')
for p in c.problems: print('FAIL ' + p)
sys.exit(1 if c.problems else 0)
PY
}

check_pages() { HOME=$(mktemp -d "$dir/node-XXXXXX") unshare -n node "$browser_here/page_check.js" "$1" || fail "the pages in the browser"; }
