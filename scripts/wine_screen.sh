# Sourced after wine_env.sh: a screen for the prefix's windows, for the restart prompt to be seen,
# typed at and photographed.
#   start_screen FOLDER [SIZE]
#                         starts Xvfb on a free display (its log in FOLDER) and exports DISPLAY;
#                         XVFB_PID is its process id, which the caller ends. SIZE: 1024x768 unless
#                         given
#   draw_on_screen        makes the prefix draw on that screen: the X11 driver, window frames drawn
#                         by Wine itself (no window manager runs) and Debian's IPA Gothic for the
#                         prompt's faces, "MS UI Gothic" and "Segoe UI"
#   set_scaling DPI       the display's scaling as Windows keeps it, in dots per inch (96: 100 %,
#                         120: 125 %, 144: 150 %, 192: 200 %)
#   find_prompt FOLDER    waits for the prompt that the scenario runner started in FOLDER to show
#                         and be described, and prints its X window id; as long as a program
#                         may run (ZQ_WINE_RUN_TIMEOUT: a minute or two here, ten in the emulated
#                         machine)

start_screen() {
  local folder=$1 size=${2:-1024x768} fd
  exec {fd}>"$folder/display"
  # -noreset: by default the server resets when its last client leaves, and drops a client that
  # connects during the reset. Wine's sessions here end and start back to back, so under load the
  # next session's X11 driver now and then met it, failed to open the display, and the prompt could
  # not be made ("no driver could be loaded").
  Xvfb -displayfd "$fd" -screen 0 "${size}x24" -nolisten tcp -noreset >"$folder/xvfb.log" 2>&1 &
  XVFB_PID=$!
  exec {fd}>&-
  # Xvfb writes its display's number once it takes connections; it may take long on a busy
  # machine, so the wait ends when it has written or ended, bounded only as a program's run is.
  local waited=0
  until [ -s "$folder/display" ]; do
    if ! kill -0 "$XVFB_PID" 2>/dev/null || [ "$waited" -ge $((10 * ZQ_WINE_RUN_TIMEOUT)) ]; then
      echo "Xvfb did not start (after $((waited / 10)) s): $(cat "$folder/xvfb.log")" >&2
      return 1
    fi
    sleep 0.1
    waited=$((waited + 1))
  done
  export DISPLAY=":$(head -n 1 "$folder/display")"
}

draw_on_screen() {
  local face
  timeout "$ZQ_WINE_RUN_TIMEOUT" "$WINE" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d x11 /f >/dev/null 2>&1
  timeout "$ZQ_WINE_RUN_TIMEOUT" "$WINE" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
  for face in 'MS UI Gothic' 'Segoe UI'; do
    timeout "$ZQ_WINE_RUN_TIMEOUT" "$WINE" reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$face" /d IPAGothic \
      /f >/dev/null 2>&1
  done
  timeout "$ZQ_WINE_RUN_TIMEOUT" "$WINESERVER" -w
}

set_scaling() {
  local dpi=$1
  timeout "$ZQ_WINE_RUN_TIMEOUT" "$WINE" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" \
    /f >/dev/null 2>&1
  timeout "$ZQ_WINE_RUN_TIMEOUT" "$WINE" reg add 'HKCC\Software\Fonts' /v LogPixels /t REG_DWORD /d "$dpi" \
    /f >/dev/null 2>&1
  timeout "$ZQ_WINE_RUN_TIMEOUT" "$WINESERVER" -w
}

find_prompt() {
  local folder=$1 window=""
  for _ in $(seq 1 $((2 * ZQ_WINE_RUN_TIMEOUT))); do
    window=$(xdotool search --name '^Zelquor$' 2>/dev/null | head -n 1 || true)
    if [ -n "$window" ] && [ -s "$folder/prompt.txt" ]; then
      sleep 1  # painted
      echo "$window"
      return 0
    fi
    sleep 0.5
  done
  return 1
}
