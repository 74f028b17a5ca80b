#!/usr/bin/env bash
# Builds the release packages into build/packages/ (or OUT_DIR):
#   package.sh [OUT_DIR]
# Halvane64-VERSION.zip and Halvane32-VERSION.zip (the Windows folders with
# their texts), Halvane64-VERSION.msi and Halvane32-VERSION.msi (Windows
# Installer packages of the same folders, made by wixl) and
# halvane-report_VERSION-1_amd64.deb and halvane-report_VERSION-1_arm64.deb
# (the Linux edition, the second from the linux-arm64 cross build). Builds the
# four presets first; what is already built is not built again.
#
# Signed with osslsigncode (scripts/sign.sh) when HALVANE_SIGN_PKCS12 and
# HALVANE_SIGN_PASSWORD_FILE name a PKCS#12 certificate and its password file:
# the programs and libraries before they are zipped, then the MSIs; with a
# timestamp when HALVANE_SIGN_TIMESTAMP_URL names an RFC 3161 server.
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-build/packages}
if [ -n "${HALVANE_SIGN_PKCS12:-}${HALVANE_SIGN_PASSWORD_FILE:-}" ]; then
    # One of the two alone is a mistake, never quietly an unsigned release.
    [ -n "${HALVANE_SIGN_PKCS12:-}" ] && [ -n "${HALVANE_SIGN_PASSWORD_FILE:-}" ] ||
        { echo "package: set both HALVANE_SIGN_PKCS12 and HALVANE_SIGN_PASSWORD_FILE, or neither" >&2; exit 1; }
    export HALVANE_SIGN_PKCS12 HALVANE_SIGN_PASSWORD_FILE
    bash scripts/sign.sh
    echo "package: signing with $HALVANE_SIGN_PKCS12${HALVANE_SIGN_TIMESTAMP_URL:+, timestamps from $HALVANE_SIGN_TIMESTAMP_URL}"
    signing=yes
else
    echo "package: unsigned build (HALVANE_SIGN_PKCS12 and HALVANE_SIGN_PASSWORD_FILE are not set)"
    signing=no
fi
bash scripts/build.sh native windows-x64 windows-x86
rm -rf "$out"
mkdir -p "$out"
out=$(cd "$out" && pwd)
for preset in windows-x64 windows-x86 native; do
    echo "== package $preset"
    work=build/$preset/cpack
    rm -rf "$work"
    cpack --config "build/$preset/CPackConfig.cmake" -B "$PWD/$work" >/dev/null
    zip=$(find "$work" -maxdepth 1 -type f -name '*.zip')
    find "$work" -maxdepth 1 -type f \( -name '*.zip' -o -name '*.deb' \) -exec mv {} "$out/" \;
    [ "$preset" != native ] || continue

    # The MSI, named like the zip, from the folder as it was zipped
    # (packaging/windows/sign_folder.cmake); wixl takes only relative paths,
    # those of msi-defines.txt are relative to the build folder.
    msi=$out/$(basename "$zip" .zip).msi
    defines=()
    while IFS= read -r define; do defines+=(-D "$define"); done <"build/$preset/packaging/msi-defines.txt"
    arch=x86
    grep -qx 'Bits=64' "build/$preset/packaging/msi-defines.txt" && arch=x64
    (cd "build/$preset" && wixl -a "$arch" "${defines[@]}" -D SourceDir=cpack/folder -o "$msi" \
        "$OLDPWD/packaging/windows/halvane.wxs") 2>"$work/wixl.log" || { cat "$work/wixl.log" >&2; exit 1; }
    [ "$signing" = no ] || bash scripts/sign.sh "$msi"
done
# The Linux edition for 64-bit ARM machines, from its cross build.
package_cross_deb() {  # preset
    echo "== package $1"
    bash scripts/build.sh "$1"
    local work=build/$1/cpack
    rm -rf "$work"
    cpack --config "build/$1/CPackConfig.cmake" -B "$PWD/$work" >/dev/null
    find "$work" -maxdepth 1 -type f -name '*.deb' -exec mv {} "$out/" \;
}
package_cross_deb linux-arm64

ls -l "$out"
