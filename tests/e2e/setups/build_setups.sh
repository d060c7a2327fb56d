#!/usr/bin/env bash
# Makes the real setup programs of the real_setup_* scenarios from the sources beside this script,
# with Debian's wixl (msitools) and makensis (nsis):
#   build_setups.sh PROGRAMS OUT [PROGRAMS32]
# PROGRAMS is the 64-bit Windows test build's bin folder (the stand-in that plays the product, the
# custom actions' DLL, the bootstrapper written in C). OUT gets the 64-bit set, which 64-bit Windows
# runs as setupX64.exe: the Windows Installer packages (*.msi), the NSIS installers and
# bootstrappers (*.exe), in payload/<name>/ the files that a package or installer puts into
# "C:\Program Files\Zelquor", and in payload/<name>.files their listing. With PROGRAMS32, the
# 32-bit Windows build's bin folder, OUT/x86 gets the same made as 32-bit programs and packages,
# which 32-bit Windows runs as setupX86.exe.
# Nothing of this ships.
set -euo pipefail
src=$(cd "$(dirname "$0")" && pwd)
programs=$(realpath "$1")
out=$(realpath -m "$2")
programs32=${3:+$(realpath "$3")}
rm -rf "$out"

# build_set ARCH PROGRAMS DEST: ARCH is x64 or x86.
build_set() {
  local arch=$1 bin=$2 dest=$3 win64=yes folder=ProgramFiles64Folder nsis=amd64-unicode
  [ "$arch" = x86 ] && win64=no folder=ProgramFilesFolder nsis=x86-unicode
  mkdir -p "$dest/payload"
  # Wine runs a package whose action is not found by that name as if the action succeeded.
  local exports
  exports=$(objdump -p "$bin/custom_actions.dll" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p')
  for action in FailTheInstallation TakeTwelveSeconds; do
    grep -Eq "[[:space:]]$action\$" <<<"$exports" ||
      { echo "$bin/custom_actions.dll does not export $action by that name" >&2; exit 1; }
  done
  # The product: a stand-in that opens its main window and lives until that is closed, then ends
  # with a code of its own (42), so that a setup program's code cannot pass for it.
  local small=$dest/payload/small large=$dest/payload/large
  mkdir "$small"
  cp "$bin/standin.exe" "$small/Zelquor.exe"
  printf 'window ZelquorMainFrameClass\nexit 42\n' >"$small/Zelquor.exe.standin"
  printf 'Zelquor 2.0\r\n' >"$small/readme.txt"
  # The same with a file of 40 MiB: bytes that do not compress (AES in counter mode over zeros, so
  # every build makes the same), made here rather than kept in the repository.
  cp -a "$small" "$large"
  mkdir "$large/data"
  head -c $((40 << 20)) /dev/zero |
    openssl enc -aes-128-ctr -nosalt -K 5a656c71756f72000000000000000000 \
      -iv 00000000000000000000000000000000 >"$large/data/model.bin"
  # What the scenarios compare an installation with: each payload's files and sizes, as the runner
  # lists an installation ("PATH<tab>SIZE", the path below the payload, "\"-separated). The test
  # kit carries these listings, not the payloads, whose bytes the packages hold already.
  local payload
  for payload in "$small" "$large"; do
    (cd "$payload" && find . -type f -printf '%P\t%s\n' | tr / '\\' | LC_ALL=C sort) >"$payload.files"
  done

  # wixl finds no file by an absolute path, so it works in DEST with relative ones. It reports some
  # faults only as messages on stderr and still writes a package: any message fails the build.
  (
    cd "$dest"
    cp "$bin/custom_actions.dll" .
    for variant in installs large launch_condition fails slow restart; do
      payload=payload/small
      [ "$variant" = large ] && payload=payload/large
      messages=$(wixl --arch "$arch" -D ProgramFiles="$folder" -D Win64="$win64" -D Variant="$variant" \
        -D Payload="$payload" -D CustomActions=custom_actions.dll -o "$variant.msi" \
        "$src/product.wxs" 2>&1)
      if [ -n "$messages" ]; then
        echo "wixl, $arch, variant $variant: $messages" >&2
        exit 1
      fi
    done

    # makensis resolves OutFile and File against the current folder (-NOCD): two_stages embeds the
    # hands_over.exe made before it.
    makensis -NOCD -V2 -DTARGET="$nsis" -DPAYLOAD="$small" "$src/installer.nsi"
    makensis -NOCD -V2 -DTARGET="$nsis" -DPAYLOAD="$small" -DFAILS "$src/installer.nsi"
    for script in hands_over waits_and_passes_the_code waits_without_passing_the_code \
      starts_a_helper_first starts_the_product two_stages suppresses_the_restart; do
      makensis -NOCD -V2 -DTARGET="$nsis" "$src/$script.nsi"
    done
  )
  cp "$bin/hands_over_in_c.exe" "$dest/"
}

build_set x64 "$programs" "$out"
[ -z "$programs32" ] || build_set x86 "$programs32" "$out/x86"
echo "Real setup programs ready: $out"
