#!/bin/sh
# The id Chromium gives an unpacked extension whose manifest carries this
# public key (WEBATM_CHROMIUM_EXTENSION_KEY, the base64 DER of an RSA public
# key): the first 32 hexadecimal digits of the SHA-256 of the DER, with the
# digits 0-9a-f written as the letters a-p. The configure step checks the
# key against WEBATM_CHROMIUM_EXTENSION_ID with it.
#   scripts/chromium-extension-id.sh KEY
set -eu
[ $# -eq 1 ] || { echo "usage: $0 BASE64_PUBLIC_KEY" >&2; exit 2; }
der=$(mktemp)
trap 'rm -f "$der"' EXIT
printf %s "$1" | base64 -d >"$der" 2>/dev/null || { echo "$0: the key is no base64" >&2; exit 1; }
[ -s "$der" ] || { echo "$0: the key is empty" >&2; exit 1; }
sha256sum "$der" | cut -c1-32 | tr 0-9a-f a-p
