#!/usr/bin/env bash
# Builds the release packages into build/packages/ (or OUT_DIR):
#   package.sh [OUT_DIR]
# Halvane64-VERSION.zip and Halvane32-VERSION.zip (the Windows folders with
# their texts), Halvane64-VERSION.msi and Halvane32-VERSION.msi (Windows
# Installer packages of the same folders, made by wixl) and
# halvane-report_VERSION-1_amd64.deb and halvane-report_VERSION-1_arm64.deb
# (the Linux edition, the second from the linux-arm64 cross build), each with
# its bill of materials (PACKAGE.cdx.json, CycloneDX), and SHA256SUMS over
# every other file of the folder. Builds the four presets first; what is
# already built is not built again.
#
# The packages are reproducible: two runs on one commit give the same bytes,
# whatever the folder, time, umask, time zone or locale. The one time they
# record is SOURCE_DATE_EPOCH (by default the last commit's time, as the
# build takes it).
#
# Signed with osslsigncode (scripts/sign.sh) when HALVANE_SIGN_PKCS12 and
# HALVANE_SIGN_PASSWORD_FILE name a PKCS#12 certificate and its password file:
# the programs and libraries before they are zipped, then the MSIs; with a
# timestamp when HALVANE_SIGN_TIMESTAMP_URL names an RFC 3161 server. The
# signatures are kept in OUT_DIR/signatures. In place of the certificate,
# HALVANE_SIGN_SIGNATURES may name such a folder of a signed release (with
# HALVANE_SIGN_CAFILE, the certificates that verify them): the signatures
# are attached where the release signed, so a rebuild of its commit gives
# the signed release byte for byte.
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-build/packages}
# HALVANE_PACKAGE_PRESETS (names separated by spaces) packages only some.
read -r -a presets <<<"${HALVANE_PACKAGE_PRESETS:-windows-x64 windows-x86 native linux-arm64}"

# The signing settings: a certificate, a release's signatures, or neither.
signing_settings() {
    if [ -n "${HALVANE_SIGN_SIGNATURES:-}" ]; then
        [ -z "${HALVANE_SIGN_PKCS12:-}${HALVANE_SIGN_PASSWORD_FILE:-}" ] ||
            { echo "package: set HALVANE_SIGN_SIGNATURES or a certificate, not both" >&2; exit 1; }
        [ -n "${HALVANE_SIGN_CAFILE:-}" ] ||
            { echo "package: HALVANE_SIGN_SIGNATURES needs HALVANE_SIGN_CAFILE, the certificates that verify them" >&2; exit 1; }
        [ -d "$HALVANE_SIGN_SIGNATURES" ] ||
            { echo "package: HALVANE_SIGN_SIGNATURES $HALVANE_SIGN_SIGNATURES is not a folder" >&2; exit 1; }
        HALVANE_SIGN_SIGNATURES=$(cd "$HALVANE_SIGN_SIGNATURES" && pwd)
        HALVANE_SIGN_CAFILE=$(realpath "$HALVANE_SIGN_CAFILE")
        export HALVANE_SIGN_SIGNATURES HALVANE_SIGN_CAFILE
        bash scripts/sign.sh
        echo "package: attaching the signatures of $HALVANE_SIGN_SIGNATURES"
        signing=attach
    elif [ -n "${HALVANE_SIGN_PKCS12:-}${HALVANE_SIGN_PASSWORD_FILE:-}" ]; then
        # One of the two alone is a mistake, never quietly an unsigned release.
        [ -n "${HALVANE_SIGN_PKCS12:-}" ] && [ -n "${HALVANE_SIGN_PASSWORD_FILE:-}" ] ||
            { echo "package: set both HALVANE_SIGN_PKCS12 and HALVANE_SIGN_PASSWORD_FILE, or neither" >&2; exit 1; }
        export HALVANE_SIGN_PKCS12 HALVANE_SIGN_PASSWORD_FILE
        bash scripts/sign.sh
        echo "package: signing with $HALVANE_SIGN_PKCS12${HALVANE_SIGN_TIMESTAMP_URL:+, timestamps from $HALVANE_SIGN_TIMESTAMP_URL}"
        signing=sign
    else
        echo "package: unsigned build (HALVANE_SIGN_PKCS12 and HALVANE_SIGN_PASSWORD_FILE are not set)"
        signing=no
    fi
}

# The time the packages record, as the preset's build took it.
source_date_epoch() {  # preset
    cat "build/$1/generated/source-date-epoch.txt"
}

# CPack's package of a preset into $out; the zip rewritten to depend on its
# contents alone. Sets zip_name to the zip's name (none for the .deb).
cpack_preset() {  # preset
    local preset=$1 work=build/$1/cpack epoch zip
    epoch=$(source_date_epoch "$preset")
    rm -rf "$work"
    SOURCE_DATE_EPOCH=$epoch cpack --config "build/$preset/CPackConfig.cmake" -B "$PWD/$work" >/dev/null
    zip_name=
    while IFS= read -r -d '' zip; do
        python3 packaging/zip_normalise.py "$zip" "$epoch"
        zip_name=$(basename "$zip")
    done < <(find "$work" -maxdepth 1 -type f -name '*.zip' -print0)
    find "$work" -maxdepth 1 -type f \( -name '*.zip' -o -name '*.deb' \) -exec mv {} "$out/" \;
}

