#!/bin/bash
# Runs inside the emulated machine (as root, started by its init) with the shared folder at /zq,
# which tests/guest/run.sh has filled:
#   kit/           the test kit with the release programs (scripts/make_test_kit.sh)
#   kit-signed/    the test kit of a release signed as the release command signs it, with
#                  trusted-for-the-run.der, the throwaway signer's certificate it trusts for its run
#   programs/win32/  the release programs with the 32-bit runner, for the prompt's check
#   scripts/, tests/e2e/prompt_keyboard_test.sh, prompt_picture_check, banner.bmp
# Runs the kit once, in one Wine session, in a copy of the prefix of 64-bit Windows (WOW64) and in
# one of 32-bit Windows, which make_prefixes.sh has made in /root/templates, and the signed kit's
# default road likewise. Each leaves results/<report>/UpdaterTestKit-report.{xml,txt}, the kit's
# output (kit.log) and Wine's (wine.log); <report> is wow64, win32, signed-wow64 or signed-win32.
# Also results/times.txt ("what seconds"), results/programs.sha256 (the release programs the kit
# ran) and results/templates-{before,after}.sha256 (the template prefixes' registry files).
# On WOW64 it also shows the release updater's restart prompt at 150 % on a screen, types at it and
# measures its picture: results/prompt-wow64-144-dpi.{log,status,png}. In each Windows the kit's
# --check-setup, with the release's launcher, checks every real setup program of the setup guide's
# table (tests/kit/check_setup_under_wine_test.sh): results/check-<windows>/ holds its output
# (check.log), its status (check.status) and the check's report of each setup program.
set -uo pipefail
export PATH=/usr/sbin:/usr/bin:/sbin:/bin
# Wine names Unix files in the locale's character set: without UTF-8, a Japanese file name of the
# data folder cannot be read back.
export LANG=C.UTF-8
shared=/zq
results=$shared/results
mkdir -p "$results"
: >"$results/times.txt"
work=/root/work
mkdir -p "$work"
# A run's prefix is a copy of the template made of hard links but for the registry, which
# wineserver writes in place when it has more than one link (scripts/copy_wine_prefix.sh).
export ZELQUOR_WINE_LINK_PREFIX=1
# Emulated, every program starts several times slower than on the host: the kit waits as long.
kit_time_scale=4

# What runs, every half minute, for a look when something hangs.
while :; do
  { date +%T; ps -eo pid,etime,args --sort=start_time | cut -c1-160 | tail -n 25; } >"$results/ps.txt"
  sleep 30
done &
watcher=$!
trap 'kill $watcher 2>/dev/null' EXIT

took() { echo "$1 $(($(date +%s) - $2))" >>"$results/times.txt"; }
echo "boot_to_script $(cut -d' ' -f1 /proc/uptime)" >>"$results/times.txt"

# kit_session WINDOWS LOADER KIT REPORT [OPTION...]: the kit in one Wine session over a copy of the
# prefix of WINDOWS, its report in results/REPORT; the options go to the kit.
kit_session() {
  local windows=$1 loader=$2 kit=$3 report=$4 started home
  shift 4
  local options=("$@")
  started=$(date +%s)
  home=$work/$report
  rm -rf "$home"
  mkdir -p "$home" "$results/$report"
  bash "$shared/scripts/copy_wine_prefix.sh" "/root/templates/$windows/prefix" "$home/prefix"
  # Run from the machine's own disk: Wine maps a program's file, and pages of a file mapped from the
  # shared folder read as zeros past its first few hundred kilobytes.
  cp -r "$shared/$kit" "$home/kit"
  (
    ZQ_WINE_HOME=$home ZQ_WINE=$loader ZQ_WINESERVER=/usr/lib/wine/wineserver
    . "$shared/scripts/wine_env.sh"
    export WINEDEBUG=-all,err+all
    cd "$results/$report"
    timeout 3000 "$WINE" "$home/kit/UpdaterTestKit.exe" --report . --time-scale "$kit_time_scale" \
      --restart "${options[@]}" >kit.log 2>wine.log
    echo "$?" >kit.status
    timeout 60 "$WINESERVER" -w
    "$WINESERVER" -k 2>/dev/null
  )
  rm -rf "$home"
  took "kit_$report" "$started"
}

