#!/usr/bin/env bash
# The release programs, byte for byte, under Wine's 32-bit support on 64-bit Windows (WOW64) and on
# 32-bit Windows. This machine cannot execute 32-bit code, so they run in an emulated x86_64 Debian
# machine (tests/guest/make_image.sh, with the Wine prefixes of tests/guest/make_prefixes.sh; both
# made here when they are missing):
#   tests/guest/run.sh DIST WIN32_BIN PROMPT_CHECK OUT [SECONDS]
# DIST: a release made with its test kit (scripts/release.sh --test-kit): the machine runs that
# kit, with the programs as the archives hold them, once in each Windows; and DIST/signed, a
# release signed with a throwaway key that the root DIST/signed/root.der issued, whose kit runs
# the default road and the scenarios of a signed release in each Windows. WIN32_BIN: the 32-bit
# Windows test build's folder, whose signed release of its test keys (test-signer, test-pki) the
# kit gets for the scenarios of a signed release; PROMPT_CHECK: the host's prompt_picture_check.
# OUT becomes the shared folder: the machine leaves its results in OUT/results (see guest.sh),
# which the guest.* tests read, with OUT/results/archive-programs.sha256 and
# signed-archive-programs.sha256, the programs as the two releases' archives hold them. SECONDS (default 4200) limits the emulator.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
dist=$(realpath "$1") win32=$2 prompt_check=$3 out=$4 seconds=${5:-4200}
rm -rf "$out"
mkdir -p "$out/programs/win32" "$out/results" "$out/scripts" "$out/tests/e2e" "$out/tests/kit"
times=$out/results/host-times.txt
: >"$times"

started=$(date +%s)
image=$("$root/tests/guest/make_image.sh")
echo "image $(($(date +%s) - started))" >>"$times"
started=$(date +%s)
disk=$("$root/tests/guest/make_prefixes.sh" "$image")
echo "prefixes $(($(date +%s) - started))" >>"$times"

# The programs under test are the release's own bytes, from its archives: the test kit's, with the
# 32-bit stand-ins, the 64-bit ones for the 64-bit programs that 64-bit Windows runs beside them
# and the real setups; the kit gets the test build's signed release besides. The program archive
# must hold the same programs.
kits=("$dist"/zelquor-updater-*-test-kit.zip)
[ ${#kits[@]} -eq 1 ] && [ -f "${kits[0]}" ] ||
  { echo "no single release test kit in $dist: ${kits[*]}"; exit 1; }
name=$(basename "${kits[0]}" -test-kit.zip)
archive=$out/archive
mkdir -p "$archive"
unzip -q "${kits[0]}" -d "$archive"
unzip -q "$dist/$name.zip" -d "$archive"
released=$archive/$name-test-kit
(cd "$archive" && sha256sum "$name/ZelquorUpdater.exe" "$name/ZelquorInstaller.exe" \
  "$name-test-kit/ZelquorUpdater.exe" "$name-test-kit/ZelquorInstaller.exe") \
  >"$out/results/archive-programs.sha256"
"$root/scripts/make_test_kit.sh" "$out/kit" "$released/UpdaterTestKit.exe" "$released" \
  "$released/kit" --standins64 "$released/kit/x64" --signing "$win32/../test-pki" \
  "$win32/test-signer" --setups "$released/kit/setups"
# The prompt's check takes the release updater with its runner from programs/win32.
cp "$released"/ZelquorUpdater.exe "$released"/ZelquorInstaller.exe "$out/programs/win32/"
for file in standin.exe report_exit.exe session_witness.exe; do
  cp "$released/kit/$file" "$out/programs/win32/"
done
# A signed release's kit as the release command makes it (DIST/signed, signed with a throwaway key
# whose root DIST/signed/root.der the kit trusts for its run): each scenario as a signed release
# runs it.
signed_kits=("$dist"/signed/zelquor-updater-*-test-kit.zip)
[ ${#signed_kits[@]} -eq 1 ] && [ -f "${signed_kits[0]}" ] ||
  { echo "no single signed release test kit in $dist/signed: ${signed_kits[*]}"; exit 1; }
unzip -q "${signed_kits[0]}" -d "$archive/signed"
unzip -q "$dist/signed/$name.zip" -d "$archive/signed"
(cd "$archive/signed" && sha256sum "$name/ZelquorUpdater.exe" "$name/ZelquorInstaller.exe" \
  "$name-test-kit/ZelquorUpdater.exe" "$name-test-kit/ZelquorInstaller.exe") \
  >"$out/results/signed-archive-programs.sha256"
mv "$archive/signed/$name-test-kit" "$out/kit-signed"
cp "$dist/signed/root.der" "$out/kit-signed/trusted-for-the-run.der"
rm -rf "$archive"
cp "$root/scripts/wine_env.sh" "$root/scripts/make_wine_prefix.sh" "$root/scripts/wine_screen.sh" \
  "$root/scripts/copy_wine_prefix.sh" "$root/scripts/wine_run_report.sh" "$out/scripts/"
# The restart prompt photographed and measured, with the host's checker.
cp "$root/tests/e2e/prompt_keyboard_test.sh" "$out/tests/e2e/"
# The setup check on the real setup programs, as on the host's Wine.
cp "$root/tests/kit/check_setup_under_wine_test.sh" "$out/tests/kit/"
cp "$prompt_check" "$root/updater/res/banner.bmp" "$out/"
cp "$root/tests/guest/guest.sh" "$out/guest.sh"

# children_cpu: the CPU seconds of the processes this script has waited for, in $cpu (times runs
# in this shell: in a command substitution it would count the subshell's children).
children_cpu() {
  times >"$out/times.tmp"
  cpu=$(tail -n 1 "$out/times.tmp" | awk '{ for (i = 1; i <= 2; i++) { split($i, t, /[ms]/)
    s += t[1] * 60 + t[2] } } END { printf "%d\n", s }')
  rm -f "$out/times.tmp"
}
started=$(date +%s)
children_cpu
before=$cpu
status=0
"$root/tests/guest/boot.sh" "$disk" "$out" "$seconds" || status=$?
echo "machine $(($(date +%s) - started))" >>"$times"
children_cpu
echo "machine_cpu $((cpu - before))" >>"$times"
# What making the prefixes took, when they were made.
cat "$disk.times" "$out/results/times.txt" "$times" 2>/dev/null
[ "$status" -eq 0 ] || { echo "the emulated machine's run failed ($status):"; tail -n 30 "$out/guest.log"; }
exit "$status"
