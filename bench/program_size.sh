#!/usr/bin/env bash
# Sizes of the shipped programs (release build) and of the floor launcher, which only starts a
# program through the shell and waits, built with the same flags:
#   bench/program_size.sh [build/release/bin]
# For each: the whole file, the bytes outside the resource section (icon, manifest, version, dialog)
# and the sections (their size in memory; on disk each is padded to the file alignment).
set -euo pipefail
bin=${1:-build/release/bin}
for exe in "$bin"/ZelquorUpdater.exe "$bin"/ZelquorInstaller.exe "$bin"/bench/floor_launcher.exe; do
  sections=$(i686-w64-mingw32-objdump -h "$exe" | awk '$1 ~ /^[0-9]+$/ { print $2, $3 }')
  alignment=$(i686-w64-mingw32-objdump -p "$exe" | awk '$1 == "FileAlignment" { print $2 }')
  resources=$((16#$(awk '$1 == ".rsrc" { print $2 }' <<<"$sections")))
  resources=$(((resources + 16#$alignment - 1) / 16#$alignment * 16#$alignment))
  whole=$(stat -c %s "$exe")
  printf '%-26s %8d bytes %8d outside resources\n' "$(basename "$exe")" "$whole" $((whole - resources))
  while read -r name size; do
    printf '    %-8s %8d\n' "$name" "$((16#$size))"
  done <<<"$sections"
done
