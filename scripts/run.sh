#!/usr/bin/env bash
# The main job: installs what halvane-report's build needs, builds that one
# program and prints this machine's device report with it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh run >/dev/null
# A build folder already made (by the test command, with the tests, or by an
# earlier run) is built as it is: configuring it again would cost the time and
# could take its tests away. A new one is configured without the tests and
# benchmarks, whose libraries the run does not install; the test command's
# `cmake --preset native` turns them on again.
if [ ! -f build/native/Makefile ]; then
    cmake --preset native -DHALVANE_TESTS=OFF >/dev/null
fi
cmake --build --preset native -j "$(nproc)" --target halvane-report >/dev/null
build/native/console/halvane-report "$@"
