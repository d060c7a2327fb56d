#!/usr/bin/env bash
# B1, start-up: the updater with a rejected argument (it ends right after its start-up) against
# floor_controls, which makes the same required start-up call (InitCommonControlsEx) and ends, and
# floor_bare, which only ends. Wall time in alternating samples; each sample's ratios, and their
# median and quartiles.
source "$(dirname "$0")/lib/session.sh"
figure_session startup

updater="$WINE ZelquorUpdater.exe /no-such-switch"
controls="$WINE floor_controls.exe"
bare="$WINE floor_bare.exe"
for command in "$updater" "$controls" "$bare"; do
  expect_exit 0 $command
done

for ((sample = 1; sample <= samples; sample++)); do
  read -r -d '' updater_s controls_s bare_s < <(time_once $sample "$updater" "$controls" "$bare") || true
  echo "$(ratio "$updater_s" "$controls_s") $(ratio "$controls_s" "$bare_s")" \
    "$(ratio "$updater_s" "$bare_s")" >>ratios
  echo "$updater_s $controls_s $bare_s" >>times
  say "sample $sample/$samples: updater $updater_s s, floor_controls $controls_s s, floor_bare $bare_s s"
done

echo "startup_samples $samples"
echo "startup_to_controls $(cut -d' ' -f1 ratios | median)"
echo "startup_to_controls_spread $(cut -d' ' -f1 ratios | spread)"
echo "startup_fastest_to_controls $(ratio "$(cut -d' ' -f1 times | fastest)" \
  "$(cut -d' ' -f2 times | fastest)")"
echo "startup_controls_to_bare $(cut -d' ' -f2 ratios | median)"
echo "startup_to_bare $(cut -d' ' -f3 ratios | median)"