# The MSI of a Windows preset, named like its zip, from the folder as it was
# zipped (packaging/windows/sign_folder.cmake); wixl takes only relative
# paths, those of msi-defines.txt are relative to the build folder. wixl
# records the time it runs and the files' times, and picks a new package code
# each run: the files are dated SOURCE_DATE_EPOCH, wixl runs with the clock
# stopped at that time (faketime -f; without it the clock runs on from there),
# and the package code is then set to the build's.
msi_preset() {  # preset, zip name
    local preset=$1 work=build/$1/cpack defines=() define arch=x86 msi epoch when package_code
    local settings=build/$1/packaging/msi-defines.txt
    msi=$out/${2%.zip}.msi
    while IFS= read -r define; do defines+=(-D "$define"); done <"$settings"
    grep -qx 'Bits=64' "$settings" && arch=x64
    package_code=$(sed -n 's/^PackageCode=//p' "$settings")
    epoch=$(source_date_epoch "$preset")
    when=$(date -u -d "@$epoch" '+%Y-%m-%d %H:%M:%S')
    find "$work/folder" -exec touch -h -d "@$epoch" {} +
    (cd "build/$preset" && TZ=UTC faketime -f "$when" wixl -a "$arch" "${defines[@]}" -D SourceDir=cpack/folder -o "$msi" \
        "$OLDPWD/packaging/windows/halvane.wxs") 2>"$work/wixl.log" || { cat "$work/wixl.log" >&2; exit 1; }
    # What wixl cannot write (packaging/windows/msi_post.sh), then msibuild
    # -s writes the subject, author, template and package code: the first
    # three as wixl wrote them.
    TZ=UTC faketime -f "$when" bash packaging/windows/msi_post.sh "$msi" 2>"$work/msi_post.log" ||
        { echo "package: $(cat "$work/msi_post.log")" >&2; exit 1; }
    summary() { msiinfo suminfo "$msi" | sed -n "s/^$1: //p"; }
    TZ=UTC faketime -f "$when" msibuild "$msi" -s "$(summary Subject)" "$(summary Author)" "$(summary Template)" \
        "{$package_code}" 2>"$work/msibuild.log" || { echo "package: msibuild -s $msi: $(cat "$work/msibuild.log")" >&2; exit 1; }
    chmod 644 "$msi"
    case $signing in
        sign | attach) bash scripts/sign.sh -C "$out" "$(basename "$msi")" ;;
    esac
}

# Each package's bill of materials, as its build wrote it, beside it.
copy_boms() {
    local package bom name
    for package in "$out"/*; do
        [ -f "$package" ] || continue
        name=$(basename "$package")
        bom=$(find build/*/packaging/boms -maxdepth 1 -name "$name.cdx.json" -print -quit 2>/dev/null)
        [ -n "$bom" ] || { echo "package: no bill of materials for $name in build/*/packaging/boms" >&2; exit 1; }
        install -m 644 "$bom" "$out/$name.cdx.json"
    done
}

# SHA256SUMS: every other file of the release folder, in byte order of the
# names, as sha256sum -c reads them.
write_sums() {
    local sums
    sums=$(cd "$out" && find . -type f ! -name SHA256SUMS -printf '%P\n' | LC_ALL=C sort |
        tr '\n' '\0' | xargs -0 sha256sum --)
    printf '%s\n' "$sums" >"$out/SHA256SUMS.tmp"
    chmod 644 "$out/SHA256SUMS.tmp"
    mv "$out/SHA256SUMS.tmp" "$out/SHA256SUMS"
}

signing_settings
# Files and folders the packaging step makes get the same modes whatever the
# caller's umask.
umask 022
bash scripts/build.sh "${presets[@]}"
mkdir -p "$out"
out=$(cd "$out" && pwd)
case ${HALVANE_SIGN_SIGNATURES:-}/ in
    "$out"/*) echo "package: HALVANE_SIGN_SIGNATURES lies in $out, which is made anew: copy it elsewhere first" >&2; exit 1 ;;
esac
rm -rf "$out"
mkdir -p "$out"
if [ "$signing" != no ]; then
    # Kept beside the packages; attached ones again, so that the rebuilt
    # release is the signed one, SHA256SUMS included.
    export HALVANE_SIGN_SAVE=$out/signatures
fi
for preset in "${presets[@]}"; do
    echo "== package $preset"
    cpack_preset "$preset"
    [ -z "$zip_name" ] || msi_preset "$preset" "$zip_name"
done
copy_boms
write_sums
ls -l "$out"
