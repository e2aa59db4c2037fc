#!/bin/sh
# Signs copies of a test program with throw-away certificates for the updater's Authenticode tests.
#   make_signed_fixtures.sh <openssl> <osslsigncode> <program.exe> <output-dir>
# Publisher A signs twice with two keys (a renewed certificate, same subject); publisher B is
# somebody else. The certificates are written too, so that the tests can trust them.
set -eu
openssl=$1; sign=$2; program=$3; out=$4
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

make_cert() {  # name subject
  "$openssl" req -x509 -newkey rsa:2048 -nodes -days 3650 -subj "$2" \
    -addext "extendedKeyUsage=codeSigning" -addext "keyUsage=digitalSignature" \
    -keyout "$work/$1.key" -out "$work/$1.pem" >/dev/null 2>&1
  "$openssl" x509 -in "$work/$1.pem" -outform DER -out "$out/$1.cer"
}
sign_as() {  # name output
  rm -f "$out/$2"
  "$sign" sign -certs "$work/$1.pem" -key "$work/$1.key" -n "Quenlo test" -h sha256 \
    -in "$program" -out "$out/$2" >/dev/null
}

make_cert publisher_a "/CN=Quenlo Test Publisher/O=Quenlo Test/C=DE"
make_cert publisher_a_renewed "/CN=Quenlo Test Publisher/O=Quenlo Test/C=DE"
make_cert publisher_b "/CN=Someone Else/O=Else/C=US"
sign_as publisher_a signed_a.exe
sign_as publisher_a_renewed signed_a_renewed.dll
sign_as publisher_b signed_b.dll
cp "$program" "$out/unsigned.dll"
