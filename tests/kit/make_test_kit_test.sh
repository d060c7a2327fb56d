#!/usr/bin/env bash
# scripts/make_test_kit.sh as a person first meets it: --help prints the usage and ends with 0;
# too few arguments or an unknown option end with 2 and the usage, a missing build with 1 and the
# missing files; none of them writes anything, nor touches a kit made before; a failure half way
# (a signing key that does not open) leaves neither a half-made kit nor the earlier one changed.
#   tests/kit/make_test_kit_test.sh SCRIPTS_DIR
set -uo pipefail
scripts=$1
work=$(mktemp -d /tmp/zq-make-kit-XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# A build's folder of empty files, enough to be copied.
bin=$work/bin
mkdir -p "$bin"
for file in UpdaterTestKit.exe ZelquorUpdater.exe ZelquorInstaller.exe report_exit.exe \
  session_witness.exe standin.exe standin_console.exe standin_library.dll; do
  echo "$file" >"$bin/$file"
done
mkdir -p "$work/out/earlier"
echo "a kit made before" >"$work/out/earlier/marker"
snapshot() { (cd "$work/out" && find . | sort && cat earlier/marker); }
before=$(snapshot)

# case EXPECTED_STATUS EXPECTED_TEXT ARGUMENT...
case_() {
  local expected=$1 text=$2 status=0
  shift 2
  bash "$scripts/make_test_kit.sh" "$@" >"$work/said.txt" 2>&1 || status=$?
  [ "$status" = "$expected" ] || fail "$* ended with $status, not $expected: $(cat "$work/said.txt")"
  grep -q -- "$text" "$work/said.txt" || fail "$* did not say '$text': $(cat "$work/said.txt")"
  [ "$(snapshot)" = "$before" ] || fail "$* changed what was there"
  [ -z "$(find "$work/out" -maxdepth 1 -name '.*making*')" ] || fail "$* left a half-made kit"
}
case_ 0 "scripts/make_test_kit.sh OUT KIT PROGRAMS STANDINS" --help
case_ 0 "scripts/make_test_kit.sh OUT KIT PROGRAMS STANDINS" -h
case_ 2 "OUT, KIT, PROGRAMS and STANDINS are needed" "$work/out/new"
case_ 2 "Usage:" "$work/out/new" "$bin/UpdaterTestKit.exe"
case_ 2 "unknown option --standin64" "$work/out/new" "$bin/UpdaterTestKit.exe" "$bin" "$bin" \
  --standin64 "$bin"
case_ 2 "--setups takes a folder" "$work/out/new" "$bin/UpdaterTestKit.exe" "$bin" "$bin" --setups
case_ 2 "two different kits" "$work/out/new" "$bin/UpdaterTestKit.exe" "$bin" "$bin" \
  --signing "$work" "$bin" --release-signed a b c
case_ 1 "$work/nothing/ZelquorUpdater.exe" "$work/out/new" "$bin/UpdaterTestKit.exe" \
  "$work/nothing" "$bin"
case_ 1 "$work/out/earlier/../../nope/standin.exe" "$work/out/earlier" "$bin/UpdaterTestKit.exe" \
  "$bin" "$bin" --standins64 "$work/out/earlier/../../nope"
# Signing fails half way: keys that are files but no keys.
pki=$work/pki
mkdir -p "$pki"
for file in root.der maker.p12 other.p12 impostor.p12 password; do echo x >"$pki/$file"; done
status=0
bash "$scripts/make_test_kit.sh" "$work/out/earlier" "$bin/UpdaterTestKit.exe" "$bin" "$bin" \
  --signing "$pki" "$bin" >"$work/said.txt" 2>&1 || status=$?
[ "$status" != 0 ] || fail "signing with no keys succeeded"
[ "$(snapshot)" = "$before" ] || fail "a kit that failed half way changed the one made before"
[ -z "$(find "$work/out" -maxdepth 1 -name '.*making*')" ] || fail "a half-made kit was left"
# And one that is made takes the place of the one before, whole.
bash "$scripts/make_test_kit.sh" "$work/out/earlier" "$bin/UpdaterTestKit.exe" "$bin" "$bin" ||
  fail "the kit was not made"
[ -f "$work/out/earlier/kit/standin.exe" ] && [ ! -e "$work/out/earlier/marker" ] ||
  fail "the kit made does not stand in the place of the earlier one"
[ $failures -eq 0 ] && echo "ok   make_test_kit.sh: usage, checks before writing, nothing half made"
exit $((failures > 0))
