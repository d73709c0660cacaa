#!/bin/sh
# Signs a Windows program file (exe or DLL) in place with Authenticode:
#     CLUEWICK_SIGN_PFX=cert.pfx CLUEWICK_SIGN_PASSWORD_FILE=password scripts/windows/sign.sh FILE
# The certificate is a PKCS#12 file; its password is read from a file (or a descriptor, as
# /dev/fd/N), never given on a command line. The signing time is SOURCE_DATE_EPOCH, so that a
# signed build is reproducible too. No time-stamping server is asked: nothing leaves the machine.
set -eu
: "${CLUEWICK_SIGN_PFX:?names the certificate}" "${SOURCE_DATE_EPOCH:?is the signing time}"
osslsigncode sign -pkcs12 "$CLUEWICK_SIGN_PFX" -readpass "${CLUEWICK_SIGN_PASSWORD_FILE:-/dev/null}" \
    -h sha256 -n "Cluewick - Viewer Puzzle Solver" -time "$SOURCE_DATE_EPOCH" -in "$1" -out "$1.signed" >/dev/null
mv "$1.signed" "$1"
