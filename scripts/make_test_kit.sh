#!/usr/bin/env bash
# Makes the test kit's folder: the kit, the programs under test beside it, and in kit\ what its
# scenarios run them with.
#   scripts/make_test_kit.sh OUT KIT PROGRAMS STANDINS [--standins64 DIR]
#                            [--signing PKI SIGNED_PROGRAMS | --release-signed KEY.p12 PASSWORD_FILE
#                            IMPOSTOR.p12] [--setups DIR]
# KIT is UpdaterTestKit.exe; PROGRAMS holds the programs under test; STANDINS the runner and the
# stand-ins of the kit's bitness (a Windows build's bin); --standins64 64-bit stand-ins for a
# 32-bit kit; --setups the real setup programs and their payloads (tests/e2e/setups). --signing
# adds a signed release's scenarios: SIGNED_PROGRAMS are the programs under test that require the
# maker of PKI (tests/e2e/signing/make_test_pki.sh), whose root the kit trusts while it runs; the
# stand-ins, the launcher and the setups are signed here once for each signature the table uses.
# --release-signed makes the kit a signed release's: PROGRAMS are that release's, signed by KEY's
# maker, and what the scenarios run is signed with KEY and with IMPOSTOR (the maker's name, from no
# trusted root), both opened with PASSWORD_FILE (scripts/test_kit_signing.sh). The kit trusts no
# root of its own then: give it one with --trust-root where the maker's is not trusted already.
set -euo pipefail
out=$1 kit=$2 programs=$3 standins=$4
shift 4
standins64= pki= signed_programs= setups= release_key=
while [ $# -gt 0 ]; do
  case $1 in
    --standins64) standins64=$2; shift 2 ;;
    --signing) pki=$2 signed_programs=$3; shift 3 ;;
    --release-signed) release_key=$2 release_password=$3 impostor=$4; shift 4 ;;
    --setups) setups=$2; shift 2 ;;
    *) echo "make_test_kit.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
if [ -n "$pki" ] && [ -n "$release_key" ]; then
  echo "make_test_kit.sh: --signing and --release-signed make two different kits" >&2
  exit 2
fi

rm -rf "$out"
mkdir -p "$out/kit"
cp "$kit" "$out/UpdaterTestKit.exe"
cp "$programs/ZelquorUpdater.exe" "$programs/ZelquorInstaller.exe" "$out/"
for file in report_exit.exe session_witness.exe standin.exe standin_console.exe standin_library.dll; do
  cp "$standins/$file" "$out/kit/"
done
if [ -n "$standins64" ]; then
  mkdir -p "$out/kit/x64"
  cp "$standins64/standin.exe" "$standins64/standin_library.dll" "$out/kit/x64/"
fi
if [ -n "$setups" ]; then
  mkdir -p "$out/kit/setups"
  cp -r "$setups"/. "$out/kit/setups/"
fi

if [ -n "$release_key" ]; then
  source "$(dirname "$0")/test_kit_signing.sh"
  sign_as_maker() { sign_program "$1" "$release_key" "$release_password"; }
  sign_test_kit_as_release "$out" sign_as_maker "$impostor" "$release_password"
  exit 0
fi
[ -n "$pki" ] || exit 0
mkdir -p "$out/kit/signed"
cp "$signed_programs/ZelquorUpdater.exe" "$signed_programs/ZelquorInstaller.exe" "$out/kit/signed/"
cp "$pki/root.der" "$out/kit/"
# What a scenario's program may be signed as: the kit takes the copy of that signature.
sign() {  # KEY IN OUT
  osslsigncode sign -pkcs12 "$pki/$1" -readpass "$pki/password" -h sha256 -in "$2" -out "$3" \
    >/dev/null
}
# The setups are signed as a signed release's own setups are, by the maker only.
setups_to_sign=()
if [ -n "$setups" ]; then
  for setup in "$setups"/*.exe "$setups"/*.msi; do [ -e "$setup" ] && setups_to_sign+=("$setup"); done
fi
for signature in maker other untrusted tampered; do
  case $signature in
    maker | tampered) key=maker.p12 ;;
    other) key=other.p12 ;;
    untrusted) key=impostor.p12 ;;
  esac
  mkdir -p "$out/kit/signed/$signature"
  to_sign=("$out/kit/standin.exe" "$out/kit/standin_console.exe" "$out/kit/signed/ZelquorInstaller.exe")
  [ "$signature" = maker ] && to_sign+=("${setups_to_sign[@]}")
  for program in "${to_sign[@]}"; do
    signed_copy="$out/kit/signed/$signature/$(basename "$program")"
    sign "$key" "$program" "$signed_copy"
    # A byte of the DOS stub's message, which the signature covers and Windows never runs: the
    # file still starts, its digest no longer holds.
    if [ "$signature" = tampered ]; then
      printf '#' | dd of="$signed_copy" bs=1 seek=96 conv=notrunc 2>/dev/null
    fi
  done
done
