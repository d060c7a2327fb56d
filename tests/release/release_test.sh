#!/usr/bin/env bash
# The release command, run on a copy of the sources with throwaway keys:
#   tests/release/release_test.sh reproducible RELEASE_BIN
#   tests/release/release_test.sh signed RELEASE_BIN SIGNER TIMESTAMP
#     SIGNER: key_file, token_pin_file or token_pin_environment; TIMESTAMP: local_authority or none
#   tests/release/release_test.sh signer_subject
#   tests/release/release_test.sh refused WHY
#     WHY: one of the cases of case_refused below
#   tests/release/release_test.sh wine WIN64_BIN SCENARIO_WINE_TESTS
#   tests/release/release_test.sh test_kit RELEASE_BIN WIN32_BIN WIN64_BIN SETUPS OUT
#     an unsigned release with its test kit, and one signed with the throwaway maker's key of the
#     test build's keys (WIN32_BIN/../test-pki: a root and the maker it issued), checked and left
#     in OUT and OUT/signed (with OUT/signed/root.der, that root) for the emulated machine
#   tests/release/release_test.sh test_build_x64_kit WIN32_BIN WIN64_BIN SETUPS
#     the release's 64-bit kit of the test build, from its archive, under 64-bit Wine
# RELEASE_BIN holds the ordinary release build's programs: the unsigned programs of the archive are
# those bytes. Time stamps come from a time-stamp authority of the test's own on this machine,
# started and ended by the test. The Wine case signs the Windows test build's programs (this
# machine runs no 32-bit code) and runs the default road of the end-to-end scenarios with them.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/scripts/signing.sh"
work=$(mktemp -d /tmp/zelquor-release-test-XXXXXX)
authority_pid=""
finish() {
  if [ -n "$authority_pid" ]; then
    kill "$authority_pid" 2>/dev/null
    wait "$authority_pid" 2>/dev/null
  fi
  rm -rf "$work"
}
trap finish EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
pass() { echo "ok: $*"; }
version=$(sed -n 's/^project(Zelquor VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
name=zelquor-updater-$version
programs=(ZelquorUpdater.exe ZelquorInstaller.exe)
keys=$work/keys
token_module=/usr/lib/softhsm/libsofthsm2.so
token_key="pkcs11:token=zelquor-test;object=signer;type=private"

# A copy of the working tree's sources, as a fresh clone would have them.
copy_sources() {
  mkdir -p "$1"
  (cd "$root" && git ls-files -z --cached --others --exclude-standard |
    xargs -0 cp --parents -t "$1")
}

# The copy as a git checkout of one commit.
commit_sources() {
  (cd "$1" && git init -q && git add -A &&
    git -c user.name=test -c user.email=test@invalid commit -qm "release test") ||
    fail "the copy could not be committed"
}

# release COPY LOG [ARGUMENTS...]: runs the copy's release command; its status is the command's.
release() {
  local copy=$1 log=$2
  shift 2
  (cd "$copy" && scripts/release.sh "$@") >"$log" 2>&1
}

# Starts the test's own time-stamp authority; its URL is then in $authority.
start_timestamp_authority() {
  python3 "$root/tests/release/timestamp_authority.py" "$keys" 2>"$work/authority.log" &
  authority_pid=$!
  local tries
  for tries in $(seq 100); do
    [ -f "$keys/tsa.port" ] && break
    kill -0 "$authority_pid" 2>/dev/null || break
    sleep 0.1
  done
  [ -f "$keys/tsa.port" ] || { cat "$work/authority.log"; fail "the time-stamp authority did not start"; }
  authority=http://127.0.0.1:$(cat "$keys/tsa.port")/
}

# The signer's and the time-stamp authority's certificates: what the release is verified against.
trust_file() {
  cat "$keys/signer.crt" "$keys/tsa.crt" >"$work/trust.pem"
  echo "$work/trust.pem"
}

# The archives in DIST are whole: the checksum file beside them holds, the sums inside hold, the
# zip holds exactly the folder in a fixed order with fixed times, and the symbol files describe the
# programs.
check_archive() {
  local dist=$1
  local summed="$name-symbols.zip $name.buildinfo $name.zip "
  [ ! -f "$dist/$name-test-kit.zip" ] ||
    summed="$name-symbols.zip $name-test-build-x64-kit.zip $name-test-kit.zip $name.buildinfo $name.zip "
  (cd "$dist" && sha256sum --quiet -c "$name.sha256") || fail "$name.sha256 does not match the files"
  [ "$(cut -d' ' -f3 "$dist/$name.sha256" | LC_ALL=C sort | tr '\n' ' ')" = "$summed" ] ||
    fail "$name.sha256 does not list the archives and the build record"
  (cd "$dist/$name" && sha256sum --quiet -c SHA256SUMS) ||
    fail "SHA256SUMS does not match the files"
  rm -rf "$work/unzipped"
  mkdir -p "$work/unzipped"
  unzip -q -o "$dist/$name.zip" -d "$work/unzipped"
  diff -r "$dist/$name" "$work/unzipped/$name" >/dev/null || fail "the zip differs from the folder"
  local listing
  listing=$(zipinfo -T "$dist/$name.zip" | awk '/^-/ { print $7, $8 }')
  [ "$listing" = "19800101.000000 $name/ZelquorUpdater.exe
19800101.000000 $name/ZelquorInstaller.exe
19800101.000000 $name/README.txt
19800101.000000 $name/THIRD-PARTY-NOTICES.txt
19800101.000000 $name/SHA256SUMS" ] || fail "zip order or times: $listing"
  # No owner, permissions of the machine or times beside the fixed one: no extra fields.
  ! zipinfo -v "$dist/$name.zip" | grep "length of extra field:" | grep -qv " 0 bytes" ||
    fail "the zip holds extra fields"
  check_readme "$dist/$name/README.txt"
  check_notices "$dist/$name/THIRD-PARTY-NOTICES.txt"
  unzip -q -o "$dist/$name-symbols.zip" -d "$work/unzipped"
  listing=$(zipinfo -T "$dist/$name-symbols.zip" | awk '/^-/ { print $7, $8 }')
  [ "$listing" = "19800101.000000 $name-symbols/ZelquorUpdater.debug.exe
19800101.000000 $name-symbols/ZelquorInstaller.debug.exe
19800101.000000 $name-symbols/README.txt" ] || fail "symbols zip order or times: $listing"
  local program
  for program in ZelquorUpdater ZelquorInstaller; do
    "$root/scripts/check_symbol_file.sh" "$dist/$name/$program.exe" \
      "$work/unzipped/$name-symbols/$program.debug.exe" || fail "$program: symbol file"
  done
}

# The shipped README.txt holds README.md's one table of exit codes, every row of it.
check_readme() {
  local readme=$1 row
  grep -q "ZelquorInstaller.exe" "$readme" || fail "README.txt does not describe the programs"
  ! grep -q "@[A-Z_]*@" "$readme" || fail "README.txt has a placeholder left"
  while read -r row; do
    grep -qxF "$row" "$readme" || fail "README.txt lacks the exit-code row: $row"
  done < <("$root/scripts/exit_code_table.sh" "$root/README.md")
  grep -q "| ZelquorInstaller | the setup file .* | 1603 | no | nothing |" "$readme" ||
    fail "README.txt's table does not say that a missing setup file does nothing, with 1603"
}

# The notices hold the licence texts of the runtime's packages.
check_notices() {
  local notices=$1
  grep -q "GCC RUNTIME LIBRARY EXCEPTION" "$notices" || fail "notices: no GCC Runtime Library Exception"
  grep -q "GNU GENERAL PUBLIC LICENSE" "$notices" || fail "notices: no GPL text"
  grep -q "ZPL-2.1" "$notices" || fail "notices: no MinGW-w64 runtime licence"
  grep -q "libstdc++" "$notices" || fail "notices: libstdc++ not named"
}

# The build record names the commit and the tree's state, and the Debian packages of the
# compiler and its libraries at their installed versions.
check_build_record() {
  local record=$1 commit=$2 tree=$3 package version
  grep -qx "Commit: $commit" "$record" || fail "build record: not 'Commit: $commit': $(grep '^Commit' "$record")"
  grep -q "^Tree: $tree" "$record" || fail "build record: not 'Tree: $tree': $(grep '^Tree' "$record")"
  for package in mingw-w64-i686-dev binutils-mingw-w64-i686 osslsigncode \
    "$(dpkg -S "$(readlink -f "$(command -v i686-w64-mingw32-g++)")" | sed 's/:.*//')"; do
    version=$(dpkg-query -W -f='${Version}' "$package")
    grep -q "^  $package $version " "$record" || fail "build record: no $package $version"
  done
  grep -q " -o bin/ZelquorUpdater.exe" "$record" || fail "build record: no link command"
  ! grep -qE "/tmp/zelquor-" "$record" || fail "build record: holds this machine's folders"
}

# Only other versions' files are left in DIST: no file of this version, no staging folder.
check_nothing_of_this_version() {
  local dist=$1 left
  left=$(cd "$dist" 2>/dev/null && ls -A | grep -vx "zelquor-updater-1.0.0.0.zip" | tr '\n' ' ')
  [ -z "$left" ] || fail "left in dist/: $left"
  [ "$(cat "$dist/zelquor-updater-1.0.0.0.zip" 2>/dev/null)" = "an older version" ] ||
    fail "the older version's archive was touched"
}

# An earlier run's files of this version, and an older version's archive, in DIST.
seed_dist() {
  local dist=$1 output
  mkdir -p "$dist/$name"
  echo "an earlier run" >"$dist/$name/README.txt"
  for output in "$name.zip" "$name-symbols.zip" "$name.buildinfo" "$name-test-kit.zip" \
    "$name-test-build-x64-kit.zip" "$name.sha256"; do
    echo "an earlier run" >"$dist/$output"
  done
  echo "an older version" >"$dist/zelquor-updater-1.0.0.0.zip"
}

# A secret appears in nothing the command printed.
check_secret_not_printed() {
  ! grep -qF "$(cat "$2")" "$1" || fail "the $3 was printed"
}

case_reproducible() {
  local release_bin=$1 copy
  # Two copies in folders of different names and depths, one with a file the build does not use.
  copy_sources "$work/a"
  copy_sources "$work/b/another folder"
  commit_sources "$work/a"
  commit_sources "$work/b/another folder"
  echo "notes" >"$work/b/another folder/notes.txt"
  for copy in a "b/another folder"; do
    if ! release "$work/$copy" "$work/release.log"; then
      cat "$work/release.log"
      fail "the release command failed in $copy"
      return
    fi
  done
  local a=$work/a/dist b="$work/b/another folder/dist"
  cmp "$a/$name.zip" "$b/$name.zip" || fail "two unsigned archives of the same sources differ"
  cmp "$a/$name-symbols.zip" "$b/$name-symbols.zip" ||
    fail "two symbol archives of the same sources differ"
  for program in "${programs[@]}"; do
    cmp -s "$a/$name/$program" "$release_bin/$program" ||
      fail "$program differs from the release build's"
  done
  check_archive "$a"
  check_build_record "$a/$name.buildinfo" "$(git -C "$work/a" rev-parse HEAD)" clean
  check_build_record "$b/$name.buildinfo" "$(git -C "$work/b/another folder" rev-parse HEAD)" modified
  grep -qx "  ?? notes.txt" "$b/$name.buildinfo" || fail "build record: the added file is not named"
  grep -qx "Signed: no" "$a/$name.buildinfo" || fail "build record: not 'Signed: no'"
  cat "$work/release.log"
}

# The throwaway key on a software token of the test's own, which SOFTHSM2_CONF names.
make_token() {
  "$root/tests/release/make_test_token.sh" "$work/token" "$keys" >/dev/null ||
    fail "the software token could not be made"
  export SOFTHSM2_CONF=$work/token/softhsm2.conf
}

# signer_arguments SIGNER: the release command's arguments for that signer, in $arguments.
signer_arguments() {
  case $1 in
    key_file) arguments=(--sign "$keys/signer.p12" --password-file "$keys/password") ;;
    token_pin_file)
      make_token
      arguments=(--token-module "$token_module" --token-key "$token_key" --cert "$keys/signer.crt"
        --pin-file "$work/token/pin") ;;
    token_pin_environment)
      make_token
      arguments=(--token-module "$token_module" --token-key "$token_key" --cert "$keys/signer.crt")
      ZELQUOR_TOKEN_PIN=$(cat "$work/token/pin")
      export ZELQUOR_TOKEN_PIN ;;
    *) fail "unknown signer $1" ;;
  esac
}

