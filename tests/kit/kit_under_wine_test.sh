#!/usr/bin/env bash
# The test kit in one Wine session, as a person runs it on their Windows: the whole table against
# the programs beside it, in one prefix copied from the template.
#   tests/kit/kit_under_wine_test.sh BUILD_BIN PKI REAL_SETUPS TEMPLATE_DIR SCRIPTS_DIR REPORT_DIR
#                                    [signed-release]
# The kit is made (scripts/make_test_kit.sh) from a Windows build's folder BUILD_BIN, with the
# signed release of its test-signer folder and PKI's keys, and the real setups of REAL_SETUPS.
# With signed-release it is the kit a signed release ships: the programs beside it are the
# test-signer programs signed by PKI's maker, each scenario runs as a signed release runs it, and
# PKI's root is trusted for the run with --trust-root; it skips only what has no signed view, needs
# a second signer under the maker's root, or is skipped under Wine in any kit (a directory link, a
# program path too long for the shell).
# Checks what the kit promises besides the scenarios' outcomes: no scenario failed; the user's own
# Zelquor data is where it was, with the same bytes, after a run that used that very folder; the
# test root it trusted for the run and what the setups installed are gone; a machine with Zelquor
# installed is refused and left as it was. The kit's report and Wine's log stay in REPORT_DIR.
set -euo pipefail
bin=$1 pki=$2 setups=$3 template=$4 scripts=$5 report=$6 mode=${7:-unsigned}
home=$(mktemp -d /tmp/zq-kit-XXXXXX)
trap '[ -n "${WINESERVER:-}" ] && "$WINESERVER" -k 2>/dev/null; rm -rf "$home"' EXIT
. "$scripts/wine_run_report.sh"
# A failure brings the kit's report, its output and Wine's log with it.
fail() { echo "FAIL: $*"; wine_run_report "$report"; exit 1; }
kit=$home/kit
kit_options=(--restart)
case $mode in
  unsigned)
    bash "$scripts/make_test_kit.sh" "$kit" "$bin/UpdaterTestKit.exe" "$bin" "$bin" \
      --signing "$pki" "$bin/test-signer" --setups "$setups"
    ;;
  signed-release)
    source "$scripts/signing.sh"
    mkdir -p "$home/release"
    for program in ZelquorUpdater.exe ZelquorInstaller.exe; do
      cp "$bin/test-signer/$program" "$home/release/"
      sign_program "$home/release/$program" "$pki/maker.p12" "$pki/password"
    done
    bash "$scripts/make_test_kit.sh" "$kit" "$bin/UpdaterTestKit.exe" "$home/release" "$bin" \
      --release-signed "$pki/maker.p12" "$pki/password" "$pki/impostor.p12" --setups "$setups"
    [ -e "$kit/kit/root.der" ] && fail "a release's kit brings a root of its own"
    [ -e "$kit/kit/signed/other" ] && fail "a release's kit has a second signer"
    # Drive Z: is the Linux root.
    kit_options+=(--trust-root "Z:${pki//\//\\}\\root.der")
    ;;
  *) fail "unknown mode $mode" ;;
esac
bash "$scripts/copy_wine_prefix.sh" "$template/prefix" "$home/prefix"
ZQ_WINE_HOME=$home
. "$scripts/wine_env.sh"
mkdir -p "$report"
user=$(ls "$WINEPREFIX/drive_c/users" | grep -vx Public | head -1)
data="$WINEPREFIX/drive_c/users/$user/AppData/Roaming/Zelquor"
mkdir -p "$data/settings"
echo "the user's own settings" >"$data/settings/user.ini"
(cd "$data" && find . -type f -exec sha256sum {} + | sort) >"$home/data-before"

kit_run() {
  (cd "$report" &&
    timeout 1800 "$WINE" "$kit/UpdaterTestKit.exe" --report . "${kit_options[@]}" "$@" \
      2>"$report/wine.log")
}

status=0
kit_run | tee "$report/kit.log" || status=$?
cat "$report/UpdaterTestKit-report.txt" 2>/dev/null | head -1
[ "$status" = 0 ] || fail "the kit ended with $status"
if [ "$mode" = signed-release ]; then
  head -1 "$report/kit.log" | grep -q "a signed release's" || fail "the kit does not say its mode"
  # Each skipped scenario's reason is the line after its name.
  unexpected=$(sed -n '/^skipped /{n;p}' "$report/UpdaterTestKit-report.txt" | grep -v \
    -e '^  no signed view: ' -e "second signer under the maker's root" \
    -e 'no directory links' -e 'longer than Windows' || true)
  [ -z "$unexpected" ] || fail "skipped for other reasons:"$'\n'"$unexpected"
  echo "ok   skipped only what has no signed view, needs a second signer or no kit runs under Wine"
fi
(cd "$data" && find . -type f -exec sha256sum {} + | sort) | diff "$home/data-before" - ||
  fail "the user's data is not as it was"
ls "$WINEPREFIX/drive_c/users/$user/AppData/Roaming" | grep -q 'kit-saved' &&
  fail "the user's data was left aside"
echo "ok   the user's own data is back, byte for byte"
grep -q 'failures="0"' "$report/UpdaterTestKit-report.xml" || fail "a scenario failed"
echo "ok   no scenario failed"
# Every scenario it ran gives its codes, passed ones too, whole: a crash's and the second
# updater's are what no shell's 8 bits show.
no_codes=$(awk '/^passed / { name = $2; getline
    if ($0 !~ /^  Zelquor(Updater|Installer)[.]exe ended with [0-9]+ [(]0x[0-9A-F]+[)]/) print name }' \
  "$report/UpdaterTestKit-report.txt")
[ -z "$no_codes" ] || fail "passed without their exit codes in the report: $no_codes"
grep -A1 -x 'passed updater_installer_crashes' "$report/UpdaterTestKit-report.txt" |
  grep -q 'ended with 3221225477 (0xC0000005)$' || fail "the report lacks the crash's whole code"
grep -A1 -x 'passed one_update_a_second_updater_during_the_installation' \
  "$report/UpdaterTestKit-report.txt" | grep -q '; the second updater with 1618 (0x00000652)$' ||
  fail "the report lacks the second updater's code"
echo "ok   every scenario it ran gives its exit codes whole"
"$WINESERVER" -w
root=$(openssl x509 -inform DER -in "$pki/root.der" -noout -fingerprint -sha1 | sed 's/.*=//; s/://g')
grep -qi "$root" "$WINEPREFIX/system.reg" && fail "the test root is still trusted"
[ -e "$WINEPREFIX/drive_c/Program Files/Zelquor" ] && fail "the setups' installation is still there"
echo "ok   the test root and the setups' installation are gone"

mkdir -p "$WINEPREFIX/drive_c/Program Files/Zelquor"
status=0
kit_run --only road_success > "$home/refused.txt" || status=$?
[ "$status" = 2 ] || fail "with Zelquor installed the kit ended with $status, not 2"
grep -q "does not run on a machine with Zelquor" "$home/refused.txt" || fail "no reason given"
[ -z "$(ls -A "$WINEPREFIX/drive_c/Program Files/Zelquor")" ] || fail "the installation changed"
echo "ok   a machine with Zelquor installed is refused"
