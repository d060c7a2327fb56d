#!/usr/bin/env bash
# Configures and builds the given presets (release, win64, fuzz, host), in that order.
set -euo pipefail
cd "$(dirname "$0")/.."
for preset in "$@"; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
done