case_signed() {
  local release_bin=$1 signer=$2 timestamp=$3 dist=$work/copy/dist arguments=() report subject
  subject=$(certificate_subject_der <"$keys/signer.crt")
  copy_sources "$work/copy"
  signer_arguments "$signer"
  case $timestamp in
    local_authority) start_timestamp_authority; arguments+=(--timestamp "$authority") ;;
    none) arguments+=(--no-timestamp) ;;
    *) fail "unknown time stamp $timestamp"; return ;;
  esac
  seed_dist "$dist"
  if ! release "$work/copy" "$work/release.log" "${arguments[@]}" --trust "$(trust_file)"; then
    cat "$work/release.log"
    fail "the signed release failed"
    return
  fi
  cat "$work/release.log"
  check_secret_not_printed "$work/release.log" "$keys/password" password
  [ ! -f "$work/token/pin" ] || check_secret_not_printed "$work/release.log" "$work/token/pin" PIN
  check_archive "$dist"
  local stamp="no time stamp"
  [ "$timestamp" = none ] || stamp="time stamp from $authority"
  grep -qx "Signed: yes, Authenticode SHA-256, by CN = Zelquor release test signer (key .*), $stamp" \
    "$dist/$name.buildinfo" || fail "build record: not signed by the signer with $stamp:" \
    "$(grep "^Signed" "$dist/$name.buildinfo")"
  [ "$(cat "$dist/zelquor-updater-1.0.0.0.zip")" = "an older version" ] ||
    fail "the older version's archive was touched"
  for program in "${programs[@]}"; do
    local signed=$dist/$name/$program
    report=$(osslsigncode verify -CAfile "$keys/signer.crt" -TSA-CAfile "$keys/tsa.crt" \
      -in "$signed" 2>&1)
    if grep -q "^Signature verification: ok" <<<"$report" &&
      grep -q "Message digest algorithm  : SHA256" <<<"$report"; then
      pass "$program: Authenticode SHA-256 signature verified against the signing certificate"
    else
      echo "$report"
      fail "$program: the signature does not verify"
    fi
    case $timestamp in
      local_authority)
        grep -q "^Timestamp Server Signature verification: ok" <<<"$report" &&
          grep -q "Issuer: /CN=Zelquor release test time stamps" <<<"$report" ||
          fail "$program: no time stamp of the local authority verifies" ;;
      none)
        ! grep -q "^Timestamp Server Signature" <<<"$report" || fail "$program: time-stamped" ;;
    esac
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
    # It requires the signer of what it runs: the certificate's subject, DER, is in the program,
    # and in the unsigned build's none. (The release command itself checked that without its
    # signature the program is the one it built; case_signer_subject rebuilds that without the
    # key.)
    if xxd -p "$signed" | tr -d '\n' | grep -q "$subject"; then
      pass "$program: requires the signer $(openssl x509 -noout -subject -in "$keys/signer.crt")"
    else
      fail "$program: does not hold the signer's subject"
    fi
    ! xxd -p "$release_bin/$program" | tr -d '\n' | grep -q "$subject" ||
      fail "$program: the unsigned release build names a signer"
  done
}