# prompt_on_screen WINDOWS LOADER DPI: the restart prompt of the release updater.
prompt_on_screen() {
  local windows=$1 loader=$2 dpi=$3 started report
  started=$(date +%s)
  report=$results/prompt-$windows-$dpi-dpi
  ZQ_WINE=$loader ZQ_WINESERVER=/usr/lib/wine/wineserver TMPDIR=$work \
    "$shared/tests/e2e/prompt_keyboard_test.sh" "$shared/programs/win32" \
    "/root/templates/$windows" "$shared/prompt_picture_check" "$shared/banner.bmp" \
    "$report.png" "$dpi" >"$report.log" 2>&1
  echo "$?" >"$report.status"
  took "prompt_$windows" "$started"
}

status=0
wine --version >"$results/wine-version.txt" 2>&1
# The bytes that run here, for the host to compare with its release build.
(cd "$shared" && sha256sum kit/ZelquorUpdater.exe kit/ZelquorInstaller.exe \
  kit-signed/ZelquorUpdater.exe kit-signed/ZelquorInstaller.exe) \
  >"$results/programs.sha256" 2>&1
# Every session copies a template prefix: the templates' registry must be the same after all.
template_registry() { sha256sum /root/templates/*/prefix/*.reg >"$results/$1" 2>&1; }
template_registry templates-before.sha256
# check_setups WINDOWS LOADER: --check-setup on each real setup program of the guide's table, with
# the release's kit and launcher; 32-bit Windows runs the 32-bit set as setupX86.exe.
check_setups() {
  local windows=$1 loader=$2 started out setups=$shared/kit/kit/setups setup=setupX64.exe runs32=yes
  started=$(date +%s)
  out=$results/check-$windows
  mkdir -p "$out" "$work/check-$windows/bin"
  [ "$windows" = win32 ] && setups=$setups/x86 setup=setupX86.exe
  cp "$shared/kit/UpdaterTestKit.exe" "$shared/kit/ZelquorInstaller.exe" \
    "$shared/kit/kit/standin.exe" "$work/check-$windows/bin/"
  # WOW64 runs a 32-bit setupX64.exe, which the host's 64-bit Wine cannot.
  ZQ_WINE=$loader ZQ_WINESERVER=/usr/lib/wine/wineserver ZQ_CHECK_REPORTS=$out TMPDIR=$work \
    ZQ_CHECK_RUNS_32_BIT=$runs32 \
    ZQ_CHECK_TIMEOUT=$((600 * kit_time_scale)) \
    bash "$shared/tests/kit/check_setup_under_wine_test.sh" "$work/check-$windows/bin" "$setups" \
    "/root/templates/$windows" "$shared/scripts" "$setup" >"$out/check.log" 2>&1
  echo "$?" >"$out/check.status"
  rm -rf "$work/check-$windows"
  took "check_$windows" "$started"
}

# windows_sessions WINDOWS: the kit's sessions in the prefix of WINDOWS.
windows_sessions() {
  local windows=$1 loader=/usr/lib/wine/wine64
  [ "$windows" = win32 ] && loader=/usr/lib/wine/wine
  kit_session "$windows" "$loader" kit "$windows"
  # The default road and a signed release's own scenarios with the signed release's kit, which
  # runs each as a signed release runs it. (Drive Z: is the machine's root.)
  kit_session "$windows" "$loader" kit-signed "signed-$windows" --only 'road_*' --only 'signed_*' \
    --trust-root "Z:${work//\//\\}\\signed-$windows\\kit\\trusted-for-the-run.der"
  check_setups "$windows" "$loader"
}
for windows in wow64 win32; do
  if [ ! -d "/root/templates/$windows/prefix" ]; then
    echo "no prefix for $windows"
    status=1
  fi
done
# Both Windows side by side, one on each of the machine's two processors: a session spends its
# time starting programs, one after the other. The prompt on a screen follows the WOW64 sessions,
# which end first, beside the last of the 32-bit ones (it is measured in pixels, not in time). No
# third at a time: it slows every session, and rows whose programs live a fixed time (the setup
# check's helper lives three seconds) then change their verdict.
{ windows_sessions wow64; prompt_on_screen wow64 /usr/lib/wine/wine64 144; } &
wow64_sessions=$!
windows_sessions win32
wait "$wow64_sessions"
template_registry templates-after.sha256
exit $status
