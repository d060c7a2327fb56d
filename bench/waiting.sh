#!/usr/bin/env bash
# B3, waiting costs nothing: the updater's CPU time (user + system) while its installer lives 1 s
# against while it lives 5 s; floor_launcher's beside it. Wine starts the installer as a process
# of its own, not as a child whose time would be counted. Alternating samples; each sample's
# ratio, and the median of those.
source "$(dirname "$0")/lib/session.sh"
figure_session waiting

stand_in installer1.exe "exit 5" "sleep 1000"
stand_in installer5.exe "exit 5" "sleep 5000"
mkdir -p data
updater() { echo "$WINE ZelquorUpdater.exe /install '$(win_path "$1")' /backupdir '$(win_path data)'"; }
floor() { echo "$WINE floor_launcher.exe '$(win_path "$1")'"; }
expect_exit 5 "$WINE" ZelquorUpdater.exe /install "$(win_path installer1.exe)" /backupdir "$(win_path data)"
expect_exit 5 "$WINE" floor_launcher.exe "$(win_path installer1.exe)"

# A third of the samples: each takes 12 s.
rounds=$(((samples + 2) / 3))
for ((sample = 1; sample <= rounds; sample++)); do
  read -r -d '' updater_1 updater_5 floor_1 floor_5 < <(time_once --cpu $sample \
    "$(updater installer1.exe)" "$(updater installer5.exe)" \
    "$(floor installer1.exe)" "$(floor installer5.exe)") || true
  echo "$(ratio "$updater_5" "$updater_1") $(ratio "$floor_5" "$floor_1")" >>ratios
  say "sample $sample/$rounds: CPU seconds updater $updater_1 and $updater_5," \
    "floor_launcher $floor_1 and $floor_5"
done

echo "waiting_samples $rounds"
echo "waiting_updater $(cut -d' ' -f1 ratios | median)"
echo "waiting_updater_spread $(cut -d' ' -f1 ratios | spread)"
echo "waiting_floor $(cut -d' ' -f2 ratios | median)"
