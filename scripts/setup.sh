#!/usr/bin/env bash
# Installs the Debian packages the project needs, when missing. Idempotent;
# runs as root on a fresh Debian 12 machine (no prompts).
#   setup.sh run    what building halvane-report needs (scripts/run.sh)
#   setup.sh [all]  that and what every build, test and package needs (scripts/test.sh)
set -euo pipefail

# halvane-report alone, configured without the tests and benchmarks: a
# compiler (build-essential also brings dpkg-buildflags, whose hardening
# flags the build uses), CMake and the JSON library. No Python: the build
# runs none. No git: it only dates the build, and the release's date stands
# in without it. tests/core/run_setup_test.sh holds the run to these three.
run_packages=(build-essential cmake nlohmann-json3-dev)

# The test command's: the run's list and what every preset's build, the
# tests, the benchmarks and the packages need.
packages=(
    "${run_packages[@]}"
    git python3 zlib1g-dev
    libgtest-dev googletest libbenchmark-dev
    g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix binutils-mingw-w64
    clang-14 libclang-rt-14-dev
    wine64 xvfb xauth imagemagick
    pci.ids usb.ids pciutils usbutils
    cups printer-driver-cups-pdf poppler-utils
    prometheus prometheus-node-exporter curl hyperfine strace groff-base
    dpkg-dev devscripts file lintian man-db unzip locales apt-utils gnupg
    msitools wixl osslsigncode openssl faketime diffoscope-minimal python3-jsonschema
    qemu-system-x86 debootstrap wget e2fsprogs
    g++-aarch64-linux-gnu libc6-arm64-cross qemu-user-static systemd
    chromium nodejs $(command -v npm >/dev/null || echo npm)  # the HTML report in a browser; npm fetches axe-core (a nodejs with its own npm conflicts with Debian's)
)

case "${1:-all}" in
    run) packages=("${run_packages[@]}") ;;
    all) ;;
    *) echo "setup: unknown package set '$1' (run or all)" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "setup: installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    # Waits for another apt or dpkg run on this machine instead of failing.
    apt-get -o DPkg::Lock::Timeout=600 update -qq
    apt-get -o DPkg::Lock::Timeout=600 install -y -qq "${missing[@]}" >/dev/null
fi
echo "setup: all packages present"
