#!/usr/bin/env bash
# Sets up the machine, builds every preset and runs every test: the core
# natively and under wine64, halvane-report built for arm64 under
# qemu-aarch64-static, the Windows programs end to end under Xvfb, the
# 32-bit build's static checks here and all its other tests under the 32-bit
# Wine in an emulated x86 machine (scripts/test-x86.sh),
# the release packages (made, checked, the .deb installed with dpkg and removed
# again, then installed, upgraded and purged through apt from a signed
# repository served on 127.0.0.1, the 64-bit MSI installed, upgraded and removed under Wine and the
# 32-bit one in the emulated machine, all of
# them made again signed with a throwaway certificate and verified, and made
# again from the kept signatures; the packaging step run again and a small
# program and library linked twice, all compared byte for byte), and a
# short fuzzing smoke run.
set -uo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh || exit 1
bash scripts/build.sh native windows-x64 windows-x86 linux-arm64 || exit 1

failed=()
retried=()
log=$(mktemp)
trap 'rm -f "$log"' EXIT
run_ctest() {  # preset, [wrapper...]; extra ctest arguments in ctest_extra; output also in $log
    local preset=$1; shift
    echo "== test $preset"
    "$@" ctest --preset "$preset" -j "${HALVANE_TEST_JOBS:-1}" "${ctest_extra[@]}" | tee "$log" || failed+=("$preset")
}
# A test that passed only on its second attempt is named, not hidden; its
# failed attempt's output is in the log above.
note_retries() {  # label; reads ctest's output in $log
    local again
    again=$(grep -o 'Test *#[0-9]*: [^ ]* \.*\*\*\*' "$log" | awk '{print $3}' | sort -u | paste -sd' ')
    [ -z "$again" ] || { echo "== $1: needed a second attempt: $again"; retried+=("$1: $again"); }
}
ctest_extra=()
run_ctest native
# The arm64 build's tests, each program under the emulator; its program's
# outputs held against the native one's.
run_ctest linux-arm64
# The Windows tests get their own X display; Wine needs one for any window.
# Wine and Xvfb run as the host lets them, and a window case can lose a race
# with them now and then: such a case gets one more attempt.
ctest_extra=(--repeat until-pass:2)
run_ctest windows-x64 xvfb-run -a -s "-screen 0 1280x1024x24"
note_retries windows-x64
# The packages before the emulated machine, which installs the 32-bit MSI.
echo "== packages"
if bash scripts/package.sh >/dev/null; then
    bash tests/packages/check_packages.sh build/packages || failed+=(packages)
    # After the dpkg install above, never beside it: one halvane-report at a time.
    echo "== apt repository"
    bash tests/packages/apt_test.sh build/packages || failed+=(apt-repository)
    echo "== package signing"
    bash tests/packages/signing_test.sh build/packages || failed+=(signing)
    echo "== reproducible packages"
    bash scripts/check-reproducible.sh --quick build/packages || failed+=(reproducible)
else
    failed+=(package-build)
fi

echo "== test windows-x86: static checks"
ctest --preset windows-x86 -L host || failed+=(windows-x86)
# Every other 32-bit test, under the 32-bit Wine in the emulated x86 machine.
echo "== test windows-x86 in the emulated x86 machine"
bash scripts/test-x86.sh | tee "$log" || failed+=(windows-x86-emulated)
note_retries windows-x86-emulated

echo "== fuzz smoke"
if cmake --preset fuzz >/dev/null && cmake --build --preset fuzz -j "$(nproc)" >/dev/null; then
    bash fuzz/smoke.sh build/fuzz "${HALVANE_FUZZ_SECONDS:-30}" || failed+=(fuzz)
else
    failed+=(fuzz-build)
fi

[ ${#retried[@]} -eq 0 ] || printf 'needed a second attempt: %s\n' "${retried[@]}"
if [ ${#failed[@]} -gt 0 ]; then
    echo "FAILED: ${failed[*]}"
    exit 1
fi
echo "all test suites passed"
