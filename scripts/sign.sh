#!/usr/bin/env bash
# Signs Windows programs, libraries and installer packages in place with
# osslsigncode (Authenticode, SHA-256):
#   sign.sh [-C DIR] FILE...
# (without FILE it only checks the settings below; with -C, each FILE is a
# path inside DIR, and that path names its signature)
# with the certificate and key of the PKCS#12 file HALVANE_SIGN_PKCS12, whose
# password is the first line of HALVANE_SIGN_PASSWORD_FILE, and a timestamp
# from the RFC 3161 server HALVANE_SIGN_TIMESTAMP_URL when it is set (the
# signature then stays valid after the certificate expires).
# Or, in place of the certificate, with the signatures a signed release
# shipped: HALVANE_SIGN_SIGNATURES names their folder, and each FILE gets
# FOLDER/FILE.sig attached, checked against the certificates in
# HALVANE_SIGN_CAFILE. A rebuild of the same commit is then signed byte for
# byte as the release was.
# With HALVANE_SIGN_SAVE set, each file's signature is then extracted to
# HALVANE_SIGN_SAVE/FILE.sig.
# A file is replaced only by its signed copy: a failure leaves it unsigned
# and ends the script with status 1.
set -euo pipefail
if [ "${1:-}" = -C ]; then
    cd "${2:?sign: -C needs a folder}"
    shift 2
fi
if [ -n "${HALVANE_SIGN_SIGNATURES:-}" ]; then
    settings=(HALVANE_SIGN_SIGNATURES HALVANE_SIGN_CAFILE)
    [ -z "${HALVANE_SIGN_PKCS12:-}" ] ||
        { echo "sign: HALVANE_SIGN_PKCS12 and HALVANE_SIGN_SIGNATURES are set: sign or attach, not both" >&2; exit 1; }
else
    settings=(HALVANE_SIGN_PKCS12 HALVANE_SIGN_PASSWORD_FILE)
fi
for setting in "${settings[@]}"; do
    [ -n "${!setting:-}" ] || { echo "sign: $setting is not set" >&2; exit 1; }
    [ -r "${!setting}" ] || { echo "sign: cannot read $setting ${!setting}" >&2; exit 1; }
done
timestamp=()
[ -z "${HALVANE_SIGN_TIMESTAMP_URL:-}" ] || timestamp=(-ts "$HALVANE_SIGN_TIMESTAMP_URL")

# osslsigncode's last lines, for the message of a failure.
reason() { grep -v '^$' "$1" | tail -3 | paste -sd' '; }
for file in "$@"; do
    signed=$file.signing
    if [ -n "${HALVANE_SIGN_SIGNATURES:-}" ]; then
        signature=$HALVANE_SIGN_SIGNATURES/$file.sig
        [ -r "$signature" ] || { echo "sign: no signature $signature for $file" >&2; exit 1; }
        command=(attach-signature -sigin "$signature" -CAfile "$HALVANE_SIGN_CAFILE")
        done="attached its signature to"
        timestamp=()
    else
        command=(sign -pkcs12 "$HALVANE_SIGN_PKCS12" -readpass "$HALVANE_SIGN_PASSWORD_FILE" -h sha256
                 -n Halvane "${timestamp[@]}")
        done="signed"
    fi
    rm -f "$signed"
    if ! osslsigncode "${command[@]}" -in "$file" -out "$signed" >"$signed.log" 2>&1 || [ ! -s "$signed" ]; then
        echo "sign: cannot sign $file (osslsigncode ${command[0]}): $(reason "$signed.log")" >&2
        rm -f "$signed" "$signed.log"
        exit 1
    fi
    rm -f "$signed.log"
    mv "$signed" "$file"
    if [ -n "${HALVANE_SIGN_SAVE:-}" ]; then
        saved=$HALVANE_SIGN_SAVE/$file.sig
        mkdir -p "$(dirname "$saved")"
        osslsigncode extract-signature -in "$file" -out "$saved.tmp" >"$saved.log" 2>&1 ||
            { echo "sign: cannot extract the signature of $file: $(reason "$saved.log")" >&2; rm -f "$saved.tmp" "$saved.log"; exit 1; }
        rm -f "$saved.log"
        chmod 644 "$saved.tmp"
        mv "$saved.tmp" "$saved"
    fi
    echo "sign: $done $file${timestamp[*]:+ with a timestamp}"
done
