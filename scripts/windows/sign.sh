#!/bin/sh
# SPDX-License-Identifier: MIT
# Signs a Windows program file (exe or DLL) in place with Authenticode, then checks the
# signature offline:
#     scripts/windows/sign.sh FILE
# The key, named by the environment, one of:
#   - a PKCS#12 file: CLUEWICK_SIGN_PFX=cert.pfx, its password in CLUEWICK_SIGN_PASSWORD_FILE;
#   - a key in a token or HSM, through its PKCS#11 module: CLUEWICK_SIGN_PKCS11_MODULE=module.so,
#     CLUEWICK_SIGN_PKCS11_KEY='pkcs11:token=...;object=...;type=private' (the key's URI),
#     CLUEWICK_SIGN_CERTS=the certificate and its chain (PEM), the PIN in
#     CLUEWICK_SIGN_PASSWORD_FILE. OpenSSL's PKCS#11 engine is found by its id; only where it
#     is installed elsewhere, CLUEWICK_SIGN_PKCS11_ENGINE names it (Debian 12's osslsigncode
#     2.5 fails to load the engine named so: leave it unset there).
# A password or PIN is read from a file (or a descriptor, as /dev/fd/N), never given on a
# command line. CLUEWICK_SIGN_CHAIN names the root certificates (PEM) the signature must verify
# against. The signing time is SOURCE_DATE_EPOCH, so that a signed build is reproducible too,
# unless CLUEWICK_SIGN_TIMESTAMP_URL names an RFC 3161 time-stamping server: then that server
# is asked for a time stamp (the file's digest leaves the machine), the signature stays valid
# after the certificate expires, and the signed files no longer repeat byte for byte.
# CLUEWICK_SIGN_TIMESTAMP_CHAIN names the roots its time stamps verify against.
# CLUEWICK_PRODUCT is the program's name that the signature gives; the packaging
# (scripts/windows/package.py) sets it, and SOURCE_DATE_EPOCH, for the tools it runs.
set -eu
file=$1
: "${SOURCE_DATE_EPOCH:?is the signing time}" "${CLUEWICK_SIGN_CHAIN:?names the roots to verify against}"
: "${CLUEWICK_PRODUCT:?names the program}"
if [ -n "${CLUEWICK_SIGN_PKCS11_KEY:-}" ]; then
    : "${CLUEWICK_SIGN_PKCS11_MODULE:?names the PKCS#11 module}" "${CLUEWICK_SIGN_CERTS:?names the certificates}"
    set -- ${CLUEWICK_SIGN_PKCS11_ENGINE:+-pkcs11engine "$CLUEWICK_SIGN_PKCS11_ENGINE"} \
        -pkcs11module "$CLUEWICK_SIGN_PKCS11_MODULE" -key "$CLUEWICK_SIGN_PKCS11_KEY" \
        -certs "$CLUEWICK_SIGN_CERTS"
else
    : "${CLUEWICK_SIGN_PFX:?names the certificate}"
    set -- -pkcs12 "$CLUEWICK_SIGN_PFX"
fi
set -- "$@" -readpass "${CLUEWICK_SIGN_PASSWORD_FILE:-/dev/null}" -h sha256 \
    -n "$CLUEWICK_PRODUCT" -time "$SOURCE_DATE_EPOCH"
if [ -n "${CLUEWICK_SIGN_TIMESTAMP_URL:-}" ]; then
    : "${CLUEWICK_SIGN_TIMESTAMP_CHAIN:?names the roots of the time-stamping server}"
    set -- "$@" -ts "$CLUEWICK_SIGN_TIMESTAMP_URL"
fi
rm -f "$file.signed"
osslsigncode sign "$@" -in "$file" -out "$file.signed" >/dev/null
set -- -CAfile "$CLUEWICK_SIGN_CHAIN"
if [ -n "${CLUEWICK_SIGN_TIMESTAMP_URL:-}" ]; then
    set -- "$@" -TSA-CAfile "$CLUEWICK_SIGN_TIMESTAMP_CHAIN"
fi
if ! result=$(osslsigncode verify "$@" -in "$file.signed" 2>&1); then
    printf '%s\n' "$result" >&2
    echo "sign.sh: the signature of $file does not verify" >&2
    rm -f "$file.signed"
    exit 1
fi
mv "$file.signed" "$file"
