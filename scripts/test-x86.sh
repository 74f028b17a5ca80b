#!/usr/bin/env bash
# Runs the 32-bit program's tests for real: every windows-x86 suite that runs
# Windows code and the end-to-end cases against Halvane32, under the 32-bit
# Wine on Xvfb in an emulated x86 machine (tests/x86vm). The machine image is
# made on first use (about 12 minutes, mostly downloading) and kept in
# build/x86-vm. Extra arguments go to ctest inside the machine (-R NAME ...).
set -uo pipefail
cd "$(dirname "$0")/.."
start=$(date +%s)
bash scripts/build.sh windows-x86 >/dev/null || { echo "x86: FAILED: the windows-x86 build"; exit 1; }
if ! bash tests/x86vm/make-image.sh build/x86-vm; then
    echo "x86: FAILED: the emulated x86 test machine could not be made (see above); the 32-bit suites did not run"
    exit 1
fi
bash tests/x86vm/boot.sh build/x86-vm build/x86-vm/suites "${HALVANE_X86_TIMEOUT:-3600}" -- suites "$@"
status=$?
echo "x86: the 32-bit part took $(( $(date +%s) - start )) s, status $status"
exit $status
