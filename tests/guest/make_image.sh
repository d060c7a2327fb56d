#!/usr/bin/env bash
# Makes the emulated machine that runs the release programs under Wine's 32-bit support: a Debian 12
# root filesystem with both Wine halves, its kernel and its initrd, from Debian's packages.
#   tests/guest/make_image.sh                  prints the image's folder, making it first when it
#                                              is missing
#   tests/guest/make_image.sh --refresh-lock   makes the image from the package list alone, with
#                                              the mirror's versions of today, and writes them to
#                                              image-packages.lock beside this script
# The image holds exactly the packages of image-packages.lock (tests/guest/image_lock.sh): a
# version the mirror no longer has, or an image that comes out otherwise, fails the build and says
# what differs, so that a package Debian changes cannot change the image unseen.
# The folder is kept at a fixed place on the machine (ZELQUOR_GUEST_CACHE), named after a hash of
# this script (which holds the package list), the lock and the lock's code, so that a machine that
# comes back reuses it and a changed list or lock makes a new one. One run at a time makes an image
# or prefixes in that place: another waits for it, then reuses what it made. Making it takes about
# a minute on two cores, more where the mirror is slow: it downloads about 410 MiB.
set -euo pipefail
here=$(dirname "$(realpath "$0")")
lock=$here/image-packages.lock
source "$here/image_lock.sh"
refresh=""
case "${1:-}" in
  --refresh-lock) refresh=1 ;;
  "") ;;
  *) echo "usage: $0 [--refresh-lock]" >&2; exit 2 ;;
esac
cache=${ZELQUOR_GUEST_CACHE:-/var/cache/zelquor-guest}
image_key() { cat "$here/make_image.sh" "$here/image_lock.sh" "$lock" | sha256sum | cut -c1-16; }
if [ -z "$refresh" ]; then
  [ -f "$lock" ] || { echo "$lock is missing: make it with $0 --refresh-lock" >&2; exit 1; }
  key=$(image_key)
  if [ -f "$cache/$key/ready" ]; then
    echo "$cache/$key"
    exit 0
  fi
fi

mkdir -p "$cache/packages"
exec {cache_lock}>>"$cache/lock"
if ! flock -n "$cache_lock"; then
  echo "another run is making an image or prefixes in $cache: waiting for it" >&2
  flock "$cache_lock"
fi
if [ -z "$refresh" ] && [ -f "$cache/$key/ready" ]; then
  echo "$cache/$key"
  exit 0
fi

