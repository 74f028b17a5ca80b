# Shared by the manual checks that boot Debian's kernel under QEMU
# (usb-vm-check.sh, hotplug-vm-check.sh, pcie-vm-check.sh); sourced, in the
# cache folder.

# Sets report (the program to check: $1 or the native build's),
# enters the cache folder (HALVANE_VM_CACHE) and fetches the kernel there;
# modules is the kernel's module folder.
vm_enter_cache() {
    report=$(realpath "${1:-build/native/console/halvane-report}")
    local cache=${HALVANE_VM_CACHE:-/tmp/halvane-usb-vm}
    mkdir -p "$cache" && cd "$cache"
    vm_fetch_kernel
    modules=$(echo kernel/lib/modules/*/kernel)
}

# Debian's current kernel and busybox-static, unpacked into kernel/ and
# busybox/ on first use.
vm_fetch_kernel() {
    if [ ! -d kernel ]; then
        local image
        image=$(apt-cache depends linux-image-amd64 | awk '/Depends: linux-image-[0-9]/ {print $2; exit}')
        apt-get download "$image" busybox-static >/dev/null 2>&1
        dpkg-deb -x linux-image-*.deb kernel
        dpkg-deb -x busybox-static*.deb busybox
    fi
}

# Copies a program and the libraries it loads into the guest's root ($1).
vm_add_program() {
    local root=$1 program=$2 name=$3 library
    cp "$program" "$root/bin/$name"
    for library in $(ldd "$program" | grep -oE '/[^ ]+'); do
        mkdir -p "$root$(dirname "$library")" && cp -L "$library" "$root$library"
    done
}

# A guest root ($1) with busybox and these applets, and its init from
# standard input: it mounts proc, sysfs and devtmpfs, then runs the rest.
vm_make_root() {
    local root=$1 applet
    shift
    rm -rf "$root" && mkdir -p "$root"/{bin,proc,sys,dev,mods}
    cp busybox/bin/busybox "$root/bin/"
    for applet in sh mount poweroff "$@"; do ln -s busybox "$root/bin/$applet"; done
    { echo '#!/bin/sh'; echo 'mount -t proc proc /proc; mount -t sysfs sysfs /sys; mount -t devtmpfs dev /dev'; cat; } \
        >"$root/init"
    chmod +x "$root/init"
}

# Boots the kernel with the guest root ($1) as its initrd and the further
# QEMU options given (q35, 512 MB, serial console, at most 15 minutes), and
# keeps in output.txt what the guest wrote from its "=== ours" line to its
# "=== end" line (the whole console in vm.log).
vm_boot() {
    local root=$1
    shift
    (cd "$root" && find . | "$OLDPWD/busybox/bin/busybox" cpio -o -H newc 2>/dev/null | gzip -1 >"$OLDPWD/initrd.gz")
    timeout 900 qemu-system-x86_64 -M q35 -m 512 -kernel kernel/boot/vmlinuz-* -initrd initrd.gz \
        -append "console=ttyS0 quiet panic=-1" -nographic -no-reboot "$@" >vm.log 2>&1
    # The console's reset sequences and the firmware's last words may stand
    # before the first line. No such line leaves output.txt empty.
    tr -d '\r' <vm.log | sed -e 's/\x1b\[[0-9;?]*[A-Za-z]//g' -e 's/\x1bc//g' -e 's/^.*=== ours/=== ours/' |
        sed -n '/^=== ours/,/^=== end/p' | grep -v '^\[ ' >output.txt || true
}
