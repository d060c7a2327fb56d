#!/usr/bin/env bash
# B2 and B4, the update run: the updater with a stand-in installer that ends at once (with code 5,
# so that no restart prompt is met), an empty data folder and no product running, against
# floor_launcher, which only starts the same installer through the shell and waits for it, and
# floor_controls_launcher, which makes the updater's required start-up call first. Each round runs
# all three with 0, 10, 50 and 100 unrelated idle processes running (each with a few libraries
# loaded), then ends those.
#   B2: updater / floor, with none and with 50.
#   B4: updater with N / updater with none, in the same round; floor_launcher's beside it.
source "$(dirname "$0")/lib/session.sh"
figure_session update_run

stand_in installer.exe "exit 5"
mkdir -p data
installer=$(win_path installer.exe)
updater="$WINE ZelquorUpdater.exe /install '$installer' /backupdir '$(win_path data)'"
floor="$WINE floor_launcher.exe '$installer'"
controls_floor="$WINE floor_controls_launcher.exe '$installer'"
expect_exit 5 "$WINE" ZelquorUpdater.exe /install "$installer" /backupdir "$(win_path data)"
expect_exit 5 "$WINE" floor_launcher.exe "$installer"
expect_exit 5 "$WINE" floor_controls_launcher.exe "$installer"

counts=(0 10 50 100)
for ((round = 1; round <= rounds; round++)); do
  for count in "${counts[@]}"; do
    idle_processes "$count"
    read -r -d '' updater_s floor_s controls_s < <(time_round $round "$updater" "$floor" "$controls_floor") || true
    echo "$count $updater_s $floor_s $controls_s" >>"medians-$round"
  done
  idle_processes 0
  say "round $round/$rounds done"
done

# of COUNT COLUMN ROUND: a median of one round (columns: 2 updater, 3 floor, 4 controls floor).
of() { awk -v n="$1" -v c="$2" '$1 == n { print $c }' "medians-$3"; }
for ((round = 1; round <= rounds; round++)); do
  echo "$(ratio "$(of 0 2 $round)" "$(of 0 3 $round)") $(ratio "$(of 0 4 $round)" "$(of 0 3 $round)")" \
    "$(ratio "$(of 50 2 $round)" "$(of 50 3 $round)") $(ratio "$(of 50 4 $round)" "$(of 50 3 $round)")" \
    "$(ratio "$(of 10 2 $round)" "$(of 0 2 $round)") $(ratio "$(of 50 2 $round)" "$(of 0 2 $round)")" \
    "$(ratio "$(of 100 2 $round)" "$(of 0 2 $round)") $(ratio "$(of 100 3 $round)" "$(of 0 3 $round)")" \
    "$(awk -v a="$(of 100 2 $round)" -v b="$(of 0 2 $round)" 'BEGIN { printf "%.3f\n", (a - b) * 10 }')"
done >ratios
column() { cut -d' ' -f"$1" ratios; }

echo "update_rounds $rounds"
echo "update_quiet_to_floor $(column 1 | median)"
echo "update_quiet_to_floor_spread $(column 1 | spread)"
echo "update_quiet_controls_floor $(column 2 | median)"
echo "update_busy_to_floor $(column 3 | median)"
echo "update_busy_to_floor_spread $(column 3 | spread)"
echo "update_busy_controls_floor $(column 4 | median)"
echo "stopping_10 $(column 5 | median)"
echo "stopping_50 $(column 6 | median)"
echo "stopping_100 $(column 7 | median)"
echo "stopping_100_spread $(column 7 | spread)"
echo "stopping_floor_100 $(column 8 | median)"
echo "stopping_ms_per_process $(column 9 | median)"
