#!/usr/bin/env bash
# UpdaterTestKit.exe --check-setup under Wine on every real setup program of tests/e2e/setups, each
# with the verdict the guide's table gives it (docs/setup-programs.md, "What the updater ended
# with"): the check's exit code and the rules it names, nothing more and nothing less; and on what
# it cannot check (bad input, a setup program that cannot run here or runs nothing), each with its
# own line and exit code.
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
# there, and the two rows that run twice show that the setups here do not. With a package beside
# it, each check also makes a failure run, with the package swapped for the kit's failing one: the
# two that wait do so on a package that installs, and only the failure run tells them apart.
cases=(
  # name                      setup program                       package       code  runs  rules
  "installer                  installer.exe                       -             0     once  -"
  "installer_fails            installer_fails.exe                 -             0     once  -"
  "hands_over                 hands_over.exe                      large.msi     0     once  -"
  "hands_over_in_c            hands_over_in_c.exe                 fails.msi     0     once  -"
  "waits_and_passes           waits_and_passes_the_code.exe       installs.msi  0     twice -"
  "waits_without              waits_without_passing_the_code.exe  installs.msi  1     twice failure_reported_as_a_success"
  "helper_first               starts_a_helper_first.exe           fails.msi     1     once  helper_followed_in_place_of_the_installer,failure_reported_as_a_success"
  "starts_the_product         starts_the_product.exe              installs.msi  1     once  program_left_running_at_the_end,success_reported_as_a_failure"
  "two_stages                 two_stages.exe                      slow.msi      1     once  result_reported_before_the_installation_ended,failure_reported_as_a_success"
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
    # As the scenario's helper: it ends with 0 once the setup program and all it started (the
    # installation) have ended, so that the launcher it makes wait reports after the installation
    # however long that takes; a helper of fixed lifetime ended before a slow machine's Windows
    # Installer did, and the check then rightly named one rule more.
    cp "$bin/standin.exe" "$folder/helper.exe"
    printf 'exit 0\noutlive_siblings\n' >"$folder/helper.exe.standin"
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
# The failure run is named as such, and it is what finds the setup program that waits without
# passing the code on.
grep -q "^  With product.msi swapped for the kit's failing package: msiexec.exe (id [0-9]*) ended with 1603 (0x643); ZelquorInstaller ended with 0" \
  "$home/waits_without.txt" || fail "waits_without: the failure run did not show msiexec's 1603"
grep -q "^  [0-9]. with product.msi swapped for the kit's failing package" "$home/waits_and_passes.txt" ||
  fail "waits_and_passes: the failure run is not among the runs made"
grep -q 'ZelquorInstaller ended with 1603' "$home/waits_and_passes.txt" ||
  fail "waits_and_passes: 1603 did not come through"
grep -q '^Not made: a failure you bring: give --failing FOLDER' "$home/installer.txt" ||
  fail "installer: the failure run that could not be made is not named"
grep -q "^  To mend: Mend what ZelquorInstaller followed in the installer's place (above): $setup_name (id [0-9]*) hands over and ends at once, as it may" \
  "$home/helper_first.txt" || fail "helper_first: the lost result's mend does not fit the setup program"
grep -q '^WARNING: Run 1 left in the temporary folder: .*ZelquorSetup' "$home/two_stages.txt" ||
  fail "two_stages: the files left in the temporary folder are not named"
grep -q 'ZelquorInstaller ended with 1603' "$home/hands_over_in_c.txt" ||
  fail "hands_over_in_c: msiexec's 1603 did not come through"
grep -q 'a second stage' "$home/two_stages.txt" || fail "two_stages: the second stage not named"
grep -q 'ZelquorInstaller followed helper.exe' "$home/helper_first.txt" ||
  fail "helper_first: the helper not named"
grep -q 'Zelquor.exe (id [0-9]*) (the check closed its window)' "$home/starts_the_product.txt" ||
  fail "starts_the_product: the product's window was not closed by the check"

# What the check cannot check, each with its own line and exit 2, and nothing written: bad input, a
# setup program that cannot run here, one that runs nothing, and a box that is seen and closed; and
# the failure an author brings, for a setup program without a package to swap.
# cannot NAME CODE LINE [OPTIONS...]: the folder is $home/cannot/NAME, as laid out before.
cannot() {
  local name=$1 expected=$2 line=$3 status=0
  shift 3
  (cd "$home" && timeout "${ZQ_CHECK_TIMEOUT:-300}" "$WINE" kit/UpdaterTestKit.exe --check-setup \
    "$(winpath "$home/cannot/$name")" --once "$@") >"$home/$name.txt" 2>/dev/null || status=$?
  [ "$status" = 124 ] && { "$WINESERVER" -k 2>/dev/null || true; }
  [ -n "${ZQ_CHECK_REPORTS:-}" ] && cp "$home/$name.txt" "$ZQ_CHECK_REPORTS/"
  if [ "$status" != "$expected" ] || ! tr -d '\r' <"$home/$name.txt" | grep -Eq "$line"; then
    fail "$name: the check ended with $status, not $expected with a line like '$line'"
    cat "$home/$name.txt"
  else
    echo "ok   $name: $expected, $(tr -d '\r' <"$home/$name.txt" | grep -Em1 "$line")"
  fi
}
other=$setups/x86 other_code=2
[ "$setup_name" = setupX86.exe ] && other=$setups/..
[ "$setup_name" = setupX64.exe ] && [ "${ZQ_CHECK_RUNS_32_BIT:-no}" = yes ] && other_code=0
mkdir -p "$home/cannot"/{empty,not_a_program,truncated,runs_nothing,other_bitness,brings,brings-failing}
printf 'not a program\r\n' >"$home/cannot/not_a_program/$setup_name"
# Its headers are a program's, the rest is missing: Windows refuses it at its start, and the
# shell shows its box.
head -c 1024 "$bin/standin.exe" >"$home/cannot/truncated/$setup_name"
cp "$bin/standin.exe" "$home/cannot/runs_nothing/$setup_name"
printf 'exit 0\n' >"$home/cannot/runs_nothing/$setup_name.standin"
cp "$other/waits_and_passes_the_code.exe" "$home/cannot/other_bitness/$setup_name"
cp "$other/installs.msi" "$home/cannot/other_bitness/product.msi"
cp "$setups/installer.exe" "$home/cannot/brings/$setup_name"
cp "$setups/installer_fails.exe" "$home/cannot/brings-failing/$setup_name"
cannot brings 0 "^  2\. with the failing variant .*brings-failing$" \
  --failing "$(winpath "$home/cannot/brings-failing")" \
  --uninstall "cmd /c rmdir /s /q \"C:\\Program Files\\Zelquor\""
grep -q '^No rule of the guide was broken: the installation.s result came through, its failure too\.' \
  "$home/brings.txt" || fail "brings: the failure brought is not the verdict's"
cannot missing_folder 2 "^There is no folder .*missing_folder\.$"
cannot empty 2 "^No $setup_name in .*empty: on this Windows ZelquorInstaller runs that one"
cannot not_a_program 2 "^.*not_a_program.$setup_name is not a program: Windows cannot run it"
cannot truncated 2 '^NOTHING TO CHECK: ZelquorInstaller started no setup program .*: ZelquorInstaller.exe showed "[^"]*": .* \(the check closed it\)\.$'
cannot runs_nothing 2 "^NOTHING TO CHECK: $setup_name \(id [0-9]*\) ended with 0 after .* having started no installer"
if [ "$other_code" = 0 ]; then
  cannot other_bitness 0 '^No rule of the guide was broken: the installation.s result came through, its failure too\.$' \
    --uninstall "msiexec /qn /x \"$(winpath "$home/cannot/other_bitness/product.msi")\" REBOOT=ReallySuppress"
elif [ "$setup_name" = setupX86.exe ]; then
  cannot other_bitness 2 "other_bitness.$setup_name is a 64-bit program: this 32-bit Windows cannot run it\.$"
else
  cannot other_bitness 2 "^NOTHING TO CHECK: .* It is a 32-bit program, which this Windows may not run"
fi
rm -rf "$program_files"

# Nothing of the runs is left running, and the check's scratch folder is gone.
timeout 120 "$WINESERVER" -w || { fail "processes of the checks still run"; "$WINESERVER" -k || true; }
user=$(ls "$WINEPREFIX/drive_c/users" | grep -vx Public | head -1)
[ -e "$WINEPREFIX/drive_c/users/$user/Temp/UpdaterTestKit-check" ] && fail "scratch left"
[ "$failures" -eq 0 ] || { echo "$failures failed"; exit 1; }
echo "ok   the scratch folder is gone"
