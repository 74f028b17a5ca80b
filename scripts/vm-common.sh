# Shared by the manual checks that boot Debian's kernel under QEMU
# (usb-vm-check.sh, hotplug-vm-check.sh); sourced, in the cache folder.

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
