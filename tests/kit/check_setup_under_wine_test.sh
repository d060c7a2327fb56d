#!/usr/bin/env bash
# UpdaterTestKit.exe --check-setup under Wine on every real setup program of tests/e2e/setups, each
# with the verdict the guide's table gives it (docs/setup-programs.md, "What the updater ended
# with"): the check's exit code and the rules it names, nothing more and nothing less.
#   tests/kit/check_setup_under_wine_test.sh BUILD_BIN REAL_SETUPS TEMPLATE_DIR SCRIPTS_DIR [SETUP]
# BUILD_BIN holds the kit, its ZelquorInstaller and the stand-in that plays the helper. SETUP is
# the name the kit runs (setupX64.exe, the default; setupX86.exe on 32-bit Windows, where
# REAL_SETUPS is the 32-bit set). With ZQ_CHECK_REPORTS set, each report is copied into that folder
# as NAME.txt. ZQ_WINE and ZQ_WINESERVER choose Wine's loader, as for wine_env.sh (the emulated
# machine's tests/guest/guest.sh runs it so, on the release's kit and launcher).
set -euo pipefail
bin=$1 setups=$2 template=$3 scripts=$4 setup_name=${5:-setupX64.exe}
# In TMPDIR: the prefix is copied as hard links where ZELQUOR_WINE_LINK_PREFIX asks for them, on
# the template's own file system.
home=$(mktemp -d "${TMPDIR:-/tmp}/zq-check-XXXXXX")
trap '[ -n "${WINESERVER:-}" ] && { "$WINESERVER" -k 2>/dev/null || true; }; rm -rf "$home"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
mkdir -p "$home/kit"
cp "$bin/UpdaterTestKit.exe" "$bin/ZelquorInstaller.exe" "$home/kit/"
bash "$scripts/copy_wine_prefix.sh" "$template/prefix" "$home/prefix"
ZQ_WINE_HOME=$home
. "$scripts/wine_env.sh"
# Wine's own errors only, each check's in a log of its own for the reader of a failure.
export WINEDEBUG=-all,err+all
. "$scripts/wine_run_report.sh"
winpath() { local p=${1//\//\\}; echo "Z:$p"; }
program_files="$WINEPREFIX/drive_c/Program Files/Zelquor"

# Each real setup program with the package beside it, what the check must end with (0 nothing
# broken, 1 a rule broken) and the rules it must name, in the report's order ("-": none). A
# package that installs is removed after each run, so that the second run starts from nothing;
# "helper" lays the helper beside the setup program. Most rows run once (--once): the second run,
# from another current folder, only changes a verdict for a setup program that finds files from
# there, and the two rows that run twice show that the setups here do not.
cases=(
  # name                      setup program                       package       code  runs  rules
  "installer                  installer.exe                       -             0     once  -"
  "installer_fails            installer_fails.exe                 -             0     once  -"
  "hands_over                 hands_over.exe                      large.msi     0     once  -"
  "hands_over_in_c            hands_over_in_c.exe                 fails.msi     0     once  -"
  "waits_and_passes           waits_and_passes_the_code.exe       fails.msi     0     twice -"
  "waits_without              waits_without_passing_the_code.exe  fails.msi     1     twice failure_reported_as_a_success"
  "helper_first               starts_a_helper_first.exe           fails.msi     1     once  failure_reported_as_a_success,helper_followed_in_place_of_the_installer"
  "starts_the_product         starts_the_product.exe              installs.msi  1     once  success_reported_as_a_failure,program_left_running_at_the_end"
  "two_stages                 two_stages.exe                      slow.msi      1     once  result_reported_before_the_installation_ended"
  "passes_the_restart_on      waits_and_passes_the_code.exe       restart.msi   1     once  restart_code"
  "suppresses_the_restart     suppresses_the_restart.exe          restart.msi   0     once  -"
)

# check NAME SETUP PACKAGE CODE RUNS RULES: runs the check; the report stays in $home/NAME.txt.
check() {
  local name=$1 setup=$2 package=$3 expected=$4 runs=$5 rules=$6
  local folder=$home/cases/$name options=()
  mkdir -p "$folder"
  cp "$setups/$setup" "$folder/$setup_name"
  if [ "$package" != - ]; then
    cp "$setups/$package" "$folder/product.msi"
    options+=(--uninstall "msiexec /qn /x \"$(winpath "$folder/product.msi")\" REBOOT=ReallySuppress")
  else
    options+=(--uninstall "cmd /c rmdir /s /q \"C:\\Program Files\\Zelquor\"")
  fi
  if [ "$name" = helper_first ]; then
    # As the scenario's helper: it lives three seconds and ends with 0.
    cp "$bin/standin.exe" "$folder/helper.exe"
    printf 'exit 0\nsleep 3000\n' >"$folder/helper.exe.standin"
  fi
  [ "$runs" = once ] && options+=(--once)
  local status=0
  (cd "$home" && timeout "${ZQ_CHECK_TIMEOUT:-300}" "$WINE" kit/UpdaterTestKit.exe --check-setup "$(winpath "$folder")" \
    "${options[@]}") >"$home/$name.txt" 2>"$home/$name.wine.log" || status=$?
  # A check that had to be ended leaves its processes behind: end them, so that the next check
  # starts on a quiet machine instead of failing for this one.
  [ "$status" = 124 ] && { "$WINESERVER" -k 2>/dev/null || true; }
  [ -n "${ZQ_CHECK_REPORTS:-}" ] && { mkdir -p "$ZQ_CHECK_REPORTS"; cp "$home/$name.txt" "$ZQ_CHECK_REPORTS/"; }
  local named want
  named=$(tr -d '\r' <"$home/$name.txt" | sed -n 's/^BROKEN: \(.*\) (docs\/setup-programs.md#.*)$/\1/p' |
    uniq | tr ' ' _ | paste -sd, -)
  want=$rules
  [ "$want" = - ] && want=
  if [ "$status" != "$expected" ] || [ "$named" != "$want" ]; then
    fail "$name ($setup): the check ended with $status naming '${named:--}', not $expected naming '$rules'"
    wine_run_report "$folder" "$home/$name.txt" "$home/$name.wine.log"
    cat "$home/$name.txt"
  else
    echo "ok   $name: $expected, ${rules//_/ }"
  fi
  # Whatever it installed is gone again, so that the next check may run.
  rm -rf "$program_files"
}

for row in "${cases[@]}"; do
  # shellcheck disable=SC2086
  check $row
done

# What the report shows besides the rules' names: msiexec's code beside ZelquorInstaller's, the
# code that came through, the stage that was followed.
grep -q 'msiexec.exe (id [0-9]*) ended with 1603 (0x643); ZelquorInstaller ended with 0' \
  "$home/waits_without.txt" || fail "waits_without: msiexec's code is not shown"
grep -q 'ZelquorInstaller ended with 1603' "$home/waits_and_passes.txt" ||
  fail "waits_and_passes: 1603 did not come through"
grep -q 'ZelquorInstaller ended with 1603' "$home/hands_over_in_c.txt" ||
  fail "hands_over_in_c: msiexec's 1603 did not come through"
grep -q 'a second stage' "$home/two_stages.txt" || fail "two_stages: the second stage not named"
grep -q 'ZelquorInstaller followed helper.exe' "$home/helper_first.txt" ||
  fail "helper_first: the helper not named"
grep -q 'Zelquor.exe (id [0-9]*) (the check closed its window)' "$home/starts_the_product.txt" ||
  fail "starts_the_product: the product's window was not closed by the check"

# Nothing of the runs is left running, and the check's scratch folder is gone.
timeout 120 "$WINESERVER" -w || { fail "processes of the checks still run"; "$WINESERVER" -k || true; }
user=$(ls "$WINEPREFIX/drive_c/users" | grep -vx Public | head -1)
[ -e "$WINEPREFIX/drive_c/users/$user/Temp/UpdaterTestKit-check" ] && fail "scratch left"
[ "$failures" -eq 0 ] || { echo "$failures failed"; exit 1; }
echo "ok   the scratch folder is gone"
