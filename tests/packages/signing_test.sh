#!/usr/bin/env bash
# Signing as a release manager signs: a throwaway code-signing certificate
# made with openssl, scripts/package.sh run with it into a folder of its own,
# then every program, library and MSI checked with osslsigncode verify
# against that certificate, and a copy changed after signing refused. Then
# the release rebuilt with its kept signatures in place of the certificate:
# the same bytes as the signed release.
#   signing_test.sh UNSIGNED_PACKAGES_DIR
# Also: the packages of a run without the certificate settings carry no
# signature, and a certificate that cannot be read, or one without its
# password file, stops package.sh before it builds anything.
set -uo pipefail
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
version=$(sed -n 's/^project(Halvane VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")
unsigned=$(cd "${1:?usage: signing_test.sh UNSIGNED_PACKAGES_DIR}" && pwd) || exit 1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

# Unsigned unless asked: no signature in a package of the ordinary build.
unsigned_file() {  # FILE: osslsigncode finds no signature in it
    ! osslsigncode verify -in "$1" >"$work/plain.log" 2>&1 && grep -qi 'no signature' "$work/plain.log"
}
for msi in "$unsigned"/*.msi; do
    unsigned_file "$msi" || fail "$(basename "$msi") is signed or unreadable: $(cat "$work/plain.log")"
done
mkdir "$work/plain"
unzip -q "$unsigned/Halvane64-$version.zip" -d "$work/plain"
unsigned_file "$(find "$work/plain" -name Halvane64.exe)" ||
    fail "Halvane64.exe of the unsigned zip is signed or unreadable: $(cat "$work/plain.log")"

# The certificate: RSA 3072, self-signed, for code signing, in a PKCS#12
# file with a password read from a file.
cd "$work"
printf 'throwaway-%s\n' "$RANDOM$RANDOM" >password.txt
openssl req -x509 -newkey rsa:3072 -sha256 -days 2 -nodes -keyout key.pem -out cert.pem \
    -subj "/CN=Halvane test signer/O=ORVEL" -addext "extendedKeyUsage=codeSigning" \
    -addext "keyUsage=digitalSignature" 2>openssl.log || { cat openssl.log; exit 1; }
openssl pkcs12 -export -inkey key.pem -in cert.pem -out signer.p12 -passout file:password.txt ||
    { echo "FAIL: openssl pkcs12"; exit 1; }

HALVANE_SIGN_PKCS12=$work/signer.p12 HALVANE_SIGN_PASSWORD_FILE=$work/password.txt \
    bash "$source_dir/scripts/package.sh" "$work/packages" >package.log 2>&1 ||
    { cat package.log; echo "FAIL: package.sh with a certificate"; exit 1; }
head -1 package.log | grep -c "^package: signing with $work/signer.p12$" >/dev/null || fail "package.sh's first line: $(head -1 package.log)"

verify() {  # FILE: osslsigncode's verdict against the throwaway certificate
    osslsigncode verify -CAfile "$work/cert.pem" -in "$1" >"$work/verify.log" 2>&1
}
checked=0
for bits in 64 32; do
    folder=$work/unpacked$bits
    mkdir -p "$folder/zip" "$folder/msi"
    unzip -q "packages/Halvane$bits-$version.zip" -d "$folder/zip"
    msiextract -C "$folder/msi" "packages/Halvane$bits-$version.msi" >/dev/null ||
        fail "msiextract Halvane$bits-$version.msi"
    files=("packages/Halvane$bits-$version.msi")
    while IFS= read -r -d '' file; do files+=("$file"); done < <(find "$folder" -type f \( -name '*.exe' -o -name '*.dll' \) -print0 | sort -z)
    # The program, the support library and two language libraries, from the
    # zip and from the MSI, and the MSI itself.
    [ ${#files[@]} -eq 9 ] || fail "$bits-bit: ${#files[@]} files to verify, not 9: ${files[*]}"
    for file in "${files[@]}"; do
        if verify "$file" && grep -q 'Signature verification: ok' verify.log &&
            grep -q 'Subject: /CN=Halvane test signer/O=ORVEL\|CN=Halvane test signer' verify.log &&
            grep -qi 'Message digest algorithm *: SHA256' verify.log; then
            checked=$((checked + 1))
        else
            fail "$file does not verify: $(tail -5 verify.log)"
        fi
    done
    # The same bytes in both packages.
    program=Halvane$bits.exe
    cmp -s "$(find "$folder/zip" -name "$program")" "$(find "$folder/msi" -name "$program")" ||
        fail "$program differs between the zip and the MSI"
done
[ "$checked" -eq 18 ] && pass "all 18 files verify with SHA-256 against the throwaway certificate"

# Changed after signing, each in a copy: a byte in the middle of the
# program, and the MSI's publisher (through msibuild, as a repackager would).
program=$(find "$work/unpacked64/zip" -name Halvane64.exe)
cp "$program" changed.exe
printf '\x90' | dd of=changed.exe bs=1 seek=$(( $(stat -c %s changed.exe) / 2 )) conv=notrunc status=none
cmp -s "$program" changed.exe && fail "the copy was not changed"
if verify changed.exe; then fail "a program changed after signing still verifies"; else pass "a changed program fails: $(grep -m1 -i 'mismatch\|failed' verify.log)"; fi
cp "packages/Halvane64-$version.msi" changed.msi
msibuild changed.msi -q "UPDATE Property SET Value='Someone else' WHERE Property='Manufacturer'" ||
    fail "msibuild could not change the copy"
msiinfo export changed.msi Property | grep -c 'Someone else' >/dev/null || fail "the MSI copy was not changed"
if verify changed.msi; then fail "an MSI changed after signing still verifies"; else pass "a changed MSI fails: $(grep -m1 -i 'failed' verify.log)"; fi

# The signatures kept beside the packages, one for each program, library
# and MSI, named by its path in the package.
expected_signatures=$(for bits in 64 32; do
    for file in "Halvane$bits.exe" "Sennet$bits.dll" lang/1031.dll lang/1033.dll; do echo "Halvane$bits-$version/$file.sig"; done
    echo "Halvane$bits-$version.msi.sig"
done | LC_ALL=C sort)
kept=$(cd packages/signatures && find . -type f -printf '%P\n' | LC_ALL=C sort)
[ "$kept" = "$expected_signatures" ] && pass "packages/signatures holds the 10 signatures" ||
    fail "packages/signatures holds:"$'\n'"$kept"

# A rebuild given those signatures in place of the certificate is the
# signed release, byte for byte: programs, MSIs, zips, SHA256SUMS.
cp -r packages/signatures release-signatures
HALVANE_SIGN_SIGNATURES=$work/release-signatures HALVANE_SIGN_CAFILE=$work/cert.pem \
    bash "$source_dir/scripts/package.sh" "$work/rebuilt" >rebuilt.log 2>&1 ||
    { cat rebuilt.log; fail "package.sh with the release's signatures"; }
head -1 rebuilt.log | grep -c "^package: attaching the signatures of $work/release-signatures$" >/dev/null ||
    fail "package.sh's first line when attaching: $(head -1 rebuilt.log)"
mkdir -p rebuilt-zip
unzip -q "rebuilt/Halvane64-$version.zip" -d rebuilt-zip 2>/dev/null
cmp "$(find "$work/unpacked64/zip" -name Halvane64.exe)" "$(find rebuilt-zip -name Halvane64.exe)" &&
    cmp "packages/Halvane64-$version.msi" "rebuilt/Halvane64-$version.msi" &&
    pass "the rebuilt Halvane64.exe and Halvane64-$version.msi are the signed ones, byte for byte" ||
    fail "the rebuild with the signatures differs from the signed release"
same=0
for file in $(cd packages && find . -type f -printf '%P\n'); do
    if cmp -s "packages/$file" "rebuilt/$file"; then same=$((same + 1)); else fail "rebuilt $file differs from the signed release's"; fi
done
[ "$(cd rebuilt && find . -type f | wc -l)" -eq "$same" ] && pass "all $same files of the rebuilt release are the signed release's" ||
    fail "the rebuilt release holds other files: $(cd rebuilt && find . -type f | LC_ALL=C sort | paste -sd' ')"
# A signature missing, or no certificates to check them with: refused, saying why.
rm "release-signatures/Halvane64-$version/lang/1031.dll.sig"
HALVANE_SIGN_SIGNATURES=$work/release-signatures HALVANE_SIGN_CAFILE=$work/cert.pem \
    bash "$source_dir/scripts/package.sh" "$work/unsigned-rebuild" >missing.log 2>&1 &&
    fail "package.sh went on with a signature missing"
grep -q "no signature .*lang/1031.dll.sig for Halvane64-$version/lang/1031.dll" missing.log ||
    fail "no reason given for the missing signature: $(tail -3 missing.log)"
HALVANE_SIGN_SIGNATURES=$work/release-signatures bash "$source_dir/scripts/package.sh" "$work/unsigned-rebuild" >noca.log 2>&1 &&
    fail "package.sh attached signatures without certificates to check them"
grep -q "HALVANE_SIGN_SIGNATURES needs HALVANE_SIGN_CAFILE" noca.log || fail "no reason given without HALVANE_SIGN_CAFILE: $(tail -3 noca.log)"

# A certificate that cannot be read stops the build before anything is made.
HALVANE_SIGN_PKCS12=$work/missing.p12 HALVANE_SIGN_PASSWORD_FILE=$work/password.txt \
    bash "$source_dir/scripts/package.sh" "$work/refused" >refused.log 2>&1 &&
    fail "package.sh went on with a missing certificate"
grep -q "cannot read HALVANE_SIGN_PKCS12 $work/missing.p12" refused.log || fail "no reason given: $(tail -3 refused.log)"
HALVANE_SIGN_PKCS12=$work/signer.p12 bash "$source_dir/scripts/package.sh" "$work/half" >half.log 2>&1 &&
    fail "package.sh went on with a certificate but no password file"
grep -q "set both HALVANE_SIGN_PKCS12 and HALVANE_SIGN_PASSWORD_FILE, or neither" half.log ||
    fail "no reason given for the missing password file: $(tail -3 half.log)"

if [ "$failures" -gt 0 ]; then
    echo "signing checks: $failures failed"
    exit 1
fi
echo "signing checks: all passed"
