#!/usr/bin/env bash
# Signs Windows programs, libraries and installer packages in place with
# osslsigncode (Authenticode, SHA-256):
#   sign.sh FILE...
# (without FILE it only checks the settings below)
# with the certificate and key of the PKCS#12 file HALVANE_SIGN_PKCS12, whose
# password is the first line of HALVANE_SIGN_PASSWORD_FILE, and a timestamp
# from the RFC 3161 server HALVANE_SIGN_TIMESTAMP_URL when it is set (the
# signature then stays valid after the certificate expires).
# A file is replaced only by its signed copy: a failure leaves it unsigned
# and ends the script with status 1.
set -euo pipefail
for setting in HALVANE_SIGN_PKCS12 HALVANE_SIGN_PASSWORD_FILE; do
    [ -n "${!setting:-}" ] || { echo "sign: $setting is not set" >&2; exit 1; }
    [ -r "${!setting}" ] || { echo "sign: cannot read $setting ${!setting}" >&2; exit 1; }
done
timestamp=()
[ -z "${HALVANE_SIGN_TIMESTAMP_URL:-}" ] || timestamp=(-ts "$HALVANE_SIGN_TIMESTAMP_URL")
for file in "$@"; do
    signed=$file.signing
    if ! osslsigncode sign -pkcs12 "$HALVANE_SIGN_PKCS12" -readpass "$HALVANE_SIGN_PASSWORD_FILE" -h sha256 \
            -n Halvane "${timestamp[@]}" -in "$file" -out "$signed" >"$signed.log" 2>&1; then
        echo "sign: cannot sign $file: $(grep -v '^$' "$signed.log" | tail -3 | paste -sd' ')" >&2
        rm -f "$signed" "$signed.log"
        exit 1
    fi
    rm -f "$signed.log"
    mv "$signed" "$file"
    echo "sign: signed $(basename "$file")${timestamp[*]:+ with a timestamp}"
done
