#!/usr/bin/env bash
# The lock of the emulated machine's packages (tests/guest/image-packages.lock): every package
# installed in its image, one a line as name:arch=version (arch as dpkg names it, "all" included),
# sorted in the C locale. Sourced by make_image.sh and its test; mmdebstrap's hooks run it as
#   tests/guest/image_lock.sh FUNCTION ARGUMENTS...
#
#   installed_packages ROOT         the packages installed in the root filesystem ROOT, as lock lines
#   available_packages ROOT         the packages that ROOT's apt lists offer, as lock lines
#   locked_missing LOCK AVAILABLE   the lines of LOCK that AVAILABLE lacks; fails when there are any
#   lock_preferences LOCK           apt preferences that make every locked version apt's choice
#   lock_difference LOCK INSTALLED  what INSTALLED adds to LOCK, takes from it and changes in it, a
#                                   line each; fails when they differ
#   check_available LOCK ROOT       (the setup's hook) says which locked versions ROOT's mirror no
#                                   longer has, and how to go on, and fails when there are any

# dpkg-query, as run from the host on the image's database. Removed packages whose configuration
# files stay are in the database too, but not in the image.
installed_packages() {
  dpkg-query --admindir="$1/var/lib/dpkg" -W \
    -f='${db:Status-Status} ${Package}:${Architecture}=${Version}\n' |
    awk '$1 == "installed" { print $2 }' | LC_ALL=C sort
}

available_packages() {
  local list
  for list in "$1"/var/lib/apt/lists/*_Packages*; do
    [ -e "$list" ] || continue
    # apt may keep the lists compressed; its helper reads them either way. A list need not end
    # its last stanza with an empty line.
    /usr/lib/apt/apt-helper cat-file "$list"
    echo
  done | awk '
    /^Package:/ { name = $2 }
    /^Architecture:/ { arch = $2 }
    /^Version:/ { version = $2 }
    /^$/ { if (name != "") print name ":" arch "=" version; name = arch = version = "" }
    END { if (name != "") print name ":" arch "=" version }' | LC_ALL=C sort -u
}

locked_missing() {
  local missing
  missing=$(LC_ALL=C comm -23 <(grep -v '^$' "$1" | LC_ALL=C sort -u) "$2")
  [ -z "$missing" ] && return 0
  echo "$missing"
  return 1
}

# A pin of 1001 wins over any other version, newer ones included. Pinning only the packages asked
# for would leave their dependencies to whatever the mirror has newest. apt files a package of
# "all" under the native architecture: it is named without one.
lock_preferences() {
  awk -F= '
    NF < 2 { next }
    {
      name = $1
      sub(/:all$/, "", name)
      print "Package: " name
      print "Pin: version " substr($0, length($1) + 2)
      print "Pin-Priority: 1001\n"
    }' "$1"
}

lock_difference() {
  local difference
  difference=$(awk '
    function split_line(line, at) {
      at = index(line, "=")
      key = substr(line, 1, at - 1)
      value = substr(line, at + 1)
    }
    /^$/ { next }
    NR == FNR { split_line($0); locked[key] = value; next }
    { split_line($0); installed[key] = value }
    END {
      for (key in installed)
        if (!(key in locked)) printf "%s\t  added    %s %s\n", key, key, installed[key]
        else if (locked[key] != installed[key])
          printf "%s\t  changed  %s %s -> %s\n", key, key, locked[key], installed[key]
      for (key in locked)
        if (!(key in installed)) printf "%s\t  removed  %s %s\n", key, key, locked[key]
    }' "$1" "$2" | LC_ALL=C sort | cut -f2-)
  [ -z "$difference" ] && return 0
  echo "$difference"
  return 1
}

check_available() {
  local lock=$1 root=$2 available missing
  available=$(mktemp)
  available_packages "$root" >"$available"
  if ! missing=$(locked_missing "$lock" "$available"); then
    rm -f "$available"
    {
      echo "the mirror no longer has these versions of $lock:"
      sed 's/^/  /' <<<"$missing"
      echo "Either make the image from Debian's snapshot archive as of the day the lock was made"
      echo "(git log -1 --format=%cs -- $lock), e.g."
      echo "  ZELQUOR_GUEST_MIRROR=https://snapshot.debian.org/archive/debian/20250101T000000Z"
      echo "or take the mirror's versions with tests/guest/make_image.sh --refresh-lock and commit"
      echo "the new lock."
    } >&2
    return 1
  fi
  rm -f "$available"
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -euo pipefail
  "$@"
fi
