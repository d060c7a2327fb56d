#!/usr/bin/env bash
# B6, memory: the peak private memory of the updater in B2's run (a stand-in installer that ends at
# once, an empty data folder) against floor_launcher and floor_controls_launcher.
#
# How it is read: Linux keeps no peak of a process's private memory, so /proc/PID/status is read
# every 10 ms while the program lives and the largest RssAnon is kept: the process's own
# anonymous resident pages (heaps, stacks, written copies of DLL pages), which is also what Wine
# reports to a Windows program as its private usage. Pages of files shared with other processes
# (Wine's own libraries, the DLLs) are not in it. Beside it, the peak resident set with those
# pages, as the kernel keeps it (/usr/bin/time -v, "Maximum resident set size"). Alternating
# rounds; each round's ratio, and the median of those.
source "$(dirname "$0")/lib/session.sh"
figure_session memory

stand_in installer.exe "exit 5"
mkdir -p data
installer=$(win_path installer.exe)

# peak_kib PROGRAM ARGUMENTS...: "RssAnon VmHWM" in KiB: the largest RssAnon seen, and the peak
# resident set.
peak_kib() {
  /usr/bin/time -v -o peak.txt "$WINE" "$@" >/dev/null 2>&1 &
  local timer=$! pid="" anon=0 key value unit
  # The program is the time command's only child.
  while [ -z "$pid" ] && [ -r "/proc/$timer/task/$timer/children" ]; do
    read -r pid _ <"/proc/$timer/task/$timer/children" || true
  done
  while [ -n "$pid" ] && [ -r "/proc/$pid/status" ]; do
    while read -r key value unit; do
      [ "$key" = RssAnon: ] && [ "$value" -gt "$anon" ] && anon=$value
    done <"/proc/$pid/status" 2>/dev/null || true
    # A process that has ended but is not yet waited for has no memory lines left.
    grep -q '^RssAnon' "/proc/$pid/status" 2>/dev/null || break
    sleep 0.01
  done
  wait "$timer" || true
  echo "$anon $(awk -F: '/Maximum resident set size/ { print $2 + 0 }' peak.txt)"
}
updater() { peak_kib ZelquorUpdater.exe /install "$installer" /backupdir "$(win_path data)"; }
floor() { peak_kib floor_launcher.exe "$installer"; }
controls_floor() { peak_kib floor_controls_launcher.exe "$installer"; }

expect_exit 5 "$WINE" ZelquorUpdater.exe /install "$installer" /backupdir "$(win_path data)"
expect_exit 5 "$WINE" floor_launcher.exe "$installer"
expect_exit 5 "$WINE" floor_controls_launcher.exe "$installer"

# A third of the samples: memory hardly varies from run to run.
rounds=$(((samples + 2) / 3))
for ((round = 1; round <= rounds; round++)); do
  if [ $((round % 2)) -eq 1 ]; then
    read -r u_anon u_hwm < <(updater)
    read -r f_anon f_hwm < <(floor)
    read -r c_anon c_hwm < <(controls_floor)
  else
    read -r c_anon c_hwm < <(controls_floor)
    read -r f_anon f_hwm < <(floor)
    read -r u_anon u_hwm < <(updater)
  fi
  echo "$(ratio "$u_anon" "$f_anon") $(ratio "$c_anon" "$f_anon") $(ratio "$u_hwm" "$f_hwm")" \
    "$u_anon $f_anon $c_anon $(ratio "$u_anon" "$c_anon")" >>ratios
  say "round $round/$rounds: updater/floor_launcher $(cut -d' ' -f1 <<<"$(tail -1 ratios)")" \
    "(RssAnon $u_anon KiB, $f_anon KiB)"
done

echo "memory_samples $rounds"
echo "memory_to_floor $(cut -d' ' -f1 ratios | median)"
echo "memory_to_floor_spread $(cut -d' ' -f1 ratios | spread)"
echo "memory_controls_floor $(cut -d' ' -f2 ratios | median)"
echo "memory_to_controls_floor $(cut -d' ' -f7 ratios | median)"
echo "memory_hwm_to_floor $(cut -d' ' -f3 ratios | median)"
echo "memory_updater_kib $(cut -d' ' -f4 ratios | median)"
echo "memory_floor_kib $(cut -d' ' -f5 ratios | median)"
echo "memory_controls_floor_kib $(cut -d' ' -f6 ratios | median)"
