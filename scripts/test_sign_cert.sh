#!/usr/bin/env bash
# Makes a throwaway code-signing certificate for the tests: a CA of its own
# (ca.pem, the trusted root `osslsigncode verify` is given) and a publisher
# certificate « morvel (essai) » it issued (cert.pem, key.pem), in <dir>.
# RSA keys: their signatures are deterministic, so two signings of the same
# file with the same key and time give the same bytes.
# Usage: test_sign_cert.sh <dir>
set -euo pipefail
dir=$1
mkdir -p "$dir"
cd "$dir"
if [ -f ca.pem ] && [ -f cert.pem ] && [ -f key.pem ]; then
  exit 0
fi
umask 077
openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 3650 -sha256 \
  -subj "/O=morvel/CN=morvel CA (essai)" \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
  2>/dev/null
openssl req -newkey rsa:2048 -nodes -keyout key.pem -out cert.csr -subj "/O=morvel/CN=morvel (essai)" \
  2>/dev/null
printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n' >ext.cnf
openssl x509 -req -in cert.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 3650 -sha256 \
  -extfile ext.cnf -out cert.pem 2>/dev/null
rm -f cert.csr ext.cnf ca.srl
