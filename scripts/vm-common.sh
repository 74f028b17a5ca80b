# Shared by the manual checks that boot Debian's kernel under QEMU
# (usb-vm-check.sh, hotplug-vm-check.sh); sourced, in the cache folder.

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
