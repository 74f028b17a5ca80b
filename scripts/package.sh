#!/usr/bin/env bash
# Builds the release packages into build/packages/: Halvane64-VERSION.zip and
# Halvane32-VERSION.zip (the Windows folders with their texts) and
# halvane-report_VERSION-1_ARCH.deb (the Linux edition). Builds the three
# presets first; what is already built is not built again.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh native windows-x64 windows-x86
out=build/packages
rm -rf "$out"
mkdir -p "$out"
for preset in windows-x64 windows-x86 native; do
    echo "== package $preset"
    work=build/$preset/cpack
    rm -rf "$work"
    cpack --config "build/$preset/CPackConfig.cmake" -B "$PWD/$work" >/dev/null
    find "$work" -maxdepth 1 -type f \( -name '*.zip' -o -name '*.deb' \) -exec mv {} "$out/" \;
done
ls -l "$out"
