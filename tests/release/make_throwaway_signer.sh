#!/usr/bin/env bash
# Makes a throwaway code-signing certificate for the tests that sign, with openssl:
#   DIR/cert.pem            the certificate, self-signed for code signing, valid two days
#   DIR/secrets/key.p12     it and its key in PKCS#12, as a certificate authority delivers them
#   DIR/secrets/password    that file's password, random, in a folder of mode 700
# On failure, openssl's output and exit code 1. Run: make_throwaway_signer.sh DIR
set -euo pipefail
[ $# -eq 1 ] || {
    echo "usage: $0 DIR" >&2
    exit 2
}
dir=$1
secrets=$dir/secrets
(
    umask 077
    mkdir "$secrets"
    openssl rand -hex 16 >"$secrets/password"
    openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Corvane throwaway test signer" \
        -addext extendedKeyUsage=codeSigning -keyout "$secrets/key.pem" -out "$dir/cert.pem"
    openssl pkcs12 -export -inkey "$secrets/key.pem" -in "$dir/cert.pem" \
        -passout "file:$secrets/password" -out "$secrets/key.p12"
    rm "$secrets/key.pem"
) >"$dir/openssl.log" 2>&1 || {
    cat "$dir/openssl.log" >&2
    exit 1
}
