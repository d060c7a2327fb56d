#!/usr/bin/env bash
# Builds the release programs again from a copy of the sources in another folder and compares them
# byte for byte with an existing release build:
#   scripts/check_reproducible.sh [build/release/bin]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
reference=$(realpath "${1:-$root/build/release/bin}")
copy=$(mktemp -d /tmp/zelquor-reproduce-XXXXXX)
trap 'rm -rf "$copy"' EXIT
(cd "$root" && git ls-files -z --cached --others --exclude-standard | xargs -0 cp --parents -t "$copy")
(cd "$copy" && cmake --preset release >/dev/null && cmake --build --preset release >/dev/null)
status=0
for exe in ZelquorUpdater.exe ZelquorInstaller.exe; do
  if cmp -s "$reference/$exe" "$copy/build/release/bin/$exe"; then
    echo "same bytes: $exe ($(sha256sum <"$reference/$exe" | cut -c1-16)...)"
  else
    echo "DIFFERENT: $exe"
    status=1
  fi
done
exit $status