# A signed release's programs without their signatures are the programs that --signer-subject
# builds from the same sources without the key: anyone can rebuild them and compare.
case_signer_subject() {
  local dist=$work/copy/dist subject
  subject=$(certificate_subject_der <"$keys/signer.crt")
  copy_sources "$work/copy"
  if ! release "$work/copy" "$work/signed.log" --sign "$keys/signer.p12" \
    --password-file "$keys/password" --no-timestamp --trust "$(trust_file)"; then
    cat "$work/signed.log"
    fail "the signed release failed"
    return
  fi
  grep -q "$subject" "$work/signed.log" || fail "the signed release did not print its signer"
  grep -q "^Requires of what it runs: the signer whose certificate subject is .*$subject" \
    "$dist/$name.buildinfo" || fail "the build record does not name the signer required"
  mkdir -p "$work/signed"
  cp "$dist/$name/"*.exe "$work/signed/"
  if ! release "$work/copy" "$work/unsigned.log" --signer-subject "$subject"; then
    cat "$work/unsigned.log"
    fail "the release command failed with --signer-subject"
    return
  fi
  for program in "${programs[@]}"; do
    osslsigncode remove-signature -in "$work/signed/$program" -out "$work/$program" \
      >/dev/null 2>&1
    if cmp "$work/$program" "$dist/$name/$program"; then
      pass "$program: without its signature it is the program that --signer-subject builds"
    else
      fail "$program: without its signature it is not the program that --signer-subject builds"
    fi
  done
  if release "$work/copy" "$work/bad.log" --signer-subject "30ZZ"; then
    fail "a subject that is not hexadecimal was taken"
  fi
}

