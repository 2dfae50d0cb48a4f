#!/usr/bin/env bash
# A test certificate authority and certificates signed by it, made at build time.
set -euo pipefail
out=$1
mkdir -p "$out"
cd "$out"
quiet() { "$@" > /dev/null 2>&1; }
quiet openssl req -x509 -newkey rsa:2048 -nodes -days 3650 -subj "/CN=Sunmere Test CA" \
  -keyout ca.key -out ca.pem
make_leaf() {  # name, subject alt names
  quiet openssl req -newkey rsa:2048 -nodes -subj "/CN=$1" -keyout "$1.key" -out "$1.csr"
  printf 'subjectAltName=%s\n' "$2" > "$1.ext"
  quiet openssl x509 -req -in "$1.csr" -CA ca.pem -CAkey ca.key -CAcreateserial -days 3650 \
    -extfile "$1.ext" -out "$1.pem"
}
make_leaf server "DNS:www.reddit.com,DNS:localhost,IP:127.0.0.1"
make_leaf wronghost "DNS:elsewhere.invalid"
# Signed by nobody the client trusts.
quiet openssl req -x509 -newkey rsa:2048 -nodes -days 3650 -subj "/CN=localhost" \
  -addext "subjectAltName=DNS:localhost,IP:127.0.0.1" -keyout selfsigned.key -out selfsigned.pem
# Valid only in 2020.
mkdir -p expired-ca/newcerts
: > expired-ca/index.txt
echo 01 > expired-ca/serial
cat > expired-ca/ca.cnf << CNF
[ca]
default_ca = test
[test]
dir = expired-ca
database = expired-ca/index.txt
new_certs_dir = expired-ca/newcerts
serial = expired-ca/serial
default_md = sha256
policy = anything
copy_extensions = copy
[anything]
commonName = supplied
CNF
quiet openssl req -newkey rsa:2048 -nodes -subj "/CN=localhost" \
  -addext "subjectAltName=DNS:localhost,IP:127.0.0.1" -keyout expired.key -out expired.csr
quiet openssl ca -batch -config expired-ca/ca.cnf -cert ca.pem -keyfile ca.key \
  -startdate 20200101000000Z -enddate 20200102000000Z -in expired.csr -out expired.pem
# The test CA as a hashed certificate folder, the form SSL_CERT_DIR names.
mkdir -p ca-folder
cp ca.pem ca-folder/
quiet openssl rehash ca-folder
