#!/usr/bin/env bash
# Boots the emulated 32-bit test machine (make-image.sh) once for one job:
# the repository's tests/, cmake/ and scripts/ and the windows-x86 build tree
# go onto a second drive, mounted inside the machine at the repository's own
# path, where guest.sh runs with GUEST_ARGS. The serial console (everything
# the job prints) is shown and kept in OUT_DIR/console.log; ctest's log and
# the Wine prefix come back into the build tree, so the next boot reuses the
# prefix as the 64-bit tests reuse theirs.
#
# usage: boot.sh IMAGE_DIR OUT_DIR TIMEOUT_SECONDS [--input DIR] -- GUEST_ARGS...
#   --input DIR   copied to x86vm-input/ beside the job (fixtures, scripts)
# Exit status: the job's, or 3 when the machine did not finish in time or
# never reported.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
image=$(cd "$1" && pwd) out=$2 limit=$3
shift 3
input=
[ "${1:-}" != "--input" ] || { input=$2; shift 2; }
[ "${1:-}" = "--" ] && shift
build=$repo/build/windows-x86

rm -rf "$out" && mkdir -p "$out/stage/build"
stage=$out/stage
# Hard links: nothing is copied twice on the host, the drive gets its own copy.
cp -al "$repo/tests" "$repo/cmake" "$repo/scripts" "$stage/" || exit 3
cp -al "$build" "$stage/build/" || exit 3
rm -rf "$stage/build/windows-x86/Testing"
[ -z "$input" ] || cp -r "$input" "$stage/x86vm-input"
echo "$repo" >"$stage/job.path"
printf 'exec bash tests/x86vm/guest.sh' >"$stage/job.sh"
printf ' %q' "$@" >>"$stage/job.sh"
echo >>"$stage/job.sh"
# Room for the Wine prefixes (the shared one, its copies without a printer
# and for the MSI case, one per DPI the cases need) and the test runs; the
# file is sparse.
size=$(( $(du -sm "$stage" | cut -f1) + 4096 ))
mke2fs -q -F -t ext4 -d "$stage" "$out/job.img" "${size}M" >/dev/null || { echo "x86vm: cannot make the job drive"; exit 3; }
rm -rf "$stage"

# Whether KVM runs this machine: some hosts offer /dev/kvm (a nested
# hypervisor) on which the guest never gets past the firmware, spinning until
# the time limit. The kernel alone is booted first and must reach its init
# within 30 s (a second or two where KVM works).
kvm_boots() {
    local log=$out/kvm-probe.log pid waited=0
    qemu-system-x86_64 -m 512 -smp 2 -cpu Nehalem -accel kvm -kernel "$image/vmlinuz" -initrd "$image/initrd.img" \
        -append "console=ttyS0 panic=-1" -display none -monitor none -serial "file:$log" -no-reboot </dev/null \
        >/dev/null 2>&1 &
    pid=$!
    while [ "$waited" -lt 60 ] && kill -0 "$pid" 2>/dev/null; do
        grep -aq "Freeing unused kernel image" "$log" 2>/dev/null && break
        sleep 0.5
        waited=$((waited + 1))
    done
    kill -9 "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    grep -aq "Freeing unused kernel image" "$log" 2>/dev/null
}

start=$(date +%s)
# Software emulation unless the host's KVM runs the machine; the root drive
# is never written (snapshot), the job drive is. A newer CPU model than
# Nehalem gets every 32-bit Wine process killed under software emulation.
accel=tcg,thread=multi
if [ -w /dev/kvm ]; then
    if kvm_boots; then
        accel=kvm
    else
        echo "x86vm: the host's KVM does not boot the machine; software emulation"
    fi
fi
timeout --kill-after=15 "$limit" qemu-system-x86_64 -m 4096 -smp 2 -cpu Nehalem -accel "$accel" \
    -kernel "$image/vmlinuz" -initrd "$image/initrd.img" \
    -append "root=/dev/vda rw console=ttyS0 init=/run-test.sh quiet" \
    -drive file="$image/rootfs.img",format=raw,if=virtio,snapshot=on \
    -drive file="$out/job.img",format=raw,if=virtio \
    -display none -monitor none -serial stdio -no-reboot </dev/null \
    | stdbuf -o0 tr -d '\r' | tee "$out/console.log"
qemu_status=${PIPESTATUS[0]}
echo "x86vm: machine ran $(( $(date +%s) - start )) s" | tee -a "$out/console.log"

status=$(sed -n 's/^x86vm: job status \([0-9]*\)$/\1/p' "$out/console.log" | tail -n 1)
# Results, and the prefix as a finished job left it, out of the job drive
# (debugfs reads it unmounted).
dump() {  # path inside the drive, host folder to put it in
    mkdir -p "$2" && debugfs -R "rdump $1 $2" "$out/job.img" >/dev/null 2>&1
}
dump /build/windows-x86/Testing "$build"
if [ -n "$status" ]; then
    for p in wineprefix wineprefix-no-printer wineprefix-dpi144 wineprefix-dpi192 wineprefix-msi; do
        rm -rf "${build:?}/$p"
        dump "/build/windows-x86/$p" "$build"
    done
fi
rm -f "$out/job.img"

if [ "$qemu_status" -eq 124 ] || [ "$qemu_status" -eq 137 ]; then
    echo "x86vm: FAILED: the machine did not finish within $limit s"
    exit 3
fi
[ -n "$status" ] || { echo "x86vm: FAILED: the machine never reported the job's end (qemu status $qemu_status)"; exit 3; }
exit "$status"
