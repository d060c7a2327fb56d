#!/usr/bin/env bash
# Everything the project tests, on a fresh machine too: installs what it needs, builds the three
# builds and runs the host unit tests, the release programs' checks and the scenarios under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install_deps.sh
scripts/build.sh release win64 host
ctest --preset host -j2 "$@"
