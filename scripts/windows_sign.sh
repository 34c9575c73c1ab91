#!/usr/bin/env bash
# Signs Windows files in place with Authenticode (SHA-256) using the PEM
# certificate and key named by SALVANE_SIGN_CERT and SALVANE_SIGN_KEY:
#   SALVANE_SIGN_PASS_FILE  a file holding the key's passphrase, if it has one;
#   SALVANE_SIGN_TIMESTAMP  an RFC 3161 timestamp server's address, if wanted
#                           (the signature then outlives the certificate, but
#                           two signings no longer give the same bytes).
# The signing time written is SOURCE_DATE_EPOCH, so that two builds of the same
# commit with the same certificate are identical. Nothing of the key is printed.
# Usage: windows_sign.sh FILE...
set -euo pipefail
: "${SALVANE_SIGN_CERT:?}" "${SALVANE_SIGN_KEY:?}" "${SOURCE_DATE_EPOCH:?}"
options=(-certs "$SALVANE_SIGN_CERT" -key "$SALVANE_SIGN_KEY" -h sha256 -n Salvane
         -time "$SOURCE_DATE_EPOCH")
[ -z "${SALVANE_SIGN_PASS_FILE:-}" ] || options+=(-readpass "$SALVANE_SIGN_PASS_FILE")
[ -z "${SALVANE_SIGN_TIMESTAMP:-}" ] || options+=(-ts "$SALVANE_SIGN_TIMESTAMP")
[ -z "${SALVANE_HELP_URL:-}" ] || options+=(-i "$SALVANE_HELP_URL")
for file in "$@"; do
  rm -f "$file.signed"
  if ! log=$(osslsigncode sign "${options[@]}" -in "$file" -out "$file.signed" 2>&1); then
    rm -f "$file.signed"
    echo "La signature de $file a échoué :" >&2
    grep -v -i 'key\b' <<<"$log" >&2 || true
    exit 1
  fi
  mv "$file.signed" "$file"
done
