#!/usr/bin/env bash
# UpdaterTestKit.exe --check-setup under Wine on real setup programs of tests/e2e/setups, each with
# the verdict the guide's table gives it:
#   tests/kit/check_setup_under_wine_test.sh BUILD_BIN REAL_SETUPS TEMPLATE_DIR SCRIPTS_DIR
set -euo pipefail
bin=$1 setups=$2 template=$3 scripts=$4
home=$(mktemp -d /tmp/zq-check-XXXXXX)
trap '[ -n "${WINESERVER:-}" ] && { "$WINESERVER" -k 2>/dev/null || true; }; rm -rf "$home"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
mkdir -p "$home/kit"
cp "$bin/UpdaterTestKit.exe" "$bin/ZelquorInstaller.exe" "$home/kit/"
bash "$scripts/copy_wine_prefix.sh" "$template/prefix" "$home/prefix"
ZQ_WINE_HOME=$home
. "$scripts/wine_env.sh"
export WINEDEBUG=-all

# check NAME SETUP PACKAGE EXPECTED_CODE [OPTIONS]: the report is left in $home/NAME.txt.
check() {
  local name=$1 setup=$2 package=$3 expected=$4
  shift 4
  mkdir -p "$home/$name"
  cp "$setups/$setup" "$home/$name/setupX64.exe"
  cp "$setups/$package" "$home/$name/product.msi"
  local status=0
  (cd "$home" && timeout 600 "$WINE" kit/UpdaterTestKit.exe --check-setup "Z:${home//\//\\}\\$name" \
    "$@") >"$home/$name.txt" 2>/dev/null || status=$?
  cat "$home/$name.txt"
  [ "$status" = "$expected" ] || fail "$name: the check ended with $status, not $expected"
}

check waits_without waits_without_passing_the_code.exe fails.msi 1
grep -q '^BROKEN: failure reported as a success' "$home/waits_without.txt" || fail "not named"
grep -q 'msiexec.exe (id [0-9]*) ended with 1603 (0x643); ZelquorInstaller ended with 0' \
  "$home/waits_without.txt" || fail "msiexec's code is not shown"
echo "ok   waits without passing the code: a failure reported as a success, msiexec's 1603 shown"

check waits_and_passes waits_and_passes_the_code.exe fails.msi 0
grep -q 'No rule of the guide was broken' "$home/waits_and_passes.txt" || fail "no verdict"
grep -q 'ZelquorInstaller ended with 1603' "$home/waits_and_passes.txt" || fail "not 1603"
echo "ok   waits and passes the code: nothing broken, 1603 came through"

check two_stages two_stages.exe slow.msi 1 --once
grep -q '^BROKEN: result reported before the installation ended' "$home/two_stages.txt" ||
  fail "two stages: not named"
grep -q 'a second stage' "$home/two_stages.txt" || fail "two stages: the second stage not named"
echo "ok   two stages: a result reported before the installation ended, by a second stage"

# Nothing of the runs is left running, and the check's scratch folder is gone.
"$WINESERVER" -w
user=$(ls "$WINEPREFIX/drive_c/users" | grep -vx Public | head -1)
[ -e "$WINEPREFIX/drive_c/users/$user/Temp/UpdaterTestKit-check" ] && fail "scratch left"
echo "ok   the scratch folder is gone"
