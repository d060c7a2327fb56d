# shellcheck shell=bash
# Sourced: Authenticode signing (SHA-256) of our programs with osslsigncode and a PKCS#12 key.
# The key's password is only ever passed as the name of its file (openssl -passin file:,
# osslsigncode -readpass): it is on no command line, in no environment and never printed.
# Both functions print a clear message on stderr and return non-zero when they fail.

# Checks, before anything is built, that KEY.p12 opens with the password in PASSWORD_FILE and that
# its certificate is meant for signing code; prints the certificate's subject:
#   check_signing_key KEY.p12 PASSWORD_FILE
check_signing_key() {
  local key=$1 password_file=$2 certificate extended_usage key_usage
  if [ ! -f "$key" ]; then
    echo "signing: the key file $key does not exist" >&2
    return 1
  fi
  if [ ! -f "$password_file" ] || [ ! -r "$password_file" ]; then
    echo "signing: the password file $password_file does not exist or cannot be read" >&2
    return 1
  fi
  # Keys exported by older tools use ciphers that OpenSSL 3 keeps in its legacy provider.
  if ! certificate=$(openssl pkcs12 -in "$key" -passin "file:$password_file" -nokeys -clcerts \
    2>/dev/null) && ! certificate=$(openssl pkcs12 -legacy -in "$key" \
    -passin "file:$password_file" -nokeys -clcerts 2>/dev/null); then
    echo "signing: cannot open the key $key with the password in $password_file" \
      "(wrong password, or not a PKCS#12 file)" >&2
    return 1
  fi
  # Windows accepts a signature only from a certificate whose extended key usage names code
  # signing, and whose key usage, when it has one, allows digital signatures.
  extended_usage=$(openssl x509 -noout -ext extendedKeyUsage <<<"$certificate" 2>/dev/null) || true
  key_usage=$(openssl x509 -noout -ext keyUsage <<<"$certificate" 2>/dev/null) || true
  if ! grep -q "Code Signing" <<<"$extended_usage" ||
    { grep -q "Key Usage:" <<<"$key_usage" && ! grep -q "Digital Signature" <<<"$key_usage"; }; then
    echo "signing: the certificate in $key is not a code-signing certificate" \
      "(its extended key usage must name Code Signing)" >&2
    return 1
  fi
  openssl x509 -noout -subject -nameopt oneline <<<"$certificate" | sed 's/^subject=//'
}

# Signs PROGRAM.exe in place, with an RFC 3161 time stamp from URL when one is given:
#   sign_program PROGRAM.exe KEY.p12 PASSWORD_FILE [URL]
sign_program() {
  local program=$1 key=$2 password_file=$3 timestamp=${4:-}
  local signed="$program.signed" output
  local arguments=(sign -pkcs12 "$key" -readpass "$password_file" -h sha256
    -n "$(basename "$program" .exe)" -in "$program" -out "$signed")
  [ -z "$timestamp" ] || arguments+=(-ts "$timestamp")
  rm -f "$signed"
  if ! output=$(osslsigncode "${arguments[@]}" 2>&1); then
    rm -f "$signed"
    echo "signing: osslsigncode could not sign $(basename "$program"):" >&2
    sed '/^$/d; s/^/  /' <<<"$output" >&2
    return 1
  fi
  mv "$signed" "$program"
}
