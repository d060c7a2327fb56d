#!/usr/bin/env bash
# Beside B2: what the updater's changes since an earlier commit cost in B2's quiet update run (a
# stand-in installer that ends at once with code 5, an empty data folder, no product running). The
# updater as built now against the updater of that commit, wall time in alternating samples.
#   BENCH_EARLIER_PROGRAMS  the earlier win64 build's bin folder
#   BENCH_EARLIER_COMMIT    its commit, for the table
# bench/run sets both when it is given BENCH_EARLIER_COMMIT.
source "$(dirname "$0")/lib/session.sh"
figure_session earlier_updater

# Under the same file name, so that both stopping passes pass over their own program alike.
mkdir earlier
cp "$BENCH_EARLIER_PROGRAMS"/ZelquorUpdater.exe earlier/
stand_in installer.exe "exit 5"
mkdir -p data
installer=$(win_path installer.exe)
now="$WINE ZelquorUpdater.exe /install '$installer' /backupdir '$(win_path data)'"
earlier="$WINE earlier/ZelquorUpdater.exe /install '$installer' /backupdir '$(win_path data)'"
expect_exit 5 "$WINE" ZelquorUpdater.exe /install "$installer" /backupdir "$(win_path data)"
expect_exit 5 "$WINE" earlier/ZelquorUpdater.exe /install "$installer" /backupdir "$(win_path data)"

for ((sample = 1; sample <= samples; sample++)); do
  read -r -d '' now_s earlier_s < <(time_once $sample "$now" "$earlier") || true
  echo "$now_s $earlier_s" >>times
  say "sample $sample/$samples: updater now $now_s s, at ${BENCH_EARLIER_COMMIT:-the earlier commit}" \
    "$earlier_s s"
done

echo "update_earlier_commit ${BENCH_EARLIER_COMMIT:-?}"
echo "update_earlier_samples $samples"
echo "update_to_earlier $(awk '{ print $1 / $2 }' times | median)"
echo "update_to_earlier_spread $(awk '{ print $1 / $2 }' times | spread)"
echo "update_fastest_to_earlier $(ratio "$(cut -d' ' -f1 times | fastest)" \
  "$(cut -d' ' -f2 times | fastest)")"
