#!/usr/bin/env bash
# B1 and B2 for the shipped 32-bit programs themselves, on 64-bit Windows (WOW64) in the emulated
# machine of the guest.* tests (tests/guest/), against the floor programs built 32-bit with the
# same flags and run in the same machine. The idle processes of B2 are 64-bit, as most processes
# on 64-bit Windows are: the 32-bit updater cannot read their module lists and judges each by its
# executable's name. Not part of bench/run: about 12 minutes once the machine's image and
# prefixes exist.
#   bench/guest.sh          BENCH_SAMPLES (default 10) alternating samples per comparison
# Prints the figures' "key value" lines; the logs stay in build/bench/guest/results.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/install_deps.sh
scripts/build.sh release win64 win32 >/dev/null
out=$root/build/bench/guest
rm -rf "$out"
mkdir -p "$out/programs/bench" "$out/bench/lib" "$out/scripts" "$out/results"
cp build/release/bin/ZelquorUpdater.exe build/win32/bin/standin.exe "$out/programs/"
cp build/release/bin/bench/floor_*.exe "$out/programs/bench/"
cp build/win64/bin/bench/idle_process.exe "$out/programs/bench/"
cp bench/startup.sh bench/update_run.sh "$out/bench/"
cp bench/lib/session.sh "$out/bench/lib/"
cp scripts/wine_env.sh scripts/make_wine_prefix.sh "$out/scripts/"
cp bench/guest_figures.sh "$out/guest.sh"
echo "${BENCH_SAMPLES:-10}" >"$out/samples"
image=$(tests/guest/make_image.sh)
disk=$(tests/guest/make_prefixes.sh "$image")
tests/guest/boot.sh "$disk" "$out" 5400
cat "$out"/results/*.out
