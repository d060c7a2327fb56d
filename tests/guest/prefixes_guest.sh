#!/bin/bash
# Runs inside the emulated machine for make_prefixes.sh, with its shared folder at /zq: makes the
# template prefix of each Windows in /root/templates and notes how long each took in
# /zq/times.txt ("prefix_<windows> SECONDS" and "prefix_<windows>_mib SIZE").
set -uo pipefail
export PATH=/usr/sbin:/usr/bin:/sbin:/bin
: >/zq/times.txt
for windows in wow64 win32; do
  if [ "$windows" = wow64 ]; then
    loader=/usr/lib/wine/wine64 arch=win64
  else
    loader=/usr/lib/wine/wine arch=win32
  fi
  started=$(date +%s)
  WINEARCH=$arch ZQ_WINE=$loader timeout 1500 /zq/scripts/make_wine_prefix.sh \
    "/root/templates/$windows" || exit 1
  echo "prefix_$windows $(($(date +%s) - started))" >>/zq/times.txt
  echo "prefix_${windows}_mib $(du -sm "/root/templates/$windows/prefix" | cut -f1)" >>/zq/times.txt
done
sync
