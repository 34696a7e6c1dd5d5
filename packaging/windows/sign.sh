#!/usr/bin/env bash
# Signs a Windows program in place (Authenticode, Debian's osslsigncode):
#
#   sign.sh FILE.exe
#
# VESKARO_SIGN_CERT   the certificate (PEM or DER, with its chain)
# VESKARO_SIGN_KEY    its private key (PEM or DER)
# VESKARO_SIGN_TIMESTAMP_URL  an RFC 3161 time-stamp server, if any: the
#                     signature then stays good after the certificate ends
set -euo pipefail
file=$1
cert=${VESKARO_SIGN_CERT:?the certificate to sign with}
key=${VESKARO_SIGN_KEY:?its private key}
timestamp=()
[[ -n ${VESKARO_SIGN_TIMESTAMP_URL:-} ]] && timestamp=(-ts "$VESKARO_SIGN_TIMESTAMP_URL")
osslsigncode sign -certs "$cert" -key "$key" -n VESKARO -h sha256 \
  "${timestamp[@]}" -in "$file" -out "$file.signed" >/dev/null
# The signed file keeps the date of the unsigned one.
touch -r "$file" "$file.signed"
mv "$file.signed" "$file"
