#!/usr/bin/env bash
# The restart prompt on a screen of its own (Xvfb), answered from the keyboard as a person would:
#   tests/e2e/prompt_keyboard_test.sh BIN TEMPLATE CHECKER BANNER SCREENSHOT [DPI]
# BIN holds the Windows test build's programs and stand-ins, TEMPLATE is a folder made by
# scripts/make_wine_prefix.sh, CHECKER the prompt_picture_check program, BANNER the updater's
# banner bitmap; the prompt's picture is saved as SCREENSHOT (PNG). DPI is the display's scaling
# in dots per inch (96, the default, is 100 %; 120, 144 and 192 are 125, 150 and 200 %).
#
# Two updates whose installer succeeds: Enter restarts (the session ends); Tab then Space on the
# restart-later button ends with 0 and no restart. The first prompt is photographed and looked at.
set -euo pipefail
bin=$(realpath "$1")
template=$(realpath "$2")
checker=$(realpath "$3")
banner=$(realpath "$4")
screenshot=$(realpath -m "$5")
dpi=${6:-96}
scripts=$(cd "$(dirname "$0")/../../scripts" && pwd)

for tool in Xvfb xdotool import convert; do
  command -v "$tool" >/dev/null || { echo "FAIL $tool is missing (scripts/install_deps.sh)"; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/zq-prompt-XXXXXX")
xvfb_pid=""
cleanup() {
  if [ -n "${WINESERVER:-}" ]; then "$WINESERVER" -k 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
  if [ -z "${ZELQUOR_KEEP_WINE_RUNS:-}" ]; then rm -rf "$work"; else echo "kept $work"; fi
}
trap cleanup EXIT
. "$scripts/wine_run_report.sh"
# A failure shows what the runner, Wine and the screen said, for a run that cannot be looked at
# afterwards.
fail() {
  echo "FAIL $*"
  wine_run_report "${folder:-$work}" "$work/xvfb.log"
  exit 1
}
# A step that fails on its own says which, so that a run in the emulated machine can be read.
trap 'echo "FAIL line $LINENO: $BASH_COMMAND ended with $?"' ERR

# A screen and a prefix of their own.
ZQ_WINE_HOME="$work/wine"
mkdir -p "$ZQ_WINE_HOME"
# Of hard links where a prefix is large and slow to copy (the emulated machine), but for the
# registry, where this run's screen and scaling go.
bash "$scripts/copy_wine_prefix.sh" "$template/prefix" "$ZQ_WINE_HOME/prefix"
source "$scripts/wine_env.sh"
source "$scripts/wine_screen.sh"
# Wine's own errors, such as a screen its X11 driver could not open, for the reader of a failure.
export WINEDEBUG=-all,err+all
# Room for the prompt at 200 %.
start_screen "$work" 1600x1200 || fail "no screen"
xvfb_pid=$XVFB_PID
draw_on_screen
set_scaling "$dpi"

# One update whose installer ends with 0. Once the prompt shows, KEYS are typed into it.
# Leaves the folder in $folder.
update() {
  local name=$1
  shift
  folder="$work/$name"
  mkdir -p "$folder"
  cp "$bin/ZelquorUpdater.exe" "$bin/report_exit.exe" "$bin/session_witness.exe" "$folder/"
  cp "$bin/standin.exe" "$folder/setup.exe"
  echo "exit 0" >"$folder/setup.exe.standin"
  local winfolder
  winfolder="Z:$(tr / '\\' <<<"$folder")"
  printf '%s\\ZelquorUpdater.exe\n/install "%s\\setup.exe"\nkeyboard\n' "$winfolder" "$winfolder" \
    >"$folder/command.txt"
  (cd "$folder" && timeout "$ZQ_WINE_RUN_TIMEOUT" "$WINE" report_exit.exe 2>wine.log) &
  local runner=$!
  local window
  window=$(find_prompt "$folder") || fail "$name: the prompt did not show"
  if [ "$name" = enter ]; then
    import -window root "$work/screen.png"
    eval "$(xdotool getwindowgeometry --shell "$window")"
    convert "$work/screen.png" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$screenshot"
    echo "saved the prompt's picture: $screenshot"
    convert "$work/screen.png" "$work/screen.ppm"
    "$checker" "$work/screen.ppm" "$banner" "$folder/prompt.txt" "$dpi" || fail "the prompt's picture"
  fi
  xdotool windowfocus --sync "$window"
  xdotool key --delay 300 "$@"
  wait "$runner" || fail "$name: the runner did not end"
  timeout "$ZQ_WINE_RUN_TIMEOUT" "$WINESERVER" -w || true
  "$WINESERVER" -k 2>/dev/null || true
  [ -s "$folder/result.txt" ] || fail "$name: no result"
}

update enter Return
[ "$(head -n 1 "$folder/result.txt")" = 0 ] || fail "enter: exit code $(head -n 1 "$folder/result.txt")"
grep -qx query "$folder/session.txt" 2>/dev/null && grep -qx 'end 1' "$folder/session.txt" ||
  fail "enter: Windows was not asked to restart"
echo "ok   Enter pressed restart now: exit code 0, the session ended"

update later Tab space
[ "$(head -n 1 "$folder/result.txt")" = 0 ] || fail "later: exit code $(head -n 1 "$folder/result.txt")"
[ ! -s "$folder/session.txt" ] || fail "later: the session ended: $(cat "$folder/session.txt")"
echo "ok   Tab then Space pressed restart later: exit code 0, no restart"
