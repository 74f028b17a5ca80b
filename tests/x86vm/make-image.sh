#!/usr/bin/env bash
# Makes the emulated 32-bit test machine once: a Debian bookworm root file
# system with the 32-bit Wine (tests/x86vm/packages), this folder's init.sh
# as its first process, packed into an ext4 image with its kernel and initrd
# beside it. Remade only when the package list, init.sh or the recipe number
# below change (a stamp holds their hash); raise the number when a change to
# this script changes what the image holds.
#
# usage: make-image.sh OUT_DIR        (as root; needs debootstrap and e2fsprogs)
# Exit status 0 when the image is ready, 2 when no Debian mirror answers.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=$(mkdir -p "$1" && cd "$1" && pwd)
recipe=2
stamp=$( (cat "$here/packages" "$here/init.sh"; echo "recipe $recipe") | sha256sum | cut -c1-16)
if [ -f "$out/rootfs.img" ] && [ "$(cat "$out/stamp" 2>/dev/null)" = "$stamp" ]; then
    echo "x86vm: image up to date ($out)"
    exit 0
fi
[ "$(id -u)" = 0 ] || { echo "x86vm: making the image needs root" >&2; exit 1; }
start=$(date +%s)

# The Debian mirror of this machine's own apt sources.
mirror=$(
    { grep -hs '^URIs:' /etc/apt/sources.list.d/*.sources | awk '{print $2}' || true
      grep -hs '^deb ' /etc/apt/sources.list /etc/apt/sources.list.d/*.list | awk '$0 !~ /\[/ {print $2} $0 ~ /\[/ {print $3}'
    } | grep -v security | head -n 1 || true)
[ -n "$mirror" ] || { echo "x86vm: no Debian mirror in the apt sources; cannot make the 32-bit test machine" >&2; exit 2; }
if ! timeout 30 wget -q -O /dev/null "$mirror/dists/bookworm/Release"; then
    echo "x86vm: the Debian mirror of the apt sources does not answer; cannot make the 32-bit test machine" >&2
    exit 2
fi

rootfs=$out/rootfs
cleanup() {
    for m in var/cache/apt/archives proc; do umount "$rootfs/$m" 2>/dev/null || true; done
}
trap cleanup EXIT
cleanup
rm -rf "$rootfs" "$out/rootfs.img" "$out/stamp"
packages=$(grep -v '^#' "$here/packages" | grep -v '^$')
# Downloaded packages are kept beside the image: a remade image downloads
# only what changed.
cache=$out/debs
mkdir -p "$cache/partial"

# A mirror that drops a connection now and then must not fail the run: each
# download step is tried three times; what was fetched stays in the cache.
tries=3
echo "x86vm: debootstrap (a few minutes, mostly downloading)"
for try in $(seq 1 $tries); do
    rm -rf "$rootfs"
    timeout 1200 debootstrap --variant=minbase --cache-dir="$cache" bookworm "$rootfs" "$mirror" \
        >"$out/debootstrap.log" 2>&1 && break
    echo "x86vm: debootstrap failed (try $try of $tries, see $out/debootstrap.log)" >&2
    tail -5 "$out/debootstrap.log" >&2
    [ "$try" -lt "$tries" ] || exit 2
    sleep 30
done

mount -t proc proc "$rootfs/proc"
mkdir -p "$rootfs/var/cache/apt/archives"
mount --bind "$cache" "$rootfs/var/cache/apt/archives"
# The initrd needs only the two drivers of the root drive: small, quick to
# make and to unpack under emulation.
mkdir -p "$rootfs/etc/initramfs-tools/conf.d"
echo "MODULES=list" >"$rootfs/etc/initramfs-tools/conf.d/x86vm.conf"
printf '%s\n' virtio_pci virtio_blk ext4 >>"$rootfs/etc/initramfs-tools/modules"
cp /etc/apt/sources.list.d/*.sources "$rootfs/etc/apt/sources.list.d/" 2>/dev/null || true
[ ! -f /etc/apt/sources.list ] || cp /etc/apt/sources.list "$rootfs/etc/apt/"
# No service starts inside the chroot.
printf '#!/bin/sh\nexit 101\n' >"$rootfs/usr/sbin/policy-rc.d"
chmod +x "$rootfs/usr/sbin/policy-rc.d"
apt_opts=(-y -q --no-install-recommends -o Acquire::Retries=3 -o Acquire::http::Timeout=60 -o Dpkg::Use-Pty=0)
echo "x86vm: installing $(echo "$packages" | paste -sd' ')"
for try in $(seq 1 $tries); do
    timeout 1800 chroot "$rootfs" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive sh -ec "
        dpkg --add-architecture i386
        apt-get update -q
        apt-get install ${apt_opts[*]} $(echo "$packages" | paste -sd' ')
        rm -rf /var/lib/apt/lists/*
    " >"$out/install.log" 2>&1 && break
    echo "x86vm: installing the packages failed (try $try of $tries, see $out/install.log)" >&2
    tail -5 "$out/install.log" >&2
    [ "$try" -lt "$tries" ] || exit 2
    sleep 30
done
rm -f "$rootfs/usr/sbin/policy-rc.d"
cleanup
if mountpoint -q "$rootfs/var/cache/apt/archives" || mountpoint -q "$rootfs/proc"; then
    echo "x86vm: cannot unmount inside $rootfs" >&2
    exit 1
fi
install -m 755 "$here/init.sh" "$rootfs/run-test.sh"
kernel=$(ls "$rootfs"/boot/vmlinuz-* | sort -V | tail -n 1)
cp "$kernel" "$out/vmlinuz"
cp "$rootfs/boot/initrd.img-${kernel##*/vmlinuz-}" "$out/initrd.img"
mke2fs -q -F -t ext4 -d "$rootfs" "$out/rootfs.img" 6G >/dev/null
rm -rf "$rootfs"
echo "$stamp" >"$out/stamp"
echo "x86vm: image made in $(( $(date +%s) - start )) s ($out)"
