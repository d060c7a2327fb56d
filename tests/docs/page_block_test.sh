#!/usr/bin/env bash
# One block of a page's commands, the one marked "<!-- run NAME -->", run alone as a reader runs it
# in a checkout's top folder, but in a scratch folder that links the sources' top-level entries,
# so that what the block makes goes with it:
#   tests/docs/page_block_test.sh PAGE NAME
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
scratch=$(mktemp -d /tmp/zelquor-page-block-XXXXXX)
trap 'rm -rf "$scratch"' EXIT
for entry in "$root"/*; do
  [ "$(basename "$entry")" = build ] || ln -s "$entry" "$scratch/"
done
block=$(python3 "$root/tests/docs/page_commands.py" --block "$2" "$root/$1") || exit 1
(cd "$scratch" && bash -euo pipefail -c "$block") || { echo "FAIL: $1: block $2 failed"; exit 1; }
echo "ok: $1: block $2 ran"
