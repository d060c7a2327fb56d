#!/usr/bin/env bash
# The lock of the emulated machine's packages (tests/guest/image_lock.sh), without making an image:
# what the comparison of an image with its lock reports, which packages a root's dpkg database
# counts as installed, which locked versions a mirror's lists lack, and that the lock's apt
# preferences make the host's apt (the one mmdebstrap runs) pick every locked version, dependencies
# and the other architecture's packages too, from a mirror that offers newer ones.
#   tests/guest/image_lock_test.sh
set -euo pipefail
source "$(dirname "$0")/image_lock.sh"
work=$(mktemp -d /tmp/zq-image-lock-XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
failed=0

# lock_difference: NAME|LOCK|INSTALLED|REPORT, the lists' lines split by ";", the report's by "/".
difference_cases=(
  "the same packages|wine:all=8.0;libc6:amd64=2.36|wine:all=8.0;libc6:amd64=2.36|"
  "a new version|wine:all=8.0|wine:all=8.0.1|  changed  wine:all 8.0 -> 8.0.1"
  "a new dependency|wine:all=8.0|libnew:amd64=1;wine:all=8.0|  added    libnew:amd64 1"
  "a dependency dropped|libold:i386=2;wine:all=8.0|wine:all=8.0|  removed  libold:i386 2"
  "one architecture's version|libc6:amd64=2.36;libc6:i386=2.36|libc6:amd64=2.36;libc6:i386=2.37|  changed  libc6:i386 2.36 -> 2.37"
  "one architecture's package dropped|libc6:amd64=2.36;libc6:i386=2.36|libc6:amd64=2.36|  removed  libc6:i386 2.36"
  "an epoch|libx:amd64=1:2.0|libx:amd64=2.0|  changed  libx:amd64 1:2.0 -> 2.0"
  "all at once, by package|b:amd64=1;c:amd64=1;d:amd64=1|a:amd64=1;c:amd64=2;d:amd64=1|  added    a:amd64 1/  removed  b:amd64 1/  changed  c:amd64 1 -> 2"
)
for case in "${difference_cases[@]}"; do
  IFS='|' read -r name locked installed report <<<"$case"
  tr ';' '\n' <<<"$locked" | LC_ALL=C sort >"$work/lock"
  tr ';' '\n' <<<"$installed" | LC_ALL=C sort >"$work/installed"
  status=0
  got=$(lock_difference "$work/lock" "$work/installed") || status=$?
  want=$(tr '/' '\n' <<<"$report")
  want_status=1
  [ -z "$report" ] && want_status=0
  if [ "$got" != "$want" ]; then
    echo "FAIL difference, $name: got"; echo "$got"; echo "wanted"; echo "$want"; failed=1
  elif [ "$status" != "$want_status" ]; then
    echo "FAIL difference, $name: status $status"; failed=1
  else
    echo "ok   difference, $name"
  fi
done

# installed_packages: what the root's dpkg database holds as installed, as lock lines.
admin=$work/root/var/lib/dpkg
mkdir -p "$admin/info" "$admin/updates"
# stanza NAME ARCH VERSION STATUS: a package in the database, as dpkg itself writes it.
stanza() {
  local multiarch=same
  [ "$2" = all ] && multiarch=foreign
  printf 'Package: %s\nStatus: %s\nMaintainer: nobody\nArchitecture: %s\nMulti-Arch: %s\n' \
    "$1" "$4" "$2" "$multiarch"
  printf 'Version: %s\nDescription: a package\n\n' "$3"
}
{
  stanza zlib1g i386 1:1.2.13.dfsg-1 "install ok installed"
  stanza libstdc++6 amd64 12.2.0-14 "install ok installed"
  stanza libstdc++-dev amd64 12.2.0-14 "install ok installed"
  stanza removed-but-configured amd64 1.0 "deinstall ok config-files"
  stanza wine all 8.0~repack-4 "install ok installed"
  stanza zlib1g amd64 1:1.2.13.dfsg-1 "install ok installed"
} >"$admin/status"
want='libstdc++-dev:amd64=12.2.0-14
libstdc++6:amd64=12.2.0-14
wine:all=8.0~repack-4
zlib1g:amd64=1:1.2.13.dfsg-1
zlib1g:i386=1:1.2.13.dfsg-1'
got=$(installed_packages "$work/root")
[ "$got" = "$want" ] || fail "installed packages: got"$'\n'"$got"$'\n'"wanted"$'\n'"$want"
echo "ok   installed packages: both architectures and \"all\", not a removed one"

# available_packages and locked_missing: a mirror's lists, one of them compressed as apt may keep
# it, against a lock of which two lines are gone from the mirror (a newer version replaced one;
# the other is offered for amd64 only).
lists=$work/root/var/lib/apt/lists
mkdir -p "$lists"
cat >"$lists/mirror_dists_bookworm_main_binary-amd64_Packages" <<'EOF'
Package: wine
Version: 8.0~repack-4
Architecture: all
Description: stanzas end with an empty line

Package: libc6
Version: 2.36-9+deb12u14
Architecture: amd64
EOF
cat <<'EOF' | gzip >"$lists/mirror_dists_bookworm_main_binary-i386_Packages.gz"
Package: wine
Version: 8.0~repack-4
Architecture: all

Package: libc6
Version: 2.36-9+deb12u15
Architecture: i386

Package: wine32
Version: 8.0~repack-4
Architecture: i386
EOF
printf '%s\n' libc6:amd64=2.36-9+deb12u14 libc6:i386=2.36-9+deb12u14 wine32:i386=8.0~repack-4 \
  wine64:i386=8.0~repack-4 wine:all=8.0~repack-4 >"$work/lock"
available_packages "$work/root" >"$work/available"
want='libc6:amd64=2.36-9+deb12u14
libc6:i386=2.36-9+deb12u15
wine32:i386=8.0~repack-4
wine:all=8.0~repack-4'
[ "$(cat "$work/available")" = "$want" ] ||
  fail "available packages: got"$'\n'"$(cat "$work/available")"$'\n'"wanted"$'\n'"$want"
status=0
got=$(locked_missing "$work/lock" "$work/available") || status=$?
want='libc6:i386=2.36-9+deb12u14
wine64:i386=8.0~repack-4'
[ "$got" = "$want" ] && [ "$status" = 1 ] ||
  fail "locked versions missing: status $status, got"$'\n'"$got"$'\n'"wanted"$'\n'"$want"
head -n 1 "$work/lock" >"$work/lock-offered"
locked_missing "$work/lock-offered" "$work/available" >/dev/null ||
  fail "locked versions missing: an offered version counts as missing"
echo "ok   locked versions missing from the mirror: each named, by architecture too"
status=0
message=$(check_available "$work/lock" "$work/root" 2>&1) || status=$?
[ "$status" != 0 ] || fail "the mirror's check: it passed with versions missing"
for said in "libc6:i386=2.36-9+deb12u14" "snapshot.debian.org" "--refresh-lock"; do
  [[ $message == *"$said"* ]] || fail "the mirror's check does not say $said:"$'\n'"$message"
done
echo "ok   the mirror's check fails, names the missing versions and both ways on"

# lock_preferences with the host's apt: a mirror with two versions of each package, the newer one
# a dependency's too, and a lock of the older ones. Without the preferences apt takes the newer.
repo=$work/repo
mkdir -p "$repo" "$work/apt/preferences.d" "$work/apt/lists/partial" "$work/apt/cache/archives/partial"
for version in 1.0 2.0; do
  cat <<EOF
Package: tool
Version: $version
Architecture: amd64
Depends: libdep (>= 1.0), data
Filename: tool_${version}_amd64.deb
Size: 1

Package: libdep
Version: $version
Architecture: amd64
Multi-Arch: same
Filename: libdep_${version}_amd64.deb
Size: 1

Package: libdep
Version: $version
Architecture: i386
Multi-Arch: same
Filename: libdep_${version}_i386.deb
Size: 1

Package: data
Version: $version
Architecture: all
Multi-Arch: foreign
Filename: data_${version}_all.deb
Size: 1

EOF
done >"$repo/Packages"
echo "deb [trusted=yes arch=amd64,i386] file:$repo ./" >"$work/apt/sources.list"
: >"$work/apt/status"
cat >"$work/apt/apt.conf" <<EOF
Dir::State "$work/apt";
Dir::State::status "$work/apt/status";
Dir::Cache "$work/apt/cache";
Dir::Etc::SourceList "$work/apt/sources.list";
Dir::Etc::SourceParts "/dev/null";
Dir::Etc::Preferences "/dev/null";
Dir::Etc::PreferencesParts "$work/apt/preferences.d";
Dir::Etc::Parts "/dev/null";
APT::Architecture "amd64";
APT::Architectures { "amd64"; "i386"; };
APT::Sandbox::User "root";
Debug::NoLocking "true";
EOF
export APT_CONFIG=$work/apt/apt.conf
apt-get -qq update >"$work/apt-update.log" 2>&1 || fail "apt on the fixture mirror: $(cat "$work/apt-update.log")"
# chosen: what apt would install for tool and libdep:i386, as lock lines.
chosen() {
  apt-get -s install tool libdep:i386 2>&1 |
    sed -n 's/^Inst \([^ ]*\) (\([^ ]*\) .*\[\([a-z0-9]*\)\])$/\1:\3=\2/p' |
    sed 's/^\([^:]*\):[a-z0-9]*:\([a-z0-9]*\)=/\1:\2=/' | LC_ALL=C sort
}
unpinned=$(chosen)
[ "$(grep -c '=2.0$' <<<"$unpinned")" = 4 ] ||
  fail "the fixture mirror: apt does not take the newer versions by itself:"$'\n'"$unpinned"
printf '%s\n' data:all=1.0 libdep:amd64=1.0 libdep:i386=1.0 tool:amd64=1.0 >"$work/lock"
lock_preferences "$work/lock" >"$work/apt/preferences.d/image-packages"
got=$(chosen)
[ "$got" = "$(cat "$work/lock")" ] ||
  fail "pinned: apt chose"$'\n'"$got"$'\n'"for the lock"$'\n'"$(cat "$work/lock")"
echo "ok   the lock's preferences make apt choose every locked version, over newer ones"

[ "$failed" = 0 ]
