#!/usr/bin/env bash
# Sizes of the shipped programs (release build) and of their sections:
#   bench/program_size.sh [build/release/bin]
set -euo pipefail
bin=${1:-build/release/bin}
for exe in "$bin"/ZelquorUpdater.exe "$bin"/ZelquorInstaller.exe; do
  printf '%-22s %8d bytes\n' "$(basename "$exe")" "$(stat -c %s "$exe")"
  i686-w64-mingw32-objdump -h "$exe" | while read -r index name size rest; do
    if [[ $index =~ ^[0-9]+$ ]]; then printf '    %-8s %8d\n' "$name" "$((16#$size))"; fi
  done
done
