# shellcheck shell=bash
# Sourced: the test kit's folder (scripts/make_test_kit.sh) made into a signed release's, whose
# programs beside the kit are the release's own, signed, and require the maker's signature of what
# they run. The kit then runs each scenario as a signed release runs it (kit\signed-release).
#   sign_test_kit_as_release KIT_FOLDER SIGN_FUNCTION IMPOSTOR.p12 IMPOSTOR_PASSWORD_FILE
# SIGN_FUNCTION names a function `f FILE` that signs FILE in place as the maker (with a key file or
# a token). kit\signed gets the release's programs as they are and, for each signature the
# scenarios give what the programs run, copies so signed: maker (the stand-ins and the setups of
# kit\setups signed by the maker, which take the unsigned setups' place, the release's launcher as
# it is), tampered (the maker's stand-ins and launcher with a byte changed after signing),
# untrusted (signed with IMPOSTOR, the maker's name on a certificate that no trusted root vouches
# for) and unsigned (the launcher without its signature). A release has no second signer under its
# maker's root: the kit skips what needs one.
# Prints a message on stderr and returns non-zero when a step fails.

source "$(dirname "${BASH_SOURCE[0]}")/signing.sh"

sign_test_kit_as_release() {
  local kit=$1 sign_as_maker=$2 impostor=$3 impostor_password_file=$4
  local signed=$kit/kit/signed program copy
  if [ ! -f "$kit/ZelquorUpdater.exe" ] || [ ! -f "$kit/ZelquorInstaller.exe" ] ||
    [ ! -f "$kit/kit/standin.exe" ]; then
    echo "test kit signing: $kit is not a test kit's folder" >&2
    return 1
  fi
  rm -rf "$signed" "$kit/kit/signed-release"
  mkdir -p "$signed/maker" "$signed/tampered" "$signed/untrusted" "$signed/unsigned"
  cp "$kit/ZelquorUpdater.exe" "$kit/ZelquorInstaller.exe" "$signed/" || return 1
  cp "$kit/ZelquorInstaller.exe" "$signed/maker/" || return 1
  local to_sign=("$kit/kit/standin.exe" "$kit/kit/standin_console.exe")
  for program in "$kit"/kit/setups/*.exe "$kit"/kit/setups/*.msi "$kit"/kit/setups/x86/*.exe \
    "$kit"/kit/setups/x86/*.msi; do
    [ -e "$program" ] && to_sign+=("$program")
  done
  mkdir -p "$signed/maker/x86"
  for program in "${to_sign[@]}"; do
    copy=$signed/maker/$(basename "$program")
    # The 32-bit set's copies in x86\, as in kit\setups.
    [ "$program" != "${program#"$kit"/kit/setups/x86/}" ] && copy=$signed/maker/x86/$(basename "$program")
    cp "$program" "$copy" || return 1
    "$sign_as_maker" "$copy" || return 1
  done
  # The setups run only as the maker signed them: their unsigned builds would be a second copy of
  # each in the kit (of a 40 MiB package among them) that no scenario of a signed release runs.
  rm -f "$kit"/kit/setups/*.exe "$kit"/kit/setups/*.msi "$kit"/kit/setups/x86/*.exe \
    "$kit"/kit/setups/x86/*.msi
  for program in standin.exe standin_console.exe ZelquorInstaller.exe; do
    cp "$signed/maker/$program" "$signed/tampered/" || return 1
    # A byte of the DOS stub's message, which the signature covers and Windows never runs: the
    # file still starts, its digest no longer holds.
    printf '#' | dd of="$signed/tampered/$program" bs=1 seek=96 conv=notrunc 2>/dev/null ||
      return 1
  done
  if ! osslsigncode remove-signature -in "$kit/ZelquorInstaller.exe" \
    -out "$signed/unsigned/ZelquorInstaller.exe" >/dev/null 2>&1; then
    echo "test kit signing: the launcher's signature could not be removed (is it signed?)" >&2
    return 1
  fi
  cp "$kit/kit/standin.exe" "$kit/kit/standin_console.exe" "$signed/unsigned/ZelquorInstaller.exe" \
    "$signed/untrusted/" || return 1
  for program in standin.exe standin_console.exe ZelquorInstaller.exe; do
    sign_program "$signed/untrusted/$program" "$impostor" "$impostor_password_file" || return 1
  done
  echo "The programs beside the kit are a signed release's." >"$kit/kit/signed-release"
}
