#!/usr/bin/env bash
# The example setup programs of examples/, built and run as a setup author runs them: beside
# ZelquorInstaller and the updater of the Windows test build, under the host's 64-bit Wine.
#   tests/examples/examples_test.sh WIN64_BIN TEMPLATE CASE
# TEMPLATE: a prefix folder of scripts/make_wine_prefix.sh (copied, never changed). CASE:
#   nsis_installs, msi_installs   the update ends with 0, the restart prompt shows, readme.txt is in
#                                 C:\Program Files\Zelquor when the updater ends
#   nsis_fails, msi_fails         a file stands where that folder goes: 1603, no prompt, nothing
#                                 installed
#   wine_ways                     what the setup guide says of Wine: a shell sees 1603 as 67, a
#                                 32-bit setupX64.exe installs nothing and the update ends with 0,
#                                 Wine's msiexec ends with 2 for a package it cannot find
# The whole exit codes are read through report_exit.exe, the scenarios' runner, which writes them
# to a file (a Linux exit status keeps only 8 bits).
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
bin=$(realpath "$1") template=$(realpath "$2") what=$3
work=$(mktemp -d /tmp/zelquor-examples-XXXXXX)
ZQ_WINE_HOME=$work/wine
mkdir -p "$ZQ_WINE_HOME"
source "$root/scripts/wine_env.sh"
finish() {
  "$WINESERVER" -k 2>/dev/null
  rm -rf "$work"
}
trap finish EXIT
failures=0
. "$root/scripts/wine_run_report.sh"
# A failure brings the update's folder with it: what the runner reported and Wine's log.
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
  wine_run_report "${folder:-}"
}

"$root/examples/build_examples.sh" "$work/built" >/dev/null || { echo "FAIL: examples not built"; exit 1; }
bash "$root/scripts/copy_wine_prefix.sh" "$template/prefix" "$WINEPREFIX"
product=$WINEPREFIX/drive_c/Program\ Files/Zelquor
user=$(ls "$WINEPREFIX/drive_c/users" | grep -vx Public | head -n 1)

# update EXAMPLE: the updater, the launcher and the example's files in a folder of their own; the
# updater started as the product starts it, with the person's data folder, through report_exit.
# Leaves the folder in $folder.
update() {
  local example=$1 person=$2
  folder=$work/update-$example
  rm -rf "$folder" && mkdir -p "$folder"
  cp "$bin"/{ZelquorUpdater,ZelquorInstaller,report_exit}.exe "$folder/"
  cp "$work/built/$example"/* "$folder/"
  local winfolder data='C:\users\'"$user"'\AppData\Roaming\Zelquor'
  winfolder="Z:$(tr / '\\' <<<"$folder")"
  mkdir -p "$WINEPREFIX/drive_c/users/$user/AppData/Roaming/Zelquor"
  printf 'theme=dark\r\n' >"$WINEPREFIX/drive_c/users/$user/AppData/Roaming/Zelquor/settings.ini"
  printf '"%s\\ZelquorUpdater.exe"\n/backupdir "%s"\n%s\ninstalled C:\\Program Files\\Zelquor\n' \
    "$winfolder" "$data" "$person" >"$folder/command.txt"
  (cd "$folder" && timeout 180 "$WINE" report_exit.exe 2>wine.log)
  timeout 60 "$WINESERVER" -w
}

# check EXAMPLE CODE PROMPT INSTALLED: the run's exit code, whether the prompt showed (yes/no), and
# the files in C:\Program Files\Zelquor when the updater ended.
check() {
  local example=$1 code=$2 prompt=$3 installed=$4 seen
  seen=$(head -n 1 "$folder/result.txt" 2>/dev/null)
  [ "$seen" = "$code" ] || fail "$example: the update ended with '$seen', not $code"
  if [ "$prompt" = yes ]; then
    [ -s "$folder/prompt.txt" ] || fail "$example: no restart prompt after a success"
  else
    [ ! -s "$folder/prompt.txt" ] || fail "$example: a restart prompt after a failure"
  fi
  seen=$(cut -f1 "$folder/installed.txt" 2>/dev/null | tr -d '\r' | sort | tr '\n' ' ')
  [ "$seen" = "$installed" ] || fail "$example: installed '$seen', not '$installed'"
  [ "$(cat "$WINEPREFIX/drive_c/users/$user/Temp/ZelquorBackup/settings.ini" 2>/dev/null)" = \
    "$(printf 'theme=dark\r')" ] || fail "$example: the person's data was not backed up"
}

case $what in
  nsis_installs | msi_installs)
    example=${what%_installs}
    update "$example" later
    check "$example" 0 yes "readme.txt "
    cmp -s "$product/readme.txt" "$root/examples/payload/readme.txt" ||
      fail "$example: readme.txt is not the payload's" ;;
  nsis_fails | msi_fails)
    example=${what%_fails}
    mkdir -p "$(dirname "$product")" && echo "in the way" >"$product"
    update "$example" none
    check "$example" 1603 no ""
    [ "$(cat "$product")" = "in the way" ] || fail "$example: the file in the way was changed" ;;
  wine_ways)
    # A shell's exit status keeps the code's low 8 bits: 1603 is seen as 67.
    mkdir -p "$(dirname "$product")" && echo "in the way" >"$product"
    (cd "$work/built/nsis" && timeout 120 "$WINE" setupX64.exe 2>/dev/null)
    status=$?
    [ $status -eq 67 ] || fail "a setup program's 1603 showed in the shell as $status, not 67"
    rm -f "$product"
    # A 32-bit setup program as setupX64.exe: 64-bit Wine alone (no wine32) starts it, but it
    # ends with 0 at once and installs nothing, so the update reports a success.
    (cd "$work" && makensis -NOCD -V2 -DPAYLOAD="$root/examples/payload" -DX86 \
      "$root/examples/nsis/setup.nsi") || fail "the 32-bit example was not built"
    mkdir -p "$work/built/x86" && mv "$work/setupX86.exe" "$work/built/x86/setupX64.exe"
    update x86 later
    check x86 0 yes ""
    # msiexec with a package named relatively, from a folder without it: Wine ends with 2
    # (Windows with 1619, ERROR_INSTALL_PACKAGE_OPEN_FAILED).
    mkdir -p "$work/elsewhere"
    (cd "$work/elsewhere" && timeout 120 "$WINE" msiexec /qn /i product.msi 2>/dev/null)
    status=$?
    [ $status -eq 2 ] || fail "Wine's msiexec ended with $status for a package it cannot find, not 2" ;;
  *) fail "unknown case $what" ;;
esac
[ $failures -eq 0 ] && echo "ok: example $what"
exit $((failures > 0))
