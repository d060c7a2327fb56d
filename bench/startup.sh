#!/usr/bin/env bash
# B1, start-up: the updater with a rejected argument (it ends right after its start-up) against
# floor_controls, which makes the same required start-up call (InitCommonControlsEx) and ends, and
# floor_bare, which only ends. Wall time, alternating rounds; each round's ratio of medians, and
# the median and quartiles of those.
source "$(dirname "$0")/lib/session.sh"
figure_session startup

updater="$WINE ZelquorUpdater.exe /no-such-switch"
controls="$WINE floor_controls.exe"
bare="$WINE floor_bare.exe"
for command in "$updater" "$controls" "$bare"; do
  expect_exit 0 $command
done

for ((round = 1; round <= rounds; round++)); do
  read -r -d '' updater_s controls_s bare_s < <(time_round $round "$updater" "$controls" "$bare") || true
  echo "$(ratio "$updater_s" "$controls_s") $(ratio "$controls_s" "$bare_s") $(ratio "$updater_s" "$bare_s")" >>ratios
  say "round $round/$rounds: updater/floor_controls $(cut -d' ' -f1 <<<"$(tail -1 ratios)")"
done

echo "startup_rounds $rounds"
echo "startup_to_controls $(cut -d' ' -f1 ratios | median)"
echo "startup_to_controls_spread $(cut -d' ' -f1 ratios | spread)"
echo "startup_controls_to_bare $(cut -d' ' -f2 ratios | median)"
echo "startup_to_bare $(cut -d' ' -f3 ratios | median)"
