#!/bin/sh
# First process of the emulated test machine: mounts what Wine needs, runs
# the job on the second drive (mounted where the job says) with its output on
# the serial console, and powers off.
echo 1 >/proc/sys/kernel/sysrq 2>/dev/null
# The initramfs has usually moved /proc and /sys in already.
mountpoint -q /proc || mount -t proc proc /proc
echo 1 >/proc/sys/kernel/sysrq
mountpoint -q /sys || mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev 2>/dev/null
mkdir -p /dev/pts /dev/shm
mount -t devpts devpts /dev/pts
mount -t tmpfs tmpfs /dev/shm
mount -t tmpfs tmpfs /tmp
mount -t tmpfs tmpfs /run
exec >/dev/ttyS0 2>&1 </dev/null
export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8
hostname x86vm
ip link set lo up
echo "x86vm: booted in $(cut -d' ' -f1 /proc/uptime) s"
# The job drive says where it belongs in its file job.path: the same absolute
# path as on the host, so the build tree's own paths hold.
mkdir -p /mnt/job
status=1
if mount /dev/vdb /mnt/job; then
    dir=$(cat /mnt/job/job.path)
    umount /mnt/job
    mkdir -p "$dir" && mount /dev/vdb "$dir" && (cd "$dir" && sh ./job.sh)
    status=$?
    sync
    umount "$dir" 2>/dev/null
else
    echo "x86vm: no job drive"
fi
echo "x86vm: job status $status"
sync
echo o >/proc/sysrq-trigger
sleep 60
