#!/usr/bin/env bash
# B8, the product's own exit: the update run (B2's: a stand-in installer that ends at once with
# code 5, an empty data folder) with one product process running, in two kinds, in alternating
# samples:
#   waited      the product has a main window (ZelquorMainFrameClass) that closes and ends the
#               program at once on WM_CLOSE: the updater waits for that process's end
#   terminated  the same program without a window, ZelquorCore.dll loaded as well: nothing to
#               close or wait for, the termination pass ends it
# Both runs end one product process before the installer, so their ratio is what the wait costs
# over ending the process outright. A wait that ran to its 5-second bound would show as about
# 1 + 5 s / the terminated run's time.
#
# The product is started afresh before each run and the updater starts once it is ready; only the
# updater's run is timed. After each run the product must have ended: on its own in the waited run
# (its ".done" marker and its own exit code, 7), by the termination pass in the other (no marker,
# the updater's code 0).
source "$(dirname "$0")/lib/session.sh"
figure_session product_exit

cp "$BENCH_PROGRAMS"/standin_library.dll ZelquorCore.dll
stand_in installer.exe "exit 5"
stand_in waited.exe "library ZelquorCore.dll" "window ZelquorMainFrameClass" "on_close close" \
  "exit 7"
# Sleeps far longer than any run: only the termination pass ends it.
stand_in terminated.exe "library ZelquorCore.dll" "sleep 600000" "exit 7"
mkdir -p data
installer=$(win_path installer.exe)
updater="$WINE ZelquorUpdater.exe /install '$installer' /backupdir '$(win_path data)'"

# running PID: whether the child still runs (an ended one stays as a zombie until it is waited for).
running() { [ -e "/proc/$1" ] && [ "$(awk '{ sub(/.*\) /, ""); print $1 }' "/proc/$1/stat")" != Z ]; }

# product_ended NAME own|terminated: stops the figure unless the product the updater met has ended,
# in the way its kind must.
product_ended() {
  local name=$1 how=$2 code=0 deadline=$((SECONDS + 30))
  while running "$product_pid"; do
    if [ $SECONDS -gt $deadline ]; then
      echo "bench: the product stand-in $name still runs after the update run" >&2
      exit 1
    fi
    sleep 0.05
  done
  wait "$product_pid" || code=$?
  product_pid=
  if [ "$how" = own ] && { [ ! -e "$name.done" ] || [ "$code" != 7 ]; }; then
    echo "bench: $name did not end on its own (code $code)" >&2
    exit 1
  fi
  if [ "$how" = terminated ] && { [ -e "$name.done" ] || [ "$code" != 0 ]; }; then
    echo "bench: $name was not ended by the termination pass (code $code)" >&2
    exit 1
  fi
}

# How each kind must end.
declare -A ends=([waited]=own [terminated]=terminated)

# run KIND SAMPLE: one update run with a fresh product of the kind; its wall time in run_s.
run() {
  start_product "$1.exe"
  run_s=$(time_once "$2" "$updater")
  product_ended "$1.exe" "${ends[$1]}"
}

for kind in waited terminated; do
  start_product $kind.exe
  expect_exit 5 "$WINE" ZelquorUpdater.exe /install "$installer" /backupdir "$(win_path data)"
  product_ended $kind.exe "${ends[$kind]}"
done

declare -A took
for ((sample = 1; sample <= samples; sample++)); do
  kinds=(waited terminated)
  [ $((sample % 2)) -eq 0 ] && kinds=(terminated waited)
  for kind in "${kinds[@]}"; do
    run $kind $sample
    took[$kind]=$run_s
  done
  echo "${took[waited]} ${took[terminated]}" >>times
  say "sample $sample/$samples: waited ${took[waited]} s, terminated ${took[terminated]} s"
done

echo "product_exit_samples $samples"
echo "product_exit_to_terminated $(awk '{ print $1 / $2 }' times | median)"
echo "product_exit_to_terminated_spread $(awk '{ print $1 / $2 }' times | spread)"
echo "product_exit_fastest_to_terminated $(ratio "$(cut -d' ' -f1 times | fastest)" \
  "$(cut -d' ' -f2 times | fastest)")"
echo "product_exit_waited_s $(cut -d' ' -f1 times | median)"
echo "product_exit_terminated_s $(cut -d' ' -f2 times | median)"
