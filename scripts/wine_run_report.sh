# shellcheck shell=bash
# Sourced by the tests that run programs under Wine: what a failed run prints, so that a run that
# cannot be looked at again (CI, the emulated machine) explains itself.
#   wine_run_report FOLDER [LOG...]
# prints, from FOLDER, what the runner reported (result.txt, and the test kit's report and output
# when there: the kit's first line and its failed scenarios), the end of Wine's log (every wine*.log there, and each LOG given), what the watch of
# windows recorded and what the screen's server printed (watch.txt, xvfb.log; the restart prompt
# as the runner saw it, prompt.txt), and what was left in FOLDER (each file with its size, to three
# levels; a Wine prefix in it left out). Prints nothing for a FOLDER that is not there, and never
# fails, so that a script under set -e goes on to its own end.
wine_run_report() {
  local folder=$1 file heading
  shift
  [ -d "$folder" ] || return 0
  echo "=== what the run left in $folder"
  for file in result.txt UpdaterTestKit-report.txt kit.log prompt.txt "$folder"/wine*.log "$@" \
    watch.txt xvfb.log; do
    case $file in /*) ;; *) file=$folder/$file ;; esac
    [ -f "$file" ] || continue
    case ${file##*/} in
      result.txt) heading="the runner reported" ;;
      UpdaterTestKit-report.txt | kit.log) heading="the test kit reported" ;;
      prompt.txt) heading="the runner saw the restart prompt" ;;
      watch.txt) heading="the watch of windows recorded" ;;
      xvfb.log) heading="the screen's server printed" ;;
      guest.log) heading="the emulated machine's console" ;;
      *) heading="the end of Wine's log" ;;
    esac
    if [ ! -s "$file" ]; then
      echo "--- $heading ($file): (nothing)"
      continue
    fi
    echo "--- $heading ($file):"
    if [ "${file##*/}" = UpdaterTestKit-report.txt ]; then
      # Its first line, and each failed scenario with its details (the lines indented below it).
      awk 'NR == 1 { print } /^[^ ]/ { failed = /^FAILED / } failed { print }' "$file" | head -n 400 || true
    else
      tail -n 60 "$file" || true
    fi
  done
  echo "--- the folder held:"
  (cd "$folder" && find . -mindepth 1 -maxdepth 3 -name prefix -prune -o -printf '%P  %s bytes\n' |
    sort | head -n 200) || true
}
