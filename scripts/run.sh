#!/usr/bin/env bash
# The main job: sets up the machine, builds the native edition and prints
# this machine's device report with the console edition.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh >/dev/null
bash scripts/build.sh native >/dev/null
build/native/console/halvane-report "$@"
