#!/usr/bin/env bash
# The release command, run on a copy of the sources with throwaway keys:
#   tests/release/release_test.sh reproducible RELEASE_BIN
#   tests/release/release_test.sh signed RELEASE_BIN
#   tests/release/release_test.sh refused WHY
#     WHY: wrong_password, missing_key, not_code_signing, key_usage_without_signatures or
#     timestamp_unreachable
#   tests/release/release_test.sh wine WIN64_BIN SCENARIO_WINE_TESTS
# RELEASE_BIN holds the ordinary release build's programs: the unsigned programs of the archive are
# those bytes. The Wine case signs the Windows test build's programs (this machine runs no 32-bit
# code) and runs the default road of the end-to-end scenarios with them.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d /tmp/zelquor-release-test-XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
pass() { echo "ok: $*"; }
version=$(sed -n 's/^project(Zelquor VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
name=zelquor-updater-$version
programs=(ZelquorUpdater.exe ZelquorInstaller.exe)

# A copy of the working tree's sources, as a fresh clone would have them.
copy_sources() {
  mkdir -p "$1"
  (cd "$root" && git ls-files -z --cached --others --exclude-standard |
    xargs -0 cp --parents -t "$1")
}

# release COPY LOG [ARGUMENTS...]: runs the copy's release command; its status is the command's.
release() {
  local copy=$1 log=$2
  shift 2
  (cd "$copy" && scripts/release.sh "$@") >"$log" 2>&1
}

# The archive in DIST is whole: its sums hold, and the zip holds exactly the folder, in a fixed
# order with fixed times.
check_archive() {
  local dist=$1
  (cd "$dist/$name" && sha256sum --quiet -c SHA256SUMS) ||
    fail "SHA256SUMS does not match the files"
  mkdir -p "$work/unzipped"
  unzip -q -o "$dist/$name.zip" -d "$work/unzipped"
  diff -r "$dist/$name" "$work/unzipped/$name" >/dev/null || fail "the zip differs from the folder"
  local listing
  listing=$(zipinfo -T "$dist/$name.zip" | awk '/^-/ { print $7, $8 }')
  [ "$listing" = "19800101.000000 $name/ZelquorUpdater.exe
19800101.000000 $name/ZelquorInstaller.exe
19800101.000000 $name/README.txt
19800101.000000 $name/SHA256SUMS" ] || fail "zip order or times: $listing"
  # No owner, permissions of the machine or times beside the fixed one: no extra fields.
  ! zipinfo -v "$dist/$name.zip" | grep "length of extra field:" | grep -qv " 0 bytes" ||
    fail "the zip holds extra fields"
  grep -q "ZelquorInstaller.exe" "$dist/$name/README.txt" ||
    fail "README.txt does not describe the programs"
  rm -rf "$work/unzipped"
}

# Nothing, not even a staging folder, is left in DIST.
check_nothing_left() {
  local dist=$1
  if [ -d "$dist" ] && [ -n "$(ls -A "$dist")" ]; then
    fail "left in dist/: $(ls -A "$dist" | tr '\n' ' ')"
  fi
}

# The password appears in nothing the command printed.
check_password_not_printed() {
  ! grep -qF "$(cat "$work/keys/password")" "$1" || fail "the password was printed"
}

case_reproducible() {
  local release_bin=$1
  # Two copies in folders of different names and depths.
  copy_sources "$work/a"
  copy_sources "$work/b/another folder"
  for copy in a "b/another folder"; do
    if ! release "$work/$copy" "$work/release.log"; then
      cat "$work/release.log"
      fail "the release command failed in $copy"
      return
    fi
  done
  cmp "$work/a/dist/$name.zip" "$work/b/another folder/dist/$name.zip" ||
    fail "two unsigned archives of the same sources differ"
  for program in "${programs[@]}"; do
    cmp -s "$work/a/dist/$name/$program" "$release_bin/$program" ||
      fail "$program differs from the release build's"
  done
  check_archive "$work/a/dist"
  cat "$work/release.log"
}

case_signed() {
  local release_bin=$1 dist=$work/copy/dist keys=$work/keys
  copy_sources "$work/copy"
  if ! release "$work/copy" "$work/release.log" --sign "$keys/signer.p12" \
    --password-file "$keys/password"; then
    cat "$work/release.log"
    fail "the signed release failed"
    return
  fi
  cat "$work/release.log"
  check_password_not_printed "$work/release.log"
  check_archive "$dist"
  for program in "${programs[@]}"; do
    local signed=$dist/$name/$program
    if osslsigncode verify -CAfile "$keys/signer.crt" -in "$signed" >"$work/verify.log" 2>&1 &&
      grep -q "Message digest algorithm  : SHA256" "$work/verify.log"; then
      pass "$program: Authenticode SHA-256 signature verified against the signing certificate"
    else
      cat "$work/verify.log"
      fail "$program: the signature does not verify"
    fi
    ! osslsigncode verify -CAfile "$keys/other.crt" -in "$signed" >/dev/null 2>&1 ||
      fail "$program: the signature verifies against a certificate that did not sign it"
    # Manifest (24) and version resource (16) as the unsigned build has them.
    for type in 24 16; do
      cmp -s <(wrestool -x --raw -t "$type" "$signed") \
        <(wrestool -x --raw -t "$type" "$release_bin/$program") ||
        fail "$program: resource type $type changed by signing"
    done
    [ -n "$(wrestool -x --raw -t 24 "$signed")" ] || fail "$program: no manifest to compare"
    cmp -s "$signed" "$release_bin/$program" && fail "$program: not signed"
    osslsigncode remove-signature -in "$signed" -out "$work/$program" >/dev/null 2>&1
    if cmp "$work/$program" "$release_bin/$program"; then
      pass "$program: without its signature it is the unsigned release build"
    else
      fail "$program: without its signature it is not the unsigned release build"
    fi
  done
}

case_refused() {
  local why=$1 keys=$work/keys expected
  local arguments=(--sign "$keys/signer.p12" --password-file "$keys/password")
  case $why in
    wrong_password)
      arguments=(--sign "$keys/signer.p12" --password-file "$keys/wrong_password")
      expected="cannot open the key .*signer.p12 with the password" ;;
    missing_key)
      arguments=(--sign "$keys/missing.p12" --password-file "$keys/password")
      expected="the key file .*missing.p12 does not exist" ;;
    not_code_signing)
      arguments=(--sign "$keys/server.p12" --password-file "$keys/password")
      expected="server.p12 is not a code-signing certificate" ;;
    key_usage_without_signatures)
      arguments=(--sign "$keys/encipher.p12" --password-file "$keys/password")
      expected="encipher.p12 is not a code-signing certificate" ;;
    timestamp_unreachable)
      # Fails after the build and the first signature: the staged archive must go too.
      arguments+=(--timestamp http://127.0.0.1:9/)
      expected="could not sign ZelquorUpdater.exe" ;;
    *) fail "unknown case $why"; return ;;
  esac
  copy_sources "$work/copy"
  if release "$work/copy" "$work/release.log" "${arguments[@]}"; then
    fail "the release command succeeded"
  fi
  cat "$work/release.log"
  grep -q "$expected" "$work/release.log" || fail "no message: $expected"
  check_password_not_printed "$work/release.log"
  check_nothing_left "$work/copy/dist"
}

