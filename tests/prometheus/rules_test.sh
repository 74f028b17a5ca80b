#!/usr/bin/env bash
# promtool checks the shipped rules and runs their unit tests.
# usage: rules_test.sh TESTS.yml
set -euo pipefail
command -v promtool >/dev/null || { echo "SKIP: promtool is not installed (scripts/setup.sh installs it)"; exit 77; }
tests=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
rules=$(cd "$(dirname "$0")/../../packaging/prometheus" && pwd)/halvane-rules.yml
promtool check rules "$rules"
# The tests name the rules relative to themselves.
cd "$(dirname "$tests")"
promtool test rules "$tests"