# Each case fails at its own point of the run, with an earlier run's files of this version and an
# older version's archive in dist/: none of this version's may be left, the older one untouched.
case_refused() {
  local why=$1 expected arguments=() timestamp=()
  copy_sources "$work/copy"
  start_timestamp_authority
  timestamp=(--timestamp "$authority" --trust "$(trust_file)")
  arguments=(--sign "$keys/signer.p12" --password-file "$keys/password" "${timestamp[@]}")
  case $why in
    wrong_password)
      arguments=(--sign "$keys/signer.p12" --password-file "$keys/wrong_password" "${timestamp[@]}")
      expected="cannot open the key .*signer.p12 with the password" ;;
    missing_key)
      arguments=(--sign "$keys/missing.p12" --password-file "$keys/password" "${timestamp[@]}")
      expected="the key file .*missing.p12 does not exist" ;;
    not_code_signing)
      arguments=(--sign "$keys/server.p12" --password-file "$keys/password" "${timestamp[@]}")
      expected="server.p12 is not a code-signing certificate" ;;
    key_usage_without_signatures)
      arguments=(--sign "$keys/encipher.p12" --password-file "$keys/password" "${timestamp[@]}")
      expected="encipher.p12 is not a code-signing certificate" ;;
    timestamp_not_chosen)
      arguments=(--sign "$keys/signer.p12" --password-file "$keys/password")
      expected="give --timestamp URL, or --no-timestamp" ;;
    changelog_without_version)
      sed -i "/^## $version/d" "$work/copy/CHANGELOG.md"
      expected="CHANGELOG.md has no entry for $version" ;;
    token_wrong_pin)
      make_token
      arguments=(--token-module "$token_module" --token-key "$token_key" --cert "$keys/signer.crt"
        --pin-file "$keys/wrong_password" "${timestamp[@]}")
      expected="cannot sign with the key .* on the token" ;;
    token_key_not_the_certificates)
      make_token
      arguments=(--token-module "$token_module" --token-key "$token_key" --cert "$keys/other.crt"
        --pin-file "$work/token/pin" "${timestamp[@]}")
      expected="is not the key of the certificate in .*other.crt" ;;
    build_fails)
      echo "#error the build fails here" >>"$work/copy/updater/updater_main.cpp"
      expected="the release build failed" ;;
    timestamp_unreachable)
      # Fails after the build and the first signature: the staged archive must go too.
      arguments=(--sign "$keys/signer.p12" --password-file "$keys/password"
        --timestamp http://127.0.0.1:9/ --trust "$(trust_file)")
      expected="could not sign ZelquorUpdater.exe" ;;
    signer_not_trusted)
      # Signed, but the signature does not lead to a trusted certificate.
      arguments=(--sign "$keys/signer.p12" --password-file "$keys/password"
        --timestamp "$authority" --trust "$keys/other.crt")
      expected="the signature of ZelquorUpdater.exe does not verify" ;;
    timestamp_not_trusted)
      # The signature verifies, its time stamp does not: osslsigncode alone reports success.
      arguments=(--sign "$keys/signer.p12" --password-file "$keys/password"
        --timestamp "$authority" --trust "$keys/signer.crt")
      expected="the signature of ZelquorUpdater.exe does not verify .* with a time stamp" ;;
    *) fail "unknown case $why"; return ;;
  esac
  seed_dist "$work/copy/dist"
  if release "$work/copy" "$work/release.log" "${arguments[@]}"; then
    fail "the release command succeeded"
  fi
  cat "$work/release.log"
  grep -q "$expected" "$work/release.log" || fail "no message: $expected"
  check_secret_not_printed "$work/release.log" "$keys/password" password
  [ ! -f "$work/token/pin" ] || check_secret_not_printed "$work/release.log" "$work/token/pin" PIN
  check_nothing_of_this_version "$work/copy/dist"
}

