#!/usr/bin/env bash
# Makes the release:
#   scripts/release.sh                                          unsigned
#   scripts/release.sh SIGNER (--timestamp URL | --no-timestamp) [--trust CA.pem]
#   scripts/release.sh --signer-subject HEX                     a signed release, unsigned
# SIGNER is a key on hardware, through its PKCS#11 module, with the PIN in a file or in the
# environment variable ZELQUOR_TOKEN_PIN:
#   --token-module MODULE.so --token-key 'pkcs11:...' --cert CERT.pem [--pin-file FILE]
# or a key file:
#   --sign KEY.p12 --password-file FILE
# and with --test-kit WIN32_BIN WIN64_BIN SETUPS, the test kit too (see below).
# Builds the release programs from a clean build folder, signs both (Authenticode, SHA-256) when a
# signer is given and verifies each signature against the certificates in CA.pem (by default the
# system's), and writes into dist/, for the version the build writes into the programs:
#   zelquor-updater-<version>/             the programs, README.txt, THIRD-PARTY-NOTICES.txt and
#   zelquor-updater-<version>.zip          SHA256SUMS; the zip holds the same folder
#   zelquor-updater-<version>-symbols.zip  the programs' symbol files, for reading crashes
#   zelquor-updater-<version>.buildinfo    what it was built from and with
#   zelquor-updater-<version>-test-kit.zip with --test-kit: the scenario table as a Windows
#                                          program (UpdaterTestKit.exe) with the programs above
#                                          beside it, signed like them; made from the Windows test
#                                          builds' folders and the real setups given
#   zelquor-updater-<version>-test-build-x64-kit.zip
#                                          with --test-kit: the 64-bit kit of the 64-bit test
#                                          build, for 64-bit Wine alone; not the shipped bytes
#   zelquor-updater-<version>.sha256       the SHA-256 of the files above
# With a signer, the programs are built to require that signer of what they run: its
# certificate's subject as the certificate encodes it (DER), which the command prints in
# hexadecimal; --signer-subject builds the same programs without the key, unsigned: what a signed
# release's programs are without their signatures.
# Every archived file has the same fixed time and each archive a fixed order, so an unsigned
# release is the same bytes on any machine with the same Debian packages. A run that fails, at any
# point, leaves no file of this version in dist/: an earlier run's files of it are removed first.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/signing.sh"
source "$root/scripts/signature_check.sh"
source "$root/scripts/release_test_kit.sh"

usage() {
  sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
}
fail() {
  echo "release: $*" >&2
  exit 1
}

key="" password_file="" token_module="" token_key="" certificate="" pin_file=""
timestamp="" no_timestamp=0 trust=/etc/ssl/certs/ca-certificates.crt signer_subject=""
kit_win32="" kit_win64="" kit_setups=""
while [ $# -gt 0 ]; do
  case $1 in
    --no-timestamp) no_timestamp=1; shift; continue ;;
    --test-kit)
      [ $# -ge 4 ] || usage
      kit_win32=$(realpath -m -- "$2") kit_win64=$(realpath -m -- "$3") kit_setups=$(realpath -m -- "$4")
      shift 4
      continue
      ;;
  esac
  [ $# -ge 2 ] || usage
  case $1 in
    --sign) key=$(realpath -m -- "$2") ;;
    --password-file) password_file=$(realpath -m -- "$2") ;;
    --token-module) token_module=$(realpath -m -- "$2") ;;
    --token-key) token_key=$2 ;;
    --cert) certificate=$(realpath -m -- "$2") ;;
    --pin-file) pin_file=$(realpath -m -- "$2") ;;
    --timestamp) timestamp=$2 ;;
    --trust) trust=$(realpath -m -- "$2") ;;
    --signer-subject) signer_subject=$2 ;;
    *) usage ;;
  esac
  shift 2
done

