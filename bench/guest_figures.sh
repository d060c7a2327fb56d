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
status=0
for figure in startup update_run; do
  /zq/bench/$figure.sh >"/zq/results/$figure.out" 2>"/zq/results/$figure.log" || status=1
done
exit $status
