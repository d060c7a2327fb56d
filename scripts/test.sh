#!/usr/bin/env bash
# Everything the project tests, on a fresh machine too: installs what it needs, builds the five
# builds, and runs first the fast tests (host unit tests, the release programs' checks, the
# scenarios under the host's Wine with the test kit, a few seconds of each fuzz target), then, when
# they pass, the release programs themselves, from the release's archives, with its test kit in an
# emulated machine (guest.*, about 13 minutes on two cores; about 4 more the first time on a
# machine, to make its image and prefixes).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install_deps.sh
scripts/build.sh release win64 win32 fuzz host
ctest --preset host -j2 -E '^guest[.]' "$@"
# A stage that registered nothing has tested nothing: it fails.
ctest --preset host -R '^guest[.]' --no-tests=error "$@"
