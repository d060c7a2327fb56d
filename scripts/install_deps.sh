#!/usr/bin/env bash
# Installs what building and testing need, from Debian's packages. Does nothing when all is there.
set -euo pipefail
packages=(
  cmake ninja-build g++ libgtest-dev       # host build and unit tests
  g++-mingw-w64-i686 g++-mingw-w64-x86-64  # release (32-bit) and Windows test (64-bit) builds
  binutils-mingw-w64-i686 binutils-mingw-w64-x86-64 icoutils  # PE checks: objdump, wrestool
  wine64                                   # end-to-end scenarios and the demo
  xvfb xdotool                             # a scenario watches for windows on a screen of its own
  osslsigncode openssl zip unzip           # the release archive, its signing and its checks
  xvfb xdotool imagemagick fonts-ipafont-gothic  # the restart prompt on a screen: typed at, photographed
  clang-14 libfuzzer-14-dev libclang-rt-14-dev  # fuzz targets: libFuzzer and the sanitizers
  hyperfine time                           # the benchmark (bench/run)
  qemu-system-x86 qemu-utils mmdebstrap    # the release programs in an emulated machine (guest.*)
  nsis wixl                                # real setup programs for the scenarios, built at test time; none ships
)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed" || missing+=("$package")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