# check_large_files ZIP EXPECTED...: the files of 10 MiB or more in ZIP (a kit archive) are the
# EXPECTED ones (paths below its folder), each once: no payload's bytes beside its package, no
# signed copy that no scenario of that kit runs. Prints the archive's size for the guide.
check_large_files() {
  local zip=$1 large
  shift
  large=$(zipinfo -l "$zip" | awk '/^-/ && $4 >= 10485760 { sub("^[^/]*/", "", $NF); print $NF }' |
    LC_ALL=C sort)
  [ "$large" = "$(printf '%s\n' "$@" | LC_ALL=C sort)" ] ||
    fail "$(basename "$zip") holds these large files, not only $*: $(tr '\n' ' ' <<<"$large")"
  echo "$(basename "$zip"): $(stat -c %s "$zip") bytes"
}

# The test kit's archive in DIST: fixed times and order, the release's programs beside the kit as
# they are in the program archive, the kit's README, and the kit's parts.
check_test_kit() {
  local dist=$1 kit=$name-test-kit listing program
  rm -rf "$work/kit-unzipped"
  mkdir -p "$work/kit-unzipped"
  unzip -q -o "$dist/$kit.zip" -d "$work/kit-unzipped" || { fail "the test kit does not unzip"; return; }
  listing=$(zipinfo -T "$dist/$kit.zip" | awk '/^-/ { print $7, $8 }')
  [ "$(awk '{ print $1 }' <<<"$listing" | sort -u)" = 19800101.000000 ] ||
    fail "the test kit's zip holds other times"
  [ "$(awk '{ print $2 }' <<<"$listing")" = "$(awk '{ print $2 }' <<<"$listing" | LC_ALL=C sort)" ] ||
    fail "the test kit's zip is not in a fixed order"
  for program in "${programs[@]}"; do
    cmp -s "$work/kit-unzipped/$kit/$program" "$dist/$name/$program" ||
      fail "the test kit's $program is not the release's"
  done
  # A signed release's kit runs its setups as the maker signed them, and holds them so only.
  local setups=kit/setups
  [ ! -f "$work/kit-unzipped/$kit/kit/signed-release" ] || setups=kit/signed/maker
  for file in UpdaterTestKit.exe README.txt kit/report_exit.exe kit/standin.exe kit/x64/standin.exe \
    "$setups/installer.exe" "$setups/x86/installer.exe" kit/setups/payload/large.files \
    kit/setups/x86/payload/large.files; do
    [ -f "$work/kit-unzipped/$kit/$file" ] || fail "the test kit has no $file"
  done
  check_large_files "$dist/$kit.zip" "$setups/large.msi" "$setups/x86/large.msi"
  grep -q "Run as administrator" "$work/kit-unzipped/$kit/README.txt" ||
    fail "the test kit's README does not say how to run it"
  ! grep -q "@[A-Z_]*@" "$work/kit-unzipped/$kit/README.txt" || fail "the kit's README has a placeholder left"
}

