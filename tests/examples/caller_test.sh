#!/usr/bin/env bash
# The example caller (examples/caller), built with the line docs/starting-the-updater.md gives and
# run as the product under the host's 64-bit Wine, beside the updater and the launcher of the
# Windows test build, through report_exit.exe, which plays the person: it presses OK on the
# caller's boxes and closes the caller's window a while after it appeared.
#   tests/examples/caller_test.sh WIN64_BIN TEMPLATE CASE
# TEMPLATE: a prefix folder of scripts/make_wine_prefix.sh (copied, never changed). CASE:
#   declined   the person declines the consent prompt, which Wine never shows: the caller is built
#              with ShellExecuteExW answering ERROR_CANCELLED (declined_consent.h). It asked for
#              elevation with the person's folder, says so in a box, and runs on until the person
#              closes it; no update ran
#   busy       an update runs already: the caller's updater ends with 1618, which the caller reads
#              whole, tells the person, and runs on; the first update runs on
# (The update itself, the caller closed by the updater's WM_CLOSE, is the page's own worked run.)
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
bin=$(realpath "$1") template=$(realpath "$2") what=$3
source "$root/tests/examples/wine_work.sh" caller

# The page's build block, run where it expects the sources. For the refusal, the compiler it names
# is a wrapper that adds the forced include, so that the line stays the page's.
block=$(python3 "$root/tests/docs/page_commands.py" --block caller-build \
  "$root/docs/starting-the-updater.md") || { echo "FAIL: no build line on the page"; exit 1; }
mkdir -p "$work/src" "$work/wrap" && ln -s "$root/examples" "$work/src/examples"
if [ "$what" = declined ]; then
  printf '#!/bin/sh\nexec %s -include "%s" "$@"\n' "$(command -v x86_64-w64-mingw32-g++)" \
    "$root/tests/examples/declined_consent.h" >"$work/wrap/x86_64-w64-mingw32-g++"
  chmod +x "$work/wrap/x86_64-w64-mingw32-g++"
fi
(cd "$work/src" && PATH=$work/wrap:$PATH bash -euo pipefail -c "$block") >"$work/build.log" 2>&1 ||
  { echo "FAIL: the page's build line failed:"; cat "$work/build.log"; exit 1; }
caller=$(find "$work/src/build" -name start_updater.exe | head -n 1)
[ -n "$caller" ] || { echo "FAIL: the page's build made no start_updater.exe"; exit 1; }

bash "$root/scripts/copy_wine_prefix.sh" "$template/prefix" "$WINEPREFIX"
user=$(ls "$WINEPREFIX/drive_c/users" | grep -vx Public | head -n 1)
data=$WINEPREFIX/drive_c/users/$user/AppData/Roaming/Zelquor
mkdir -p "$data" && printf 'theme=dark\r\n' >"$data/settings.ini"
folder=$work/update
mkdir -p "$folder"
cp "$bin"/{ZelquorUpdater,ZelquorInstaller,report_exit}.exe "$caller" "$folder/"
cp "$bin/standin.exe" "$folder/setupX64.exe"
winfolder="Z:$(tr / '\\' <<<"$folder")"

# run_caller: the caller through report_exit, its box answered with OK, its window closed a second
# after that box has gone (the box comes once its updater has ended, however long that takes).
run_caller() {
  printf '"%s\\start_updater.exe"\n"%s\\ZelquorUpdater.exe"\nnone\nquit ZelquorMainFrameClass 1000\nquit_after_box\n' \
    "$winfolder" "$winfolder" >"$folder/command.txt"
  (cd "$folder" && timeout 180 "$WINE" report_exit.exe 2>"$work/trace.log")
}

# The caller's trace lines (OutputDebugStringW), as it wrote them: Wine escapes them.
traced() {
  sed -n 's/^[0-9a-f]*:warn:seh:OutputDebugStringA "\(.*\)"$/\1/p' "$work/trace.log" |
    sed 's/\\\\/\\/g; s/\\"/"/g'
}

# check_run BOX: the caller showed one box that says BOX, ran on until the person closed its window,
# and then ended with 0 on its own.
check_run() {
  local box=$1
  [ "$(sed -n 1p "$folder/result.txt" 2>/dev/null)" = 0 ] ||
    fail "$what: the caller ended with '$(sed -n 1p "$folder/result.txt" 2>/dev/null)', not 0"
  [ "$(sed -n 2p "$folder/result.txt")" = 1 ] ||
    fail "$what: $(sed -n 2p "$folder/result.txt") boxes answered, not 1"
  grep -qx 'quit 1' "$folder/result.txt" || fail "$what: the caller's window did not stay for the person"
  traced | grep -qxF "start_updater: $box" || fail "$what: the caller did not say '$box'"
  traced | grep -qxF 'start_updater: ends with 0' || fail "$what: the caller did not end on its own"
}

case $what in
  declined)
    run_caller
    check_run 'The update was not started: it needs your consent. Zelquor goes on running.'
    traced | grep -qxF "consent prompt for runas $winfolder\\ZelquorUpdater.exe /backupdir \"C:\\users\\$user\\AppData\\Roaming\\Zelquor\": declined" ||
      fail "declined: the caller did not ask for the updater elevated with the person's folder"
    [ ! -e "$folder/setupX64.exe.ran" ] || fail "declined: an installation ran"
    [ ! -e "$WINEPREFIX/drive_c/users/$user/Temp/ZelquorBackup" ] || fail "declined: a backup was made" ;;
  busy)
    # The first update's setup keeps a window open until the test closes it, so the caller's
    # update meets the first one's lock.
    printf 'exit 3010\nwindow ZelquorSetupPage\n' >"$folder/setupX64.exe.standin"
    (cd "$folder" && timeout 180 "$WINE" ZelquorUpdater.exe /backupdir 'C:\nothing' 2>/dev/null) &
    first=$!
    for _ in $(seq 600); do [ -e "$folder/setupX64.exe.ready" ] && break; sleep 0.1; done
    [ -e "$folder/setupX64.exe.ready" ] || fail "busy: the first update's setup did not start"
    run_caller
    check_run 'Another update is running on this computer (1618). Try again once it has ended.'
    kill -0 "$first" 2>/dev/null || fail "busy: the first update was ended"
    "$WINE" taskkill /im setupX64.exe >/dev/null 2>&1
    wait "$first"
    [ $? -eq $((3010 % 256)) ] || fail "busy: the first update did not run to its end" ;;
  *) fail "unknown case $what" ;;
esac
timeout 60 "$WINESERVER" -w
if [ $failures -gt 0 ]; then
  echo "--- the runner's result.txt:" && cat "$folder/result.txt"
  echo "--- the trace lines:" && traced
fi
[ $failures -eq 0 ] && echo "ok: caller $what"
exit $((failures > 0))
