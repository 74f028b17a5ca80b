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
# The 32-bit MSI that scripts/package.sh made last, and a newer one and one
# that fails made here with wixl and msibuild, which the machine lacks, for
# its install case (msi_install).
msi_input=build/windows-x86/msi-input
rm -rf "$msi_input"
msi=$(ls build/packages/Halvane32-*.msi 2>/dev/null | head -1)
if [ -n "$msi" ]; then
    mkdir -p "$msi_input" && cp "$msi" "${msi%.msi}.zip" "$msi_input/" &&
        bash tests/packages/msi_test.sh --make-newer "$msi_input" build/windows-x86 >/dev/null ||
        echo "x86: the MSI case's packages could not be prepared"
else
    echo "x86: no 32-bit MSI in build/packages (scripts/package.sh makes it): the MSI case is skipped"
fi
bash tests/x86vm/boot.sh build/x86-vm build/x86-vm/suites "${HALVANE_X86_TIMEOUT:-3600}" -- suites "$@"
status=$?
echo "x86: the 32-bit part took $(( $(date +%s) - start )) s, status $status"
exit $status
