#!/usr/bin/env bash
# Makes the test kit's folder: the kit, the programs under test beside it, and in kit\ what its
# scenarios run them with.
#   scripts/make_test_kit.sh OUT KIT PROGRAMS STANDINS [--standins64 DIR]
#                            [--signing PKI SIGNED_PROGRAMS | --release-signed KEY.p12 PASSWORD_FILE
#                            IMPOSTOR.p12] [--setups DIR]
# KIT is UpdaterTestKit.exe; PROGRAMS holds the programs under test; STANDINS the runner and the
# stand-ins of the kit's bitness (a Windows build's bin); --standins64 64-bit stand-ins for a
# 32-bit kit; --setups the real setup programs and their payloads' listings (tests/e2e/setups: the
# 64-bit set, and in x86/ the 32-bit one, which a 64-bit kit leaves out). --signing
# adds a signed release's scenarios: SIGNED_PROGRAMS are the programs under test that require the
# maker of PKI (tests/e2e/signing/make_test_pki.sh), whose root the kit trusts while it runs; the
# stand-ins, the launcher and the setups are signed here once for each signature the table uses.
# --release-signed makes the kit a signed release's: PROGRAMS are that release's, signed by KEY's
# maker, and what the scenarios run is signed with KEY and with IMPOSTOR (the maker's name, from no
# trusted root), both opened with PASSWORD_FILE (scripts/test_kit_signing.sh). The kit trusts no
# root of its own then: give it one with --trust-root where the maker's is not trusted already.
set -euo pipefail
usage() {
  sed -n '2,17p' "$0" | sed 's/^# \{0,1\}//'
}
bad() {
  echo "make_test_kit.sh: $*" >&2
  echo "Usage:" >&2
  usage >&2
  exit 2
}
case ${1:-} in -h | --help) usage; exit 0 ;; esac
[ $# -ge 4 ] || bad "OUT, KIT, PROGRAMS and STANDINS are needed"
out=$1 kit=$2 programs=$3 standins=$4
shift 4
standins64= pki= signed_programs= setups= release_key=
while [ $# -gt 0 ]; do
  case $1 in
    --standins64) [ $# -ge 2 ] || bad "$1 takes a folder"; standins64=$2; shift 2 ;;
    --signing) [ $# -ge 3 ] || bad "$1 takes PKI and SIGNED_PROGRAMS"; pki=$2 signed_programs=$3; shift 3 ;;
    --release-signed)
      [ $# -ge 4 ] || bad "$1 takes KEY.p12, PASSWORD_FILE and IMPOSTOR.p12"
      release_key=$2 release_password=$3 impostor=$4
      shift 4
      ;;
    --setups) [ $# -ge 2 ] || bad "$1 takes a folder"; setups=$2; shift 2 ;;
    *) bad "unknown option $1" ;;
  esac
done
if [ -n "$pki" ] && [ -n "$release_key" ]; then
  bad "--signing and --release-signed make two different kits"
fi
# pe_machine FILE: a program's machine, as its PE header gives it in hexadecimal (8664 for x64,
# 14c for x86); nothing for a file that is no program.
pe_machine() {
  local offset
  offset=$(od -An -tu4 -j60 -N4 "$1" 2>/dev/null | tr -d ' ')
  [ -n "$offset" ] || return 0
  [ "$(od -An -c -j"$offset" -N4 "$1" 2>/dev/null | tr -d ' ')" = 'PE\0\0' ] || return 0
  od -An -tx2 -j$((offset + 4)) -N2 "$1" | tr -d ' ' | sed 's/^0*//'
}
# Everything it reads, before anything is written: a missing build is named, not half copied.
missing=()
need() { for file in "$@"; do [ -e "$file" ] || missing+=("$file"); done; }
need "$kit" "$programs/ZelquorUpdater.exe" "$programs/ZelquorInstaller.exe"
for file in report_exit.exe session_witness.exe standin.exe standin_console.exe standin_library.dll; do
  need "$standins/$file"
done
[ -z "$standins64" ] || need "$standins64/standin.exe" "$standins64/standin_library.dll"
[ -z "$setups" ] || need "$setups"
[ -z "$pki" ] || need "$pki/root.der" "$pki/maker.p12" "$pki/other.p12" "$pki/impostor.p12" \
  "$pki/password" "$signed_programs/ZelquorUpdater.exe" "$signed_programs/ZelquorInstaller.exe"
[ -z "$release_key" ] || need "$release_key" "$release_password" "$impostor"
if [ ${#missing[@]} -gt 0 ]; then
  echo "make_test_kit.sh: missing (build them first; scripts/build.sh win32 win64 host):" >&2
  printf '  %s\n' "${missing[@]}" >&2
  exit 1
fi

# The kit is made beside OUT and takes its place only when whole.
final=$out
mkdir -p "$(dirname "$final")"
out=$(mktemp -d "$(dirname "$final")/.$(basename "$final").making-XXXXXX")
trap 'rm -rf "$out"' EXIT
chmod 755 "$out"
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
  # The payloads' own files are left out: their bytes are in the packages already (one of them is
  # 40 MiB), and the scenarios compare an installation with their listings (payload/NAME.files).
  # A 64-bit kit runs on 64-bit Windows only, which runs the 64-bit set: it leaves out x86/.
  skip_x86=()
  [ "$(pe_machine "$kit")" = 8664 ] && skip_x86=(! -path './x86/*')
  (cd "$setups" && find . -type f ! -path '*/payload/*/*' "${skip_x86[@]}") |
    while read -r file; do
      mkdir -p "$out/kit/setups/$(dirname "$file")"
      cp "$setups/$file" "$out/kit/setups/$file"
    done
fi

if [ -n "$release_key" ]; then
  source "$(dirname "$0")/test_kit_signing.sh"
  sign_as_maker() { sign_program "$1" "$release_key" "$release_password"; }
  sign_test_kit_as_release "$out" sign_as_maker "$impostor" "$release_password"
fi
if [ -n "$pki" ]; then
mkdir -p "$out/kit/signed"
cp "$signed_programs/ZelquorUpdater.exe" "$signed_programs/ZelquorInstaller.exe" "$out/kit/signed/"
cp "$pki/root.der" "$out/kit/"
# What a scenario's program may be signed as: the kit takes the copy of that signature.
sign() {  # KEY IN OUT
  osslsigncode sign -pkcs12 "$pki/$1" -readpass "$pki/password" -h sha256 -in "$2" -out "$3" \
    >/dev/null
}
# The setups are signed as a signed release's own setups are, by the maker only; the 32-bit set's
# copies go to x86\ as in kit\setups. Here only the table's signed scenarios run them signed, and
# none runs the 40 MiB package: a signed copy of it would only double the kit (a scenario that did
# run it would fail on the missing copy, in wine.kit first).
setups_to_sign=()
if [ -n "$setups" ]; then
  for setup in "$out"/kit/setups/*.exe "$out"/kit/setups/*.msi "$out"/kit/setups/x86/*.exe \
    "$out"/kit/setups/x86/*.msi; do
    [ -e "$setup" ] && [ "$(basename "$setup")" != large.msi ] && setups_to_sign+=("$setup")
  done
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
    [ "$(basename "$(dirname "$program")")" = x86 ] &&
      signed_copy="$out/kit/signed/$signature/x86/$(basename "$program")"
    mkdir -p "$(dirname "$signed_copy")"
    sign "$key" "$program" "$signed_copy"
    # A byte of the DOS stub's message, which the signature covers and Windows never runs: the
    # file still starts, its digest no longer holds.
    if [ "$signature" = tampered ]; then
      printf '#' | dd of="$signed_copy" bs=1 seek=96 conv=notrunc 2>/dev/null
    fi
  done
done
fi
rm -rf "$final"
mv "$out" "$final"
trap - EXIT
