#!/usr/bin/env bash
# Signing as a release manager signs: a throwaway code-signing certificate
# made with openssl, scripts/package.sh run with it into a folder of its own,
# then every program, library and MSI checked with osslsigncode verify
# against that certificate, and a copy changed after signing refused.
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
