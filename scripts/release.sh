#!/usr/bin/env bash
# Makes the release archive:
#   scripts/release.sh [--sign KEY.p12 --password-file FILE] [--timestamp URL]
# Builds the release programs from a clean build folder, signs both (Authenticode, SHA-256) when a
# key is given, and writes dist/zelquor-updater-<version>/ (the two programs, README.txt and
# SHA256SUMS) and the same folder as dist/zelquor-updater-<version>.zip. Every file has the same
# fixed time and the archive a fixed order, so an unsigned archive is the same bytes on any machine.
# A run that fails leaves no archive of this version in dist/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/signing.sh"

usage() {
  echo "usage: scripts/release.sh [--sign KEY.p12 --password-file FILE] [--timestamp URL]" >&2
  exit 2
}
fail() {
  echo "release: $*" >&2
  exit 1
}

key="" password_file="" timestamp=""
while [ $# -gt 0 ]; do
  [ $# -ge 2 ] || usage
  case $1 in
    --sign) key=$(realpath -m -- "$2") ;;
    --password-file) password_file=$(realpath -m -- "$2") ;;
    --timestamp) timestamp=$2 ;;
    *) usage ;;
  esac
  shift 2
done
{ [ -n "$key" ] && [ -n "$password_file" ]; } || { [ -z "$key" ] && [ -z "$password_file" ]; } ||
  fail "--sign and --password-file go together"
[ -z "$timestamp" ] || [ -n "$key" ] || fail "--timestamp needs --sign"

cd "$root"
scripts/install_deps.sh
signer=""
if [ -n "$key" ]; then
  signer=$(check_signing_key "$key" "$password_file") || exit 1
fi

dist=$root/dist
build=$(mktemp -d /tmp/zelquor-release-build-XXXXXX)
staging="" name="" finished=0
cleanup() {
  rm -rf "$build"
  [ -z "$staging" ] || rm -rf "$staging"
  if [ $finished -eq 0 ] && [ -n "$name" ]; then
    rm -rf "${dist:?}/$name" "$dist/$name.zip"
    echo "release: failed; nothing was left in dist/" >&2
  fi
  [ ! -d "$dist" ] || rmdir --ignore-fail-on-non-empty "$dist"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

# The version is the one the build writes into the programs.
cmake --preset release -B "$build" >"$build/configure.log" 2>&1 ||
  { cat "$build/configure.log" >&2; fail "the release build could not be configured"; }
version=$(sed -n 's/^#define ZELQUOR_VERSION_TEXT "\(.*\)"$/\1/p' "$build/generated/version.h")
[[ $version =~ ^[0-9]+(\.[0-9]+)*$ ]] || fail "the build wrote no version"
name=zelquor-updater-$version
rm -rf "${dist:?}/$name" "$dist/$name.zip"

echo "== Building Zelquor updater $version (release preset, clean build folder)"
cmake --build "$build" >"$build/build.log" 2>&1 ||
  { cat "$build/build.log" >&2; fail "the release build failed"; }

mkdir -p "$dist"
staging=$(mktemp -d "$dist/.$name-XXXXXX")
folder=$staging/$name
mkdir "$folder"
programs=(ZelquorUpdater.exe ZelquorInstaller.exe)
for program in "${programs[@]}"; do
  cp "$build/bin/$program" "$folder/"
done
if [ -n "$key" ]; then
  echo "== Signing as $signer (Authenticode, SHA-256${timestamp:+, time stamp from $timestamp})"
  for program in "${programs[@]}"; do
    sign_program "$folder/$program" "$key" "$password_file" "$timestamp" || exit 1
    echo "   signed $program"
  done
else
  echo "== Not signing (no key given)"
fi
sed "s/@VERSION@/$version/g" scripts/release_readme.txt >"$folder/README.txt"
(cd "$folder" && sha256sum "${programs[@]}" README.txt >SHA256SUMS)

# Fixed permissions, times and order; no owner or extra times in the archive.
files=("${programs[@]}" README.txt SHA256SUMS)
chmod 755 "$folder"
(cd "$folder" && chmod 644 "${files[@]}")
TZ=UTC touch -d "1980-01-01 00:00:00" "$folder" "${files[@]/#/$folder/}"
(cd "$staging" && TZ=UTC zip -q -X -D "$name.zip" "${files[@]/#/$name/}")

mv "$folder" "$dist/$name"
mv "$staging/$name.zip" "$dist/$name.zip"
finished=1

echo "== dist/$name/"
sed 's/^/   /' "$dist/$name/SHA256SUMS"
echo "== dist/$name.zip"
zip_sum=$(sha256sum <"$dist/$name.zip" | cut -d' ' -f1)
echo "   $zip_sum  $name.zip ($(stat -c %s "$dist/$name.zip") bytes)"
