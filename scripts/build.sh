#!/usr/bin/env bash
# Configures and builds the given presets (default: native windows-x64 windows-x86).
set -euo pipefail
cd "$(dirname "$0")/.."
presets=("$@")
[ ${#presets[@]} -gt 0 ] || presets=(native windows-x64 windows-x86)
jobs=$(nproc)
for p in "${presets[@]}"; do
    echo "== build $p"
    cmake --preset "$p" >/dev/null
    cmake --build --preset "$p" -j "$jobs"
done