# The 64-bit test build's kit in DIST: marked as such in its name and README, with that build's
# programs beside it (not the release's), its stand-ins and signed copies; left in $work/x64-kit.
check_test_build_x64_kit() {
  local dist=$1 win64=$2 kit=$name-test-build-x64-kit program file
  rm -rf "$work/x64-kit"
  mkdir -p "$work/x64-kit"
  unzip -q -o "$dist/$kit.zip" -d "$work/x64-kit" || { fail "the 64-bit kit does not unzip"; return; }
  for program in UpdaterTestKit.exe "${programs[@]}"; do
    cmp -s "$work/x64-kit/$kit/$program" "$win64/$program" ||
      fail "the 64-bit kit's $program is not the 64-bit test build's"
    ! cmp -s "$work/x64-kit/$kit/$program" "$dist/$name/$program" ||
      fail "the 64-bit kit's $program is the release's"
  done
  for file in kit/standin.exe kit/root.der kit/signed/maker/standin.exe kit/setups/installer.exe \
    kit/signed/maker/installer.exe kit/setups/payload/large.files; do
    [ -f "$work/x64-kit/$kit/$file" ] || fail "the 64-bit kit has no $file"
  done
  # 64-bit Windows runs the 64-bit set only.
  [ ! -e "$work/x64-kit/$kit/kit/setups/x86" ] || fail "the 64-bit kit holds the 32-bit setups"
  check_large_files "$dist/$kit.zip" kit/setups/large.msi
  grep -q "TEST BUILD (not the shipped programs)" "$work/x64-kit/$kit/README.txt" ||
    fail "the 64-bit kit's README does not say it is the test build's"
  ! grep -q "@[A-Za-z_0-9-]*@" "$work/x64-kit/$kit/README.txt" ||
    fail "the 64-bit kit's README has a placeholder left"
}

# release_with_test_kit WIN32_BIN WIN64_BIN SETUPS: a release with its test kits, made from a
# committed copy of the sources in $work/copy; fails the case when the command fails.
release_with_test_kit() {
  copy_sources "$work/copy"
  commit_sources "$work/copy"
  release "$work/copy" "$work/release.log" --test-kit "$1" "$2" "$3" && return
  cat "$work/release.log"
  fail "the release command failed with --test-kit"
  return 1
}

