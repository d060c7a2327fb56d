#!/usr/bin/env bash
# Boots the emulated machine once over a shared folder and waits until it has powered itself off:
#   tests/guest/boot.sh DISK SHARED_FOLDER SECONDS [--write]
# DISK is the image's root.ext4 or a disk layered over it (make_prefixes.sh); the kernel and initrd
# lie beside it. The machine runs SHARED_FOLDER/guest.sh as root (see make_image.sh) and leaves
# its output in SHARED_FOLDER/guest.log and its exit status in SHARED_FOLDER/guest.status; the
# kernel's console goes to SHARED_FOLDER/console.log. Writes go to a throwaway overlay, so that
# DISK stays as it was, unless --write asks to keep them on DISK. The emulator gets SECONDS at most
# and is ended by its process id in any case.
set -euo pipefail
disk=$(realpath "$1")
shared=$(realpath "$2")
seconds=$3
write=${4:-}
image=$(dirname "$disk")
overlay=$(mktemp -d /tmp/zelquor-guest-disk-XXXXXX)
qemu_pid=""
cleanup() {
  [ -n "$qemu_pid" ] && kill "$qemu_pid" 2>/dev/null || true
  rm -rf "$overlay"
}
trap cleanup EXIT
trap 'exit 143' INT TERM
format=raw
[[ $disk == *.qcow2* ]] && format=qcow2
if [ "$write" = --write ]; then
  drive="file=$disk,if=virtio,format=$format"
else
  qemu-img create -q -f qcow2 -b "$disk" -F "$format" "$overlay/root.qcow2"
  # Thrown away at the end: the guest's flushes need not reach the host's disk.
  drive="file=$overlay/root.qcow2,if=virtio,format=qcow2,cache=unsafe"
fi
rm -f "$shared/guest.status" "$shared/guest.log"

# No KVM here: TCG on every host thread. Without smap=off, Wine's processes meet a kernel oops in
# the guest. panic=-1 and -no-reboot turn a kernel panic into the emulator's end. The emulator does
# not speculate, so the kernel's defences against speculation only cost time (mitigations=off).
timeout --kill-after=20 "$seconds" qemu-system-x86_64 \
  -accel tcg,thread=multi -cpu max,smap=off -m 3G -smp "$(nproc)" \
  -display none -monitor none -serial "file:$shared/console.log" -no-reboot -nic none \
  -kernel "$image/vmlinuz" -initrd "$image/initrd.img" \
  -append "root=/dev/vda rw console=ttyS0 init=/sbin/zq-init panic=-1 quiet mitigations=off" \
  -drive "$drive" \
  -virtfs "local,path=$shared,mount_tag=zq,security_model=none" &
qemu_pid=$!
status=0
wait "$qemu_pid" || status=$?
qemu_pid=""
if [ ! -f "$shared/guest.status" ]; then
  echo "the emulated machine ended without a result (emulator status $status); its console:" >&2
  tail -n 40 "$shared/console.log" >&2
  exit 1
fi
exit "$(cat "$shared/guest.status")"
