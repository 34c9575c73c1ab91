#!/usr/bin/env bash
# Every program file in the zip and every installer carries a valid
# Authenticode signature (SHA-256) by a certificate the given CA issued, and
# no private key went into a package.
# Usage: windows_signatures.sh <ca.pem> <work-dir> <zip> <msi>...
set -euo pipefail
ca=$1 work=$2 zip=$3
shift 3
fail() { echo "windows_signatures: $*" >&2; exit 1; }
rm -rf "$work" && mkdir -p "$work"
unzip -q "$zip" -d "$work/zip"
verify() {
  local out
  out=$(osslsigncode verify -CAfile "$ca" -in "$1" 2>&1) || fail "$1: $(tail -5 <<<"$out")"
  grep -q 'Message digest algorithm *: SHA256' <<<"$out" || fail "$1 is not signed with SHA-256"
}
for f in salvane.exe salvane-cli.exe libfribidi-0.dll; do
  [ -f "$work/zip/$f" ] || fail "$f is not in the zip"
  verify "$work/zip/$f"
done
for msi in "$@"; do
  verify "$msi"
done
if grep -rlaE 'PRIVATE KEY' "$work/zip" "$zip" "$@" >/dev/null; then
  fail "a private key went into a package"
fi
echo "windows_signatures: ok"