# The 64-bit test build's kit from the release's archive, as its README says to run it under 64-bit
# Wine: in a fresh prefix nothing was set in by hand (no screen, Wine's crash dialog on), with
# --only road_ and the crash scenarios, then once more; a NAME that chooses nothing; and a run cut
# short that had set the crash dialog off.
case_test_build_x64_kit() {
  local win32=$1 win64=$2 setups=$3 dist=$work/copy/dist
  release_with_test_kit "$win32" "$win64" "$setups" || return 0
  check_test_build_x64_kit "$dist" "$win64"
  local kit=$work/x64-kit/$name-test-build-x64-kit status
  ZQ_WINE_HOME=$work/wine
  mkdir -p "$ZQ_WINE_HOME"
  . "$root/scripts/wine_env.sh"
  unset DISPLAY
  trap 'timeout 30 "$WINESERVER" -k 2>/dev/null; finish' EXIT
  # The kit is started with the README's own command (its prefix aside); the console writes CRLF
  # line ends.
  local readme_wine
  readme_wine=$(sed -n 's|^  WINEPREFIX=/tmp/kit-prefix \(.*\) UpdaterTestKit.exe --only road_$|\1|p' \
    "$kit/README.txt")
  [ "$readme_wine" = "setarch -R /usr/lib/wine/wine64" ] ||
    fail "the README starts the kit with \"$readme_wine\", not with Wine's fixed address layout"
  read -ra readme_wine <<<"$readme_wine"
  wine_kit() {
    (cd "$kit" &&
      timeout 600 "${readme_wine[@]}" UpdaterTestKit.exe "$@" 2>>"$work/wine.log" | tr -d '\r')
  }
  user_reg() { timeout 60 "$WINESERVER" -w; cat "$WINEPREFIX/user.reg"; }
  local chosen=(--only road_ --only '*_crashes')
  wine_kit --list "${chosen[@]}" >"$work/listed.txt" || fail "--list ended with $?"
  grep -qx updater_installer_crashes "$work/listed.txt" && grep -qx launcher_setup_crashes     "$work/listed.txt" && grep -q '^road_' "$work/listed.txt" ||
    fail "--list does not name what --only road_ --only '*_crashes' chooses: $(cat "$work/listed.txt")"
  [ -z "$(find "$kit" -maxdepth 1 -name 'report-*')" ] || fail "--list made a report folder"
  # The first call made the prefix: Wine printed the line the README explains, word for word.
  local first_run='wine: failed to open L"C:\\windows\\syswow64\\rundll32.exe": c0000135'
  grep -qF "$first_run" "$kit/README.txt" || fail "the README does not quote Wine's first-run line"
  grep -qF "$first_run" "$work/wine.log" ||
    fail "the first run's Wine did not print what the README explains: $(grep 'wine: ' "$work/wine.log")"

  status=0
  wine_kit "${chosen[@]}" >"$work/first.txt" || status=$?
  cat "$work/first.txt"
  [ "$status" = 0 ] || fail "the 64-bit kit ended with $status"
  grep -q "^--only chose $(wc -l <"$work/listed.txt") of " "$work/first.txt" ||
    fail "the kit does not say how many it chose"
  local first
  first=$(find "$kit" -maxdepth 1 -type d -name 'report-*')
  [ "$(wc -l <<<"$first")" = 1 ] && [ -f "$first/UpdaterTestKit-report.txt" ] ||
    { fail "no report folder of its own beside the kit: $first"; return; }
  grep -q "The reports go to .*$(basename "$first")" "$work/first.txt" ||
    fail "the kit does not say where the reports go"
  local scenario
  while read -r scenario; do
    grep -Eq "^(passed|skipped) $scenario$" "$first/UpdaterTestKit-report.txt" ||
      fail "$scenario did not pass nor was skipped"
  done <"$work/listed.txt"
  for scenario in updater_installer_crashes launcher_setup_crashes; do
    grep -qx "passed $scenario" "$first/UpdaterTestKit-report.txt" || fail "$scenario did not pass"
  done
  grep -q "ShowCrashDialog) was absent .*set to 0 for the run" "$first/UpdaterTestKit-report.txt" ||
    fail "the report does not say the crash dialog was set off"
  ! user_reg | grep -qi '"ShowCrashDialog"' || fail "ShowCrashDialog was not put back (absent)"

  # A second run keeps the first one's reports.
  cp "$first/UpdaterTestKit-report.xml" "$work/first.xml"
  sleep 1
  wine_kit --only launcher_setup_crashes >"$work/second.txt" || fail "the second run failed"
  [ "$(find "$kit" -maxdepth 1 -type d -name 'report-*' | wc -l)" = 2 ] ||
    fail "the second run has no report folder of its own"
  cmp -s "$first/UpdaterTestKit-report.xml" "$work/first.xml" || fail "the first run's report changed"

  # What chooses nothing is a usage error, and runs nothing.
  status=0
  wine_kit --only road_ --only backup_of_nothing >"$work/none.txt" || status=$?
  [ "$status" = 2 ] || fail "a --only that chooses nothing ended with $status, not 2"
  grep -q "backup_of_nothing chooses no scenario" "$work/none.txt" || fail "it does not say so"
  [ "$(find "$kit" -maxdepth 1 -type d -name 'report-*' | wc -l)" = 2 ] ||
    fail "a run that chose nothing made a report folder"

  # A run cut short after it set the dialog off: the person's own setting (1) is in its record,
  # and the next start puts it back.
  timeout 60 "$WINE" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f \
    >/dev/null 2>&1
  local temp
  temp=$(timeout 60 "$WINE" cmd /c 'echo %TEMP%' 2>/dev/null | tr -d '\r')
  temp=$(timeout 60 "$WINE" winepath -u "$temp" 2>/dev/null | tr -d '\r')
  [ -d "$temp" ] || { fail "the prefix's temporary folder is not found: $temp"; return; }
  printf 'HKCU\tSoftware\\Wine\\WineDbg\tShowCrashDialog\t4\t01000000\n' \
    >"$temp/UpdaterTestKit.crash-settings"
  wine_kit --only road_child_code_reaches_the_updater >"$work/after-cut.txt" ||
    fail "the run after one cut short failed"
  grep -q "a run cut short had changed the settings below; put back" "$work/after-cut.txt" ||
    fail "the kit does not say it put back what a run cut short changed"
  user_reg | grep -qi '"ShowCrashDialog"=dword:00000001' ||
    fail "the person's own ShowCrashDialog (1) is not back"
  [ ! -e "$temp/UpdaterTestKit.crash-settings" ] || fail "the record is still there"
}

