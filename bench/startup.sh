#!/usr/bin/env bash
# Start-up of halvane-report against a C++ hello world built the same way
# (g++, -O2, libstdc++ linked dynamically), with hyperfine; prints both
# medians and their ratio.
#   bench/startup.sh [HALVANE_REPORT] [RUNS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
report=${1:-$here/../build/native/console/halvane-report}
runs=${2:-500}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat >"$work/hello.cpp" <<'CPP'
#include <iostream>
int main() { std::cout << "Hello, world\n"; }
CPP
c++ -O2 -o "$work/hello" "$work/hello.cpp"
hyperfine -N --style basic --warmup 50 --runs "$runs" --export-json "$work/times.json" \
    "$work/hello" "$report --version" >/dev/null
python3 - "$work/times.json" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))["results"]
hello, report = (x["median"] * 1e6 for x in r)
print(f"hello world    median {hello:8.0f} us")
print(f"halvane-report median {report:8.0f} us  (--version)")
print(f"ratio {report / hello:.2f}")
PY
