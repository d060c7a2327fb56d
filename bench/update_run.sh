#!/usr/bin/env bash
# B2 and B4, the update run: the updater with a stand-in installer that ends at once (with code 5,
# so that no restart prompt is met), an empty data folder and no product running, against
# floor_launcher, which only starts the same installer through the shell and waits for it, and
# floor_controls_launcher, which makes the updater's required start-up call first.
#
# Three rounds; each runs the three programs in alternating samples with 0, 10, 50 and 100
# unrelated idle processes running (each with a few libraries loaded), then ends those.
#   B2: updater / floor_launcher in each sample, with none and with 50.
#   B4: the same ratio with N idle processes / with none. The floor runs in the same samples, so
#       the ratio holds while the machine's load drifts over the minutes between the counts; what
#       Wine itself pays for more processes shows in the floor's own times, printed beside.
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

rounds=3
per_round=$(((samples + rounds - 1) / rounds))
counts=(0 10 50 100)
for ((round = 1; round <= rounds; round++)); do
  for count in "${counts[@]}"; do
    idle_processes "$count"
    for ((sample = 1; sample <= per_round; sample++)); do
      read -r -d '' updater_s floor_s controls_s \
        < <(time_once $sample "$updater" "$floor" "$controls_floor") || true
      echo "$round $count $updater_s $floor_s $controls_s" >>times
    done
    check_idle_processes
    say "round $round/$rounds, $count idle processes: medians updater" \
      "$(awk -v r=$round -v n=$count '$1 == r && $2 == n { print $3 }' times | median) s," \
      "floor_launcher $(awk -v r=$round -v n=$count '$1 == r && $2 == n { print $4 }' times | median) s"
  done
  idle_processes 0
done

# sample_ratios COUNT: each sample's updater / floor, controls floor / floor and updater /
# controls floor with COUNT idle processes.
sample_ratios() {
  awk -v n="$1" '$2 == n { printf "%.3f %.3f %.3f\n", $3 / $4, $5 / $4, $3 / $5 }' times
}
# to_floor COUNT: the median of updater / floor with COUNT idle processes.
to_floor() { sample_ratios "$1" | cut -d' ' -f1 | median; }
# growth COUNT: updater / floor with COUNT idle processes, against the same with none.
growth() { ratio "$(to_floor "$1")" "$(to_floor 0)"; }
# floor_median COUNT: the floor's median time with COUNT idle processes.
floor_median() { awk -v n="$1" '$2 == n { print $4 }' times | median; }

echo "update_samples $((rounds * per_round))"
echo "update_quiet_to_floor $(to_floor 0)"
echo "update_quiet_to_floor_spread $(sample_ratios 0 | cut -d' ' -f1 | spread)"
echo "update_quiet_fastest_to_floor $(ratio "$(awk '$2 == 0 { print $3 }' times | fastest)" \
  "$(awk '$2 == 0 { print $4 }' times | fastest)")"
echo "update_quiet_controls_floor $(sample_ratios 0 | cut -d' ' -f2 | median)"
echo "update_quiet_to_controls_floor $(sample_ratios 0 | cut -d' ' -f3 | median)"
echo "update_busy_to_floor $(to_floor 50)"
echo "update_busy_to_floor_spread $(sample_ratios 50 | cut -d' ' -f1 | spread)"
echo "update_busy_controls_floor $(sample_ratios 50 | cut -d' ' -f2 | median)"
echo "update_busy_to_controls_floor $(sample_ratios 50 | cut -d' ' -f3 | median)"
echo "stopping_10 $(growth 10)"
echo "stopping_50 $(growth 50)"
echo "stopping_100 $(growth 100)"
echo "stopping_100_spread $(sample_ratios 100 | cut -d' ' -f1 | spread)"
echo "stopping_floor_100 $(ratio "$(floor_median 100)" "$(floor_median 0)")"
# One process's extra cost, in ms of the floor's run with 100.
echo "stopping_ms_per_process $(awk -v g="$(growth 100)" -v r="$(to_floor 0)" \
  -v f="$(floor_median 100)" 'BEGIN { printf "%.2f\n", (g - 1) * r * f * 1000 / 100 }')"
