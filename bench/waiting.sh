#!/usr/bin/env bash
# B3, waiting costs nothing: the updater's CPU time (user + system, /usr/bin/time) while its
# installer lives 1 s against while it lives 5 s; floor_launcher's beside it. Wine starts the
# installer as a process of its own, not as a child the time command would count. Alternating
# runs; each round's ratio, and the median of those.
source "$(dirname "$0")/lib/session.sh"
figure_session waiting

stand_in installer1.exe "exit 5" "sleep 1000"
stand_in installer5.exe "exit 5" "sleep 5000"
mkdir -p data

# cpu_seconds PROGRAM ARGUMENTS...: the CPU time of one run.
cpu_seconds() {
  /usr/bin/time -f '%U %S' -o cpu.txt timeout 120 "$WINE" "$@" >/dev/null 2>&1 || true
  awk 'END { print $1 + $2 }' cpu.txt
}
updater() { cpu_seconds ZelquorUpdater.exe /install "$(win_path "$1")" /backupdir "$(win_path data)"; }
floor() { cpu_seconds floor_launcher.exe "$(win_path "$1")"; }

expect_exit 5 "$WINE" ZelquorUpdater.exe /install "$(win_path installer1.exe)" /backupdir "$(win_path data)"
expect_exit 5 "$WINE" floor_launcher.exe "$(win_path installer1.exe)"

for ((round = 1; round <= rounds; round++)); do
  if [ $((round % 2)) -eq 1 ]; then
    updater_1=$(updater installer1.exe) updater_5=$(updater installer5.exe)
    floor_1=$(floor installer1.exe) floor_5=$(floor installer5.exe)
  else
    floor_5=$(floor installer5.exe) floor_1=$(floor installer1.exe)
    updater_5=$(updater installer5.exe) updater_1=$(updater installer1.exe)
  fi
  echo "$(ratio "$updater_5" "$updater_1") $(ratio "$floor_5" "$floor_1")" >>ratios
  say "round $round/$rounds: updater 5 s/1 s $(cut -d' ' -f1 <<<"$(tail -1 ratios)")"
done

echo "waiting_rounds $rounds"
echo "waiting_updater $(cut -d' ' -f1 ratios | median)"
echo "waiting_updater_spread $(cut -d' ' -f1 ratios | spread)"
echo "waiting_floor $(cut -d' ' -f2 ratios | median)"