# The version as the build will write it into the programs (checked against the build below), so
# that this version's files can be cleared whatever fails from here on.
cd "$root"
version=$(sed -n 's/^project(Zelquor VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[[ $version =~ ^[0-9]+(\.[0-9]+)*$ ]] || fail "CMakeLists.txt names no version"
name=zelquor-updater-$version
dist=$root/dist
outputs=("$name" "$name.zip" "$name-symbols.zip" "$name.buildinfo" "$name-test-kit.zip"
  "$name-test-build-x64-kit.zip" "$name.sha256")
build="" staging="" signer_certificate="" finished=0
remove_outputs() {
  local output
  for output in "${outputs[@]}"; do rm -rf "${dist:?}/$output"; done
}
cleanup() {
  [ -z "$build" ] || rm -rf "$build"
  [ -z "$staging" ] || rm -rf "$staging"
  [ -z "$signer_certificate" ] || rm -f "$signer_certificate"
  if [ $finished -eq 0 ]; then
    remove_outputs
    echo "release: failed; no file of $name is left in dist/" >&2
  fi
  [ ! -d "$dist" ] || rmdir --ignore-fail-on-non-empty "$dist"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP
remove_outputs
# The PIN stays in this shell: the build's and the tools' processes do not inherit it.
[ -z "${ZELQUOR_TOKEN_PIN+set}" ] || export -n ZELQUOR_TOKEN_PIN

signer=none
if [ -n "$key$password_file" ]; then
  { [ -n "$key" ] && [ -n "$password_file" ]; } || fail "--sign and --password-file go together"
  [ -z "$token_module$token_key$certificate$pin_file" ] || fail "sign with a key file or a token, not both"
  signer=key_file
elif [ -n "$token_module$token_key$certificate$pin_file" ]; then
  { [ -n "$token_module" ] && [ -n "$token_key" ] && [ -n "$certificate" ]; } ||
    fail "a key on a token needs --token-module, --token-key and --cert"
  signer=token
fi
[[ $signer_subject =~ ^([0-9a-f][0-9a-f])*$ ]] ||
  fail "--signer-subject takes a certificate's subject as DER in lower-case hexadecimal"
if [ $signer = none ]; then
  [ -z "$timestamp" ] && [ $no_timestamp -eq 0 ] || fail "--timestamp and --no-timestamp need a signer"
else
  [ -z "$signer_subject" ] || fail "--signer-subject is for a build without a signer"
  # A signature without a time stamp stops verifying when the certificate expires: only on request.
  [ -n "$timestamp" ] || [ $no_timestamp -eq 1 ] ||
    fail "give --timestamp URL, or --no-timestamp to sign without a time stamp"
  [ -z "$timestamp" ] || [ $no_timestamp -eq 0 ] || fail "--timestamp and --no-timestamp exclude each other"
  [ -f "$trust" ] || fail "the trusted certificates file $trust does not exist"
fi

grep -qE "^## \[?$version\]?( |$)" CHANGELOG.md 2>/dev/null ||
  fail "CHANGELOG.md has no entry for $version (a line \"## $version ...\")"

scripts/install_release_deps.sh

case $signer in
  key_file) subject=$(check_signing_key "$key" "$password_file") || exit 1 ;;
  token) subject=$(check_token_key "$token_module" "$token_key" "$certificate" "$pin_file") || exit 1 ;;
esac
# The signer's certificate, and the signer the programs will require of what they run: its subject
# as the certificate encodes it, which Windows compares byte for byte.
if [ $signer != none ]; then
  signer_certificate=$(mktemp /tmp/zelquor-release-signer-XXXXXX)
  case $signer in
    key_file)
      { openssl pkcs12 -in "$key" -passin "file:$password_file" -nokeys -clcerts 2>/dev/null ||
        openssl pkcs12 -legacy -in "$key" -passin "file:$password_file" -nokeys -clcerts \
          2>/dev/null; } >"$signer_certificate" ;;
    token) cp "$certificate" "$signer_certificate" ;;
  esac
  signer_subject=$(certificate_subject_der <"$signer_certificate") ||
    fail "cannot read the subject of the certificate in ${key:-$certificate}"
fi

build=$(mktemp -d /tmp/zelquor-release-build-XXXXXX)
echo "== Building Zelquor updater $version (release preset, clean build folder)"
if [ -n "$signer_subject" ]; then
  echo "   requiring of what it runs the signer whose subject is (DER, hexadecimal):"
  echo "   $signer_subject"
else
  echo "   unsigned: requiring no signature of what it runs"
fi
cmake --preset release -B "$build" -DZELQUOR_SIGNER_SUBJECT="$signer_subject" \
  >"$build/configure.log" 2>&1 ||
  { cat "$build/configure.log" >&2; fail "the release build could not be configured"; }
built_version=$(sed -n 's/^#define ZELQUOR_VERSION_TEXT "\(.*\)"$/\1/p' "$build/generated/version.h")
[ "$built_version" = "$version" ] || fail "the build writes version '$built_version', not $version"
# Two jobs unless told otherwise: release machines are often shared.
cmake --build "$build" --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-2}" >"$build/build.log" 2>&1 ||
  { cat "$build/build.log" >&2; fail "the release build failed"; }

mkdir -p "$dist"
staging=$(mktemp -d "$dist/.$name-XXXXXX")
programs=(ZelquorUpdater.exe ZelquorInstaller.exe)

# sign_as_release FILE: FILE signed in place by the release's signer, time-stamped when asked.
sign_as_release() {
  case $signer in
    key_file) sign_program "$1" "$key" "$password_file" "$timestamp" ;;
    token) sign_program_with_token "$1" "$token_module" "$token_key" "$certificate" "$pin_file" \
      "$timestamp" ;;
    *) echo "release: no signer to sign $1 with" >&2; return 1 ;;
  esac
}

# The archive's folder: the programs, signed and verified when a signer is given.
folder=$staging/$name
mkdir "$folder"
for program in "${programs[@]}"; do cp "$build/bin/$program" "$folder/"; done
if [ $signer = none ]; then
  echo "== Not signing (no key given)"
  signing="no"
