#!/usr/bin/env bash
# Everything the project tests, on a fresh machine too: installs what it needs, builds the four
# builds and runs the host unit tests, the release programs' checks, the scenarios under Wine and
# a few seconds of each fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install_deps.sh
scripts/build.sh release win64 fuzz host
ctest --preset host -j2 "$@"