# An unsigned release with its test kit: the programs in both archives are the release build's
# bytes. The archives stay in OUT for the emulated machine, which runs that kit.
case_test_kit() {
  local release_bin=$1 win32=$2 win64=$3 setups=$4 out=$5 dist=$work/copy/dist
  release_with_test_kit "$win32" "$win64" "$setups" || return 0
  check_archive "$dist"
  check_test_kit "$dist"
  for program in "${programs[@]}"; do
    cmp -s "$dist/$name/$program" "$release_bin/$program" ||
      fail "the archive's $program is not the release build's"
  done
  [ ! -e "$work/kit-unzipped/$name-test-kit/kit/signed" ] ||
    fail "an unsigned release's kit has signed copies"
  check_test_build_x64_kit "$dist" "$win64"
  rm -rf "$out"
  mkdir -p "$out"
  cp -r "$dist"/. "$out/"

  # Signed: the kit's own programs are signed like the release's, and what its scenarios run is
  # signed by the maker (or as an impostor of it, or changed after signing) in kit\signed. The
  # maker is one a root issued, as a certificate authority's are (the emulated machine's Wine did
  # not take a self-signed code-signing certificate, made a trusted root, for the root of its chain).
  local pki=$win32/../test-pki
  if ! release "$work/copy" "$work/signed.log" --sign "$pki/maker.p12" \
    --password-file "$pki/password" --no-timestamp --trust "$pki/root.crt" \
    --test-kit "$win32" "$win64" "$setups"; then
    cat "$work/signed.log"
    fail "the signed release failed with --test-kit"
    return
  fi
  check_secret_not_printed "$work/signed.log" "$pki/password" password
  check_archive "$dist"
  check_test_kit "$dist"
  local kit=$work/kit-unzipped/$name-test-kit file
  verifies() { osslsigncode verify -CAfile "$pki/root.crt" -in "$1" >/dev/null 2>&1; }
  for file in UpdaterTestKit.exe kit/report_exit.exe kit/signed/maker/standin.exe \
    kit/signed/maker/installer.exe kit/signed/maker/installs.msi kit/signed/maker/ZelquorInstaller.exe; do
    verifies "$kit/$file" || fail "the signed kit's $file does not verify as the signer's"
  done
  for file in kit/standin.exe kit/signed/tampered/standin.exe kit/signed/untrusted/standin.exe \
    kit/signed/unsigned/ZelquorInstaller.exe; do
    [ -f "$kit/$file" ] || fail "the signed kit has no $file"
    ! verifies "$kit/$file" || fail "the signed kit's $file verifies as the signer's"
  done
  # (It does not verify: its status is not the question.)
  grep -q "Subject: /O=Pelmarin test/CN=Zelquor test maker" <<<"$(osslsigncode verify \
    -CAfile "$pki/root.crt" -in "$kit/kit/signed/untrusted/standin.exe" 2>&1)" ||
    fail "the impostor's copy does not bear the signer's name"
  [ -f "$kit/kit/signed-release" ] || fail "the signed kit is not marked a signed release's"
  [ ! -e "$kit/kit/signed/other" ] || fail "the signed kit has another signer's copies"
  mkdir -p "$out/signed"
  cp -r "$dist"/. "$out/signed/"
  cp "$pki/root.der" "$out/signed/root.der"
}

case_wine() {
  local win64_bin=$1 template=$2 folder=$work/programs kit=$work/kit
  source "$root/scripts/signing.sh"
  mkdir -p "$folder"
  cp "$win64_bin"/{ZelquorUpdater,ZelquorInstaller}.exe "$folder/"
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
  # The test kit with the signed programs, in one Wine session of its own.
  "$root/scripts/make_test_kit.sh" "$kit" "$win64_bin/UpdaterTestKit.exe" "$folder" "$win64_bin"
  for program in "${programs[@]}"; do
    cmp -s "$folder/$program" "$kit/$program" || fail "the kit's $program is not the signed one"
  done
  bash "$root/scripts/copy_wine_prefix.sh" "$template/prefix" "$work/prefix"
  local status=0
  (
    ZQ_WINE_HOME=$work
    . "$root/scripts/wine_env.sh"
    cd "$work"
    timeout 300 "$WINE" "$kit/UpdaterTestKit.exe" --report . \
      --only road_child_code_reaches_the_updater 2>"$work/wine.log"
    code=$?
    "$WINESERVER" -k 2>/dev/null
    exit $code
  ) || status=$?
  cat "$work/UpdaterTestKit-report.txt" 2>/dev/null
  if [ "$status" -ne 0 ] || ! grep -q "^passed road_child_code_reaches_the_updater" \
    "$work/UpdaterTestKit-report.txt"; then
    fail "the signed programs do not take the default road"
  fi
}

"$root/tests/release/make_test_keys.sh" "$keys"
what=$1
shift
case $what in
  reproducible) case_reproducible "$@" ;;
  signed) case_signed "$@" ;;
  signer_subject) case_signer_subject "$@" ;;
  refused) case_refused "$@" ;;
  wine) case_wine "$@" ;;
  test_kit) case_test_kit "$@" ;;
  test_build_x64_kit) case_test_build_x64_kit "$@" ;;
  *) fail "unknown case $what" ;;
esac
[ $failures -eq 0 ] && echo "ok: release $what $*"
# A failed run under Wine brings its report, the kit's and Wine's log with it.
if [ $failures -gt 0 ] && [ -e "$work/wine.log" ]; then
  . "$root/scripts/wine_run_report.sh"
  wine_run_report "$work"
fi
exit $((failures > 0))
