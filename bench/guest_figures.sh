#!/bin/bash
# Runs inside the emulated machine for bench/guest.sh, with its shared folder at /zq: B1
# (startup.sh) and B2 (update_run.sh) with the folder's 32-bit programs, in a copy of the WOW64
# prefix that make_prefixes.sh made.
set -uo pipefail
export PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8
work=/root/bench
mkdir -p "$work"
export BENCH_WORK=$work BENCH_PROGRAMS=/zq/programs BENCH_TEMPLATE=/root/templates/wow64
BENCH_SAMPLES=$(cat /zq/samples)
export BENCH_SAMPLES
export ZQ_WINE=/usr/lib/wine/wine64
# wineserver keeps about eight descriptors open for every process, and the machine's init leaves
# the kernel's limit of 1024: B4's 100 idle processes, Wine's own and the timed ones pass it, and
# the next program cannot load kernel32.dll. A Debian machine with systemd allows 524288.
ulimit -n 524288
# The machine's memory and processes every ten seconds, for a look when a figure stopped.
while :; do
  echo "$(date +%T) $(ps -e --no-headers | wc -l) processes, $(free -m | awk '/^Mem/ { print $7 }') MiB available"
  sleep 10
done >/zq/results/memory.txt &
watcher=$!
trap 'kill $watcher 2>/dev/null' EXIT
status=0
for figure in startup update_run; do
  /zq/bench/$figure.sh >"/zq/results/$figure.out" 2>"/zq/results/$figure.log" || status=1
done
# What the machine had left, for a look when a figure stopped.
{ ulimit -a; free -m; dmesg | tail -n 40; } >/zq/results/machine.txt 2>&1
exit $status
