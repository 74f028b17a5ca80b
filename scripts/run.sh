#!/usr/bin/env bash
# The main job: sets up the machine, builds the native edition and prints
# what it knows of this machine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh >/dev/null
bash scripts/build.sh native >/dev/null
bash tests/core/count_ids_test.sh data build/native/tools/idtables_gen build/native/id-counts