else
  stamp="no time stamp"
  [ -z "$timestamp" ] || stamp="time stamp from $timestamp"
  echo "== Signing as $subject (Authenticode, SHA-256, $stamp)"
  for program in "${programs[@]}"; do
    sign_as_release "$folder/$program" || exit 1
    verify_signature "$folder/$program" "$build/bin/$program" "$trust" \
      "$([ -n "$timestamp" ] && echo yes || echo no)" || exit 1
    echo "   signed and verified $program"
  done
  signing="yes, Authenticode SHA-256, by $subject (key $([ $signer = token ] && echo "on a token" || echo "file")), $stamp"
fi
# README.txt: the template with the version and README.md's table of exit codes.
scripts/exit_code_table.sh README.md >"$staging/exit_codes.txt"
sed -e "s/@VERSION@/$version/g" -e "/^@EXIT_CODES@$/{r $staging/exit_codes.txt" -e "d}" \
  scripts/release_readme.txt >"$folder/README.txt"
scripts/third_party_notices.sh i686-w64-mingw32-g++ >"$folder/THIRD-PARTY-NOTICES.txt"
(cd "$folder" && sha256sum "${programs[@]}" README.txt THIRD-PARTY-NOTICES.txt >SHA256SUMS)

# fixed_time_zip FOLDER FILE...: FOLDER.zip beside FOLDER, with the files in the order given, fixed
# permissions and time, and no owner or extra times.
fixed_time_zip() {
  local zip_folder=$1
  shift
  chmod 755 "$zip_folder"
  (cd "$zip_folder" && chmod 644 "$@")
  TZ=UTC touch -d "1980-01-01 00:00:00" "$zip_folder" "${@/#/$zip_folder/}"
  (cd "$(dirname "$zip_folder")" && TZ=UTC zip -q -X -D "$(basename "$zip_folder").zip" \
    "${@/#/$(basename "$zip_folder")/}")
}
fixed_time_zip "$folder" "${programs[@]}" README.txt THIRD-PARTY-NOTICES.txt SHA256SUMS

# The symbol files: the same programs unstripped, for a debugger (see README.txt in the archive).
symbols=$staging/$name-symbols
mkdir "$symbols"
symbol_files=(ZelquorUpdater.debug.exe ZelquorInstaller.debug.exe)
for file in "${symbol_files[@]}"; do cp "$build/bin/$file" "$symbols/"; done
sed "s/@VERSION@/$version/g" scripts/release_symbols_readme.txt >"$symbols/README.txt"
fixed_time_zip "$symbols" "${symbol_files[@]}" README.txt

scripts/build_record.sh "$root" "$build" "$version" "$signing" "$signer_subject" \
  >"$staging/$name.buildinfo"
# The test kit, with the programs as they ship.
summed=("$name.zip" "$name-symbols.zip" "$name.buildinfo")
if [ -n "$kit_win32" ]; then
  echo "== The test kit, with the programs as they ship"
  kit_signing=()
  if [ $signer != none ]; then
    kit_signing=(sign_as_release "$signer_certificate" "$trust"
      "$([ -n "$timestamp" ] && echo yes || echo no)")
  fi
  make_release_test_kit "$staging/$name-test-kit" "$folder" "$kit_win32" "$kit_win64" \
    "$kit_setups" "$version" "${kit_signing[@]}" || fail "the test kit could not be made"
  mapfile -t kit_files < <(test_kit_files "$staging/$name-test-kit")
  fixed_time_zip "$staging/$name-test-kit" "${kit_files[@]}"
  rm -rf "${staging:?}/$name-test-kit"
  summed+=("$name-test-kit.zip")
  echo "== The 64-bit kit of the 64-bit test build, for a machine that runs no 32-bit code"
  make_test_build_x64_kit "$staging/$name-test-build-x64-kit" "$kit_win64" "$kit_setups" \
    "$version" || fail "the 64-bit test build's kit could not be made"
  mapfile -t kit_files < <(test_kit_files "$staging/$name-test-build-x64-kit")
  fixed_time_zip "$staging/$name-test-build-x64-kit" "${kit_files[@]}"
  rm -rf "${staging:?}/$name-test-build-x64-kit"
  summed+=("$name-test-build-x64-kit.zip")
fi
(cd "$staging" && sha256sum "${summed[@]}" >"$name.sha256")

# Into dist/ only now that everything is made.
for output in "${outputs[@]}"; do
  [ ! -e "$staging/$output" ] || mv "$staging/$output" "$dist/$output"
done
finished=1

echo "== dist/"
(cd "$dist" && for output in "${outputs[@]}"; do
  [ ! -f "$output" ] || echo "   $(stat -c %s "$output") bytes  $output"
done)
sed 's/^/   /' "$dist/$name.sha256"
