#!/usr/bin/env bash
# The manual page renders without warnings and names every option --help
# lists; cmake --install puts the program and the page in place.
# usage: manual_test.sh HALVANE_REPORT MANUAL_PAGE BUILD_DIR
set -uo pipefail
report=$1 page=$2 build=$3
fail() { echo "FAIL: $*"; exit 1; }
command -v groff >/dev/null || { echo "SKIP: groff is not installed"; exit 77; }
warnings=$(groff -man -ww -z "$page" 2>&1) || fail "groff failed"
[ -z "$warnings" ] || fail "groff warns: $warnings"
text=$(groff -man -Tascii -P -cbou "$page" 2>/dev/null)
for option in $("$report" --help | grep -oE -- '(^|[ ,])--?[a-zA-Z][a-z-]*' | tr -d ' ,' | sort -u); do
    grep -q -- "$option" <<<"$text" || fail "the manual page does not name $option"
done
dest=$(mktemp -d /tmp/halvane-install-XXXXXX)
trap 'rm -rf "$dest"' EXIT
cmake --install "$build" --prefix "$dest" --component Unspecified >/dev/null || fail "cmake --install"
[ -x "$dest/bin/halvane-report" ] || fail "no bin/halvane-report installed"
cmp -s "$page" "$dest/share/man/man1/halvane-report.1" || fail "no share/man/man1/halvane-report.1 installed"
echo "manual page: every option named; installed with the program"
