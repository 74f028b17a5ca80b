#!/usr/bin/env bash
# Sets up the machine, builds every preset and runs every test: the core
# natively and under wine64, the Windows programs end to end under Xvfb, the
# 32-bit build's static checks here and all its other tests under the 32-bit
# Wine in an emulated x86 machine (scripts/test-x86.sh),
# the release packages (made, checked, the .deb installed with dpkg and removed
# again), and a short fuzzing smoke run.
set -uo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh || exit 1
bash scripts/build.sh native windows-x64 windows-x86 || exit 1

failed=()
run_ctest() {  # preset, [wrapper...]
    local preset=$1; shift
    echo "== test $preset"
    "$@" ctest --preset "$preset" -j "${HALVANE_TEST_JOBS:-1}" || failed+=("$preset")
}
run_ctest native
# The Windows tests get their own X display; Wine needs one for any window.
run_ctest windows-x64 xvfb-run -a -s "-screen 0 1280x1024x24"
echo "== test windows-x86: static checks"
ctest --preset windows-x86 -L host || failed+=(windows-x86)
# Every other 32-bit test, under the 32-bit Wine in the emulated x86 machine.
echo "== test windows-x86 in the emulated x86 machine"
bash scripts/test-x86.sh || failed+=(windows-x86-emulated)

echo "== packages"
if bash scripts/package.sh >/dev/null; then
    bash tests/packages/check_packages.sh build/packages || failed+=(packages)
else
    failed+=(package-build)
fi

echo "== fuzz smoke"
if cmake --preset fuzz >/dev/null && cmake --build --preset fuzz -j "$(nproc)" >/dev/null; then
    bash fuzz/smoke.sh build/fuzz "${HALVANE_FUZZ_SECONDS:-30}" || failed+=(fuzz)
else
    failed+=(fuzz-build)
fi

if [ ${#failed[@]} -gt 0 ]; then
    echo "FAILED: ${failed[*]}"
    exit 1
fi
echo "all test suites passed"
