#!/usr/bin/env bash
# Builds the example setup programs with Debian's makensis (package nsis) and wixl (msitools):
#   examples/build_examples.sh OUT
# OUT/nsis/setupX64.exe       the NSIS installer that installs by itself (nsis/setup.nsi)
# OUT/msi/setupX64.exe        the setup program that runs Windows Installer (msi/setup.nsi),
# OUT/msi/product.msi         beside the package it installs (msi/product.wxs)
# Each folder is what goes beside ZelquorInstaller.exe. The payload is examples/payload/.
set -euo pipefail
examples=$(cd "$(dirname "$0")" && pwd)
out=$(realpath -m "$1")
rm -rf "$out"
mkdir -p "$out/nsis" "$out/msi"
# makensis writes OutFile into the current folder (-NOCD: not the script's).
(cd "$out/nsis" && makensis -NOCD -V2 -DPAYLOAD="$examples/payload" "$examples/nsis/setup.nsi")
(cd "$out/msi" && makensis -NOCD -V2 "$examples/msi/setup.nsi")
# wixl finds no file by an absolute path, so it is given the payload by a relative one. It reports
# some faults only on stderr and still writes a package: any message counts as a failure.
cp -r "$examples/payload" "$out/msi/payload"
messages=$(cd "$out/msi" && wixl --arch x64 -D Payload=payload -o product.msi \
  "$examples/msi/product.wxs" 2>&1)
rm -rf "$out/msi/payload"
[ -z "$messages" ] || { echo "wixl: $messages" >&2; exit 1; }
echo "Example setup programs ready: $out"
