#!/usr/bin/env bash
# B3, waiting costs nothing: the updater's CPU time (user + system) while its installer lives 1 s
# against while it lives 5 s; floor_launcher's beside it. Wine starts the installer as a process
# of its own, not as a child whose time would be counted.
#
# Two measures. The whole runs, alternating: the median CPU time with 5 s over the median with
# 1 s. A run's CPU time varies by half from run to run whatever the wait (the stopping pass's share
# above all), so that ratio is noisy. And the wait itself: the CPU time the program uses from 2 s
# to 4.5 s into a run with the 5 s installer, read from /proc/PID/stat. The figure judged is the
# second one, as the ratio it makes: (CPU of a run with 1 s + 4 s of that waiting) / CPU of a run
# with 1 s.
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
  echo "$updater_1 $updater_5 $floor_1 $floor_5" >>cpu
  say "sample $sample/$rounds: CPU seconds updater $updater_1 and $updater_5," \
    "floor_launcher $floor_1 and $floor_5"
done

# cpu_ticks PID: the process's user + system time so far, in clock ticks (the fields after its
# name, which may hold blanks).
cpu_ticks() { awk '{ sub(/.*\) /, ""); print $12 + $13 }' "/proc/$1/stat"; }
# waiting_ms_per_s PROGRAM ARGUMENTS...: the CPU time the program uses per second of its wait.
waiting_ms_per_s() {
  "$WINE" "$@" >/dev/null 2>&1 &
  local pid=$! before after
  sleep 2
  before=$(cpu_ticks $pid)
  sleep 2.5
  after=$(cpu_ticks $pid)
  wait $pid || true
  awk -v t=$((after - before)) -v hz="$(getconf CLK_TCK)" 'BEGIN { print t * 1000 / hz / 2.5 }'
}
for ((sample = 1; sample <= 5; sample++)); do
  echo "$(waiting_ms_per_s ZelquorUpdater.exe /install "$(win_path installer5.exe)" \
    /backupdir "$(win_path data)") $(waiting_ms_per_s floor_launcher.exe "$(win_path installer5.exe)")" \
    >>waiting
  say "the wait itself, sample $sample/5: CPU ms per second, updater and floor_launcher" \
    "$(tail -n 1 waiting)"
done

echo "waiting_samples $rounds"
median_of() { cut -d' ' -f"$1" cpu | median; }
echo "waiting_updater $(ratio "$(median_of 2)" "$(median_of 1)")"
echo "waiting_updater_spread $(awk '{ print $2 / $1 }' cpu | spread)"
echo "waiting_floor $(ratio "$(median_of 4)" "$(median_of 3)")"
echo "waiting_ms_per_s $(cut -d' ' -f1 waiting | median)"
echo "waiting_floor_ms_per_s $(cut -d' ' -f2 waiting | median)"
echo "waiting_wait_ratio $(awk -v run="$(median_of 1)" -v rate="$(cut -d' ' -f1 waiting | median)" \
  'BEGIN { printf "%.3f\n", (run + 4 * rate / 1000) / run }')"