case_wine() {
  local win64_bin=$1 scenario_tests=$2 keys=$work/keys folder=$work/programs
  source "$root/scripts/signing.sh"
  mkdir -p "$folder" "$work/empty"
  cp "$win64_bin"/{ZelquorUpdater,ZelquorInstaller,standin,report_exit,session_witness}.exe "$folder/"
  check_signing_key "$keys/signer.p12" "$keys/password" >/dev/null ||
    fail "the signing key was refused"
  for program in "${programs[@]}"; do
    sign_program "$folder/$program" "$keys/signer.p12" "$keys/password" ||
      fail "$program: not signed"
    if osslsigncode verify -CAfile "$keys/signer.crt" -in "$folder/$program" >/dev/null 2>&1; then
      pass "$program (64-bit) signed and verified"
    else
      fail "$program: the signature does not verify"
    fi
  done
  local road='Scenarios/WineScenario.AgreesWithTheSimulation/road_child_code_reaches_the_updater'
  # Without programs the scenario fails: it runs the programs of the folder it is given.
  if ZELQUOR_WINE_PROGRAMS_DIR="$work/empty" "$scenario_tests" --gtest_filter="$road" \
    >/dev/null 2>&1; then
    fail "the scenario ran without programs"
  fi
  ZELQUOR_WINE_PROGRAMS_DIR="$folder" "$scenario_tests" --gtest_filter="$road" \
    >"$work/wine.log" 2>&1
  local status=$?
  cat "$work/wine.log"
  if [ "$status" -ne 0 ] || ! grep -q "PASSED.* 1 test" "$work/wine.log"; then
    fail "the signed programs do not take the default road"
  fi
}

"$root/tests/release/make_test_keys.sh" "$work/keys"
what=$1
shift
case $what in
  reproducible) case_reproducible "$@" ;;
  signed) case_signed "$@" ;;
  refused) case_refused "$@" ;;
  wine) case_wine "$@" ;;
  *) fail "unknown case $what" ;;
esac
[ $failures -eq 0 ] && echo "ok: release $what $*"
exit $((failures > 0))
