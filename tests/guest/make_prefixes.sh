#!/usr/bin/env bash
# Makes the Wine prefixes of the emulated machine once, on a disk layered over its image, so that
# a test run only copies them:
#   tests/guest/make_prefixes.sh IMAGE_FOLDER      prints the layered disk, making it when missing
# The disk (IMAGE_FOLDER/prefixes-<hash>.qcow2) holds the image's root filesystem with
# /root/templates/wow64 (a prefix of 64-bit Windows, where the 32-bit programs run under WOW64)
# and /root/templates/win32 (a prefix of 32-bit Windows), each made by scripts/make_wine_prefix.sh.
# It is named after a hash of the scripts that make the prefixes, so that a change to them makes
# new ones without a new image. Making them takes about two minutes of emulation on two cores;
# the times stay in IMAGE_FOLDER/prefixes-<hash>.times. They are made under the lock of the image's cache folder
# (make_image.sh), so that a second run waits and reuses them, and no image is made or taken away
# meanwhile.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
image=$(realpath "$1")
key=$(cat "$0" "$root/tests/guest/prefixes_guest.sh" "$root/scripts/make_wine_prefix.sh" \
  "$root/scripts/wine_env.sh" | sha256sum | cut -c1-16)
disk=$image/prefixes-$key.qcow2
if [ -f "$disk.ready" ]; then
  echo "$disk"
  exit 0
fi
exec {cache_lock}>>"$(dirname "$image")/lock"
if ! flock -n "$cache_lock"; then
  echo "another run is making an image or prefixes in $(dirname "$image"): waiting for it" >&2
  flock "$cache_lock"
fi
if [ -f "$disk.ready" ]; then
  echo "$disk"
  exit 0
fi
[ -f "$image/ready" ] || { echo "$image is not a finished image (tests/guest/make_image.sh)" >&2; exit 1; }
rm -f "$image"/prefixes-*
shared=$(mktemp -d /tmp/zelquor-guest-prefixes-XXXXXX)
trap 'rm -rf "$shared"' EXIT
mkdir -p "$shared/scripts"
cp "$root/scripts/make_wine_prefix.sh" "$root/scripts/wine_env.sh" "$shared/scripts/"
cp "$root/tests/guest/prefixes_guest.sh" "$shared/guest.sh"
qemu-img create -q -f qcow2 -b "$image/root.ext4" -F raw "$disk.partial"
if ! "$root/tests/guest/boot.sh" "$disk.partial" "$shared" 3600 --write >&2; then
  echo "the prefixes were not made:" >&2
  cat "$shared/guest.log" >&2
  rm -f "$disk.partial"
  exit 1
fi
mv "$disk.partial" "$disk"
cp "$shared/times.txt" "$disk.times"
# Marked ready last, once on disk: a run cut short before leaves none.
sync "$disk" "$disk.times"
touch "$disk.ready"
sync "$disk.ready"
echo "$disk"