packages=(
  linux-image-amd64 initramfs-tools kmod      # Debian's own kernel, booted by QEMU
  wine wine64 wine32:i386                      # Wine with its 64-bit and 32-bit halves (WOW64)
  xvfb xdotool                                 # a screen for the scenario that watches windows
  imagemagick fonts-ipafont-gothic             # the restart prompt photographed, in its faces
  libstdc++6                                   # the prompt's picture check, built on the host
  mount procps mawk                            # mount, kill, awk (none essential in Debian)
  hyperfine                                    # the benchmark's figures in the emulated machine
)
mirror=${ZELQUOR_GUEST_MIRROR:-http://deb.debian.org/debian}

if [ -n "$refresh" ]; then
  image=$cache/refresh
else
  image=$cache/$key
fi
root=$image/root
rm -rf --one-file-system "$image"
mkdir -p "$image"
made=""
# Whatever stops the build leaves no image behind, and never one with a ready mark. mmdebstrap runs
# in the foreground and has unmounted the root's /proc, /sys and /dev by the time this runs.
trap 'rm -rf --one-file-system "$root"; [ -n "$made" ] || rm -rf --one-file-system "$image"' EXIT
trap 'exit 143' INT TERM
include=$(IFS=,; echo "${packages[*]}")
pins=()
if [ -z "$refresh" ]; then
  lock_preferences "$lock" >"$image/preferences"
  # apt's lists are fetched here rather than by mmdebstrap, so that a locked version the mirror no
  # longer has stops the build before anything is downloaded.
  pins=(
    --setup-hook="cp '$image/preferences' \"\$1/etc/apt/preferences.d/image-packages\""
    --setup-hook='APT_CONFIG=$MMDEBSTRAP_APT_CONFIG apt-get update --error-on=any'
    --setup-hook="'$here/image_lock.sh' check_available '$lock' \"\$1\""
    --customize-hook='rm "$1/etc/apt/preferences.d/image-packages"'
  )
fi
# The downloaded packages are kept beside the images (the essential ones too), so that a changed
# list downloads only what is new. The guest starts our own init (below) instead of systemd: it
# mounts what Wine needs and the shared folder, runs the folder's guest.sh and powers the machine
# off. Nothing in the machine runs apt or reads a manual, documentation or a translation (it runs
# in C.UTF-8): the essential variant and the excluded paths leave them out. /usr is merged by
# links, as debootstrap does, instead of by the usrmerge package, which would bring Perl along.
# The image is made once and marked ready only after it is synced: dpkg need not sync each file.
# The kernel's hook and initramfs-tools' trigger would each make the initrd: INITRD=No turns the
# kernel's off (and leaves the trigger none to update), and the initrd is made once, when all is
# installed. It holds the drivers that mount the root (a virtio disk) and no others: the 35 MiB of
# the default took 18 seconds to make, and its udev only loaded drivers for the emulator's CD-ROM,
# floppy disk and SMBus, which nothing here uses; no udev runs after it (see zq-init).
INITRD=No mmdebstrap --mode=root --variant=essential --architectures=amd64,i386 --include="$include" \
  --hook-dir=/usr/share/mmdebstrap/hooks/merged-usr \
  --skip=essential/unlink \
  --dpkgopt=force-unsafe-io \
  --dpkgopt='path-exclude=/usr/share/man/*' --dpkgopt='path-exclude=/usr/share/info/*' \
  --dpkgopt='path-exclude=/usr/share/locale/*' \
  --dpkgopt='path-exclude=/usr/share/doc/*' --dpkgopt='path-include=/usr/share/doc/*/copyright' \
  --setup-hook="mkdir -p \"\$1/var/cache/apt/archives\"" \
  --setup-hook="sync-in '$cache/packages' /var/cache/apt/archives" \
  "${pins[@]}" \
  --customize-hook="sync-out /var/cache/apt/archives '$cache/packages'" \
  --customize-hook='echo MODULES=list >"$1/etc/initramfs-tools/conf.d/zq-modules"' \
  --customize-hook='printf "%s\n" virtio_pci virtio_blk ext4 crc32c_intel >>"$1/etc/initramfs-tools/modules"' \
  --customize-hook='chroot "$1" update-initramfs -c -k all >&2' \
  --customize-hook='mkdir -p "$1/zq"' \
  --customize-hook='cat > "$1/sbin/zq-init" <<"INIT"
#!/bin/bash
export PATH=/usr/sbin:/usr/bin:/sbin:/bin
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev 2>/dev/null
mkdir -p /dev/pts /dev/shm
mount -t devpts devpts /dev/pts
mount -t tmpfs tmpfs /dev/shm
mount -t tmpfs tmpfs /tmp
mount -t tmpfs tmpfs /run
hostname zelquor-guest
modprobe 9pnet_virtio
mount -t 9p -o trans=virtio,version=9p2000.L,msize=524288 zq /zq
if [ -x /zq/guest.sh ]; then
  /zq/guest.sh > /zq/guest.log 2>&1
  echo "$?" > /zq/guest.status
fi
sync
echo 1 > /proc/sys/kernel/sysrq
echo o > /proc/sysrq-trigger
sleep 60
INIT
chmod 755 "$1/sbin/zq-init"' \
  bookworm "$root" "$mirror"

installed_packages "$root" >"$image/packages"
if [ -n "$refresh" ]; then
  if [ -f "$lock" ]; then
    echo "the mirror's versions against the lock there was:" >&2
    lock_difference "$lock" "$image/packages" >&2 || true
  fi
  cp "$image/packages" "$lock"
  echo "wrote $lock ($(wc -l <"$lock") packages): commit it" >&2
elif ! difference=$(lock_difference "$lock" "$image/packages"); then
  {
    echo "the image's packages are not those of $lock:"
    echo "$difference"
    echo "If the change is wanted, take the mirror's versions with $0 --refresh-lock and commit"
    echo "the new lock; if not, look for what brought it: the package list of $0, the mirror."
  } >&2
  exit 1
fi

# One kernel (linux-image-amd64's), and the initrd made for it above.
cp "$root"/boot/vmlinuz-* "$image/vmlinuz"
cp "$root"/boot/initrd.img-* "$image/initrd.img"
# Room for a WOW64 prefix (1.3 GiB), a 32-bit one (0.6 GiB) and the scenarios' copies of them.
# (mkfs tells on its output that it made the file: only the folder goes there.)
mkfs.ext4 -q -F -L zelquor-guest -d "$root" "$image/root.ext4" 9G >&2
rm -rf --one-file-system "$root"
if [ -n "$refresh" ]; then
  key=$(image_key)
  rm -rf --one-file-system "${cache:?}/$key"
  mv "$image" "$cache/$key"
  image=$cache/$key
fi
sync "$image"/*
touch "$image/ready"
sync "$image/ready"
made=1
# Images of other lists or scripts are not used again.
find "$cache" -mindepth 1 -maxdepth 1 -type d -not -name packages -not -name "$key" \
  -exec rm -rf --one-file-system {} +
echo "$image"
