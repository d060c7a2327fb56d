# The release's test kit (sourced by scripts/release.sh): the scenario table as a Windows program
# with the release's own programs beside it, for the people who ship them to run on their Windows.
#   make_release_test_kit KIT PROGRAMS WIN32_BIN WIN64_BIN SETUPS VERSION
#                         [SIGN_FUNCTION SIGNER_PEM TRUST TIMESTAMPED]
# KIT is the folder to make; PROGRAMS the release's programs, as they ship (signed or not);
# WIN32_BIN the 32-bit Windows test build's folder (UpdaterTestKit.exe, its runner and stand-ins),
# WIN64_BIN the 64-bit one's (the 64-bit stand-ins; and its own kit, make_test_build_x64_kit),
# SETUPS the real setup programs. With
# SIGN_FUNCTION (a function that signs the file it is given in place as the release's signer, whose
# certificate is the first in SIGNER_PEM), the kit's own programs are signed and verified against TRUST like the release's, and the stand-ins
# and setups that the programs run get the maker's signature in kit\signed\ (see
# scripts/test_kit_signing.sh): the programs of a signed release run nothing else.

# The signer's very name on a certificate that no trusted root vouches for, made for this run only
# and thrown away with it: what the kit's "untrusted root" scenarios are signed with.
# make_impostor CERTIFICATE_PEM FOLDER: FOLDER/impostor.p12 with FOLDER/impostor.password.
make_impostor() {
  local certificate=$1 folder=$2
  (
    umask 077
    openssl rand -hex 16 >"$folder/impostor.password"
    openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out "$folder/impostor.key" \
      2>/dev/null
    # The signer's certificate signed by itself with the new key: the same subject, byte for byte,
    # and the same code-signing usage, under a root of its own.
    openssl x509 -in "$certificate" -signkey "$folder/impostor.key" -days 30 \
      -out "$folder/impostor.crt" 2>/dev/null
    openssl pkcs12 -export -inkey "$folder/impostor.key" -in "$folder/impostor.crt" \
      -passout "file:$folder/impostor.password" -out "$folder/impostor.p12"
    rm -f "$folder/impostor.key"
  )
}

make_release_test_kit() {
  local kit=$1 programs=$2 win32=$3 win64=$4 setups=$5 version=$6
  local sign=${7:-} signer_pem=${8:-} trust=${9:-} timestamped=${10:-no} root file
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  local file_missing=""
  for file in "$win32/UpdaterTestKit.exe" "$win32/standin.exe" "$win64/standin.exe" \
    "$win64/UpdaterTestKit.exe" "$win64/test-signer/ZelquorUpdater.exe" "$win64/../test-pki/root.der"; do
    [ -f "$file" ] || file_missing="$file_missing $file"
  done
  [ -d "$setups" ] || file_missing="$file_missing $setups"
  if [ -n "$file_missing" ]; then
    echo "release: the test kit needs the Windows test builds and the real setups:$file_missing" >&2
    return 1
  fi
  "$root/scripts/make_test_kit.sh" "$kit" "$win32/UpdaterTestKit.exe" "$programs" "$win32" \
    --standins64 "$win64" --setups "$setups" || return 1
  test_kit_readme "$version" release >"$kit/README.txt"
  [ -n "$sign" ] || return 0

  # The kit's own programs, signed like the release's. The stand-ins in kit\ stay unsigned: they
  # are what the scenarios of an unsigned program run.
  for file in UpdaterTestKit.exe kit/report_exit.exe kit/session_witness.exe; do
    cp "$kit/$file" "$kit/$file.built"
    "$sign" "$kit/$file" || return 1
    verify_signature "$kit/$file" "$kit/$file.built" "$trust" "$timestamped" || return 1
    rm -f "$kit/$file.built"
  done
  local keys
  keys=$(mktemp -d /tmp/zelquor-kit-keys-XXXXXX)
  awk '/BEGIN CERT/ { n++ } n == 1 { print } /END CERT/ && n == 1 { exit }' "$signer_pem" \
    >"$keys/signer.pem"
  make_impostor "$keys/signer.pem" "$keys" &&
    source "$root/scripts/test_kit_signing.sh" &&
    sign_test_kit_as_release "$kit" "$sign" "$keys/impostor.p12" "$keys/impostor.password"
  local status=$?
  rm -rf "$keys"
  [ $status -eq 0 ] || echo "release: the test kit's signed copies could not be made" >&2
  return $status
}

# test_kit_readme VERSION KIND: the kit's README.txt, KIND "release" (the 32-bit kit with the
# release's programs) or "test-build-x64" (the 64-bit kit of the 64-bit test build).
test_kit_readme() {
  local version=$1 kind=$2 root
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  # The paragraphs between "@KIND@" and "@END@" belong to that kit only.
  sed -e "s/@VERSION@/$version/g" "$root/scripts/release_test_kit_readme.txt" |
    awk -v kind="$kind" '
      /^@[a-z0-9-]*@$/ { which = substr($0, 2, length($0) - 2); next }
      /^@END@$/ { which = ""; next }
      which == "" || which == kind'
}

# The 64-bit kit of the 64-bit Windows test build, for a machine that runs no 32-bit code (64-bit
# Wine alone): its programs are the test build's, not the release's, with that build's signed
# release and throwaway keys for the signed scenarios.
#   make_test_build_x64_kit KIT WIN64_BIN SETUPS VERSION
make_test_build_x64_kit() {
  local kit=$1 win64=$2 setups=$3 version=$4 root
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  "$root/scripts/make_test_kit.sh" "$kit" "$win64/UpdaterTestKit.exe" "$win64" "$win64" \
    --signing "$win64/../test-pki" "$win64/test-signer" --setups "$setups" || return 1
  test_kit_readme "$version" test-build-x64 >"$kit/README.txt"
}

# The kit's files, in a fixed order, as fixed_time_zip takes them.
test_kit_files() {
  (cd "$1" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
}
