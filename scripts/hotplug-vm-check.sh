#!/usr/bin/env bash
# A manual check of halvane-report --watch against a real kernel: boots
# Debian's kernel under QEMU (q35, an xHCI controller, a PCIe root port),
# runs two watches there (the listing, stopped with SIGTERM, and the metrics
# file, stopped with SIGINT) and hot-plugs through QEMU's monitor a USB
# keyboard, a USB stick and a PCI network card, adding and removing each.
# Passes when every device gives its "+" and "-" line and the metrics file
# follows, each within 2 s of the kernel's event (timed in the guest by a
# listener of its own on the kernel's socket), and both watches end with status 0 leaving
# the metrics file whole and no temporary file. Every wait is bounded.
# usage: scripts/hotplug-vm-check.sh [HALVANE_REPORT]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/vm-common.sh
vm_enter_cache "${1:-}"
rm -rf hotplug && mkdir -p hotplug/root/{bin,proc,sys,dev,mods,tmp} && cd hotplug
cp ../busybox/bin/busybox root/bin/
for applet in sh mount insmod sleep usleep cat echo ls grep tr tail kill mkfifo pidof poweroff; do
    ln -s busybox "root/bin/$applet"
done
for module in usb/common/usb-common usb/core/usbcore usb/host/xhci-hcd usb/host/xhci-pci hid/hid hid/hid-generic \
              hid/usbhid/usbhid scsi/scsi_common scsi/scsi_mod usb/storage/usb-storage net/ethernet/intel/e1000e/e1000e; do
    cp "../$modules/drivers/$module.ko" root/mods/
done
vm_add_program root "$report" halvane-report
# The metrics watch runs in the foreground under its own name: a shell
# starts background jobs with SIGINT ignored, and the check is that SIGINT
# ends the watch.
ln -s halvane-report root/bin/halvane-metrics
# The kernel's events with the time each arrived, as the watch gets them (a
# shell started per event would lag behind a burst by a second and more).
cat >event-times.c <<'C'
#include <linux/netlink.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
int main(void)
{
    int fd = socket(AF_NETLINK, SOCK_DGRAM, NETLINK_KOBJECT_UEVENT);
    struct sockaddr_nl address = {.nl_family = AF_NETLINK, .nl_groups = 1};
    if (fd < 0 || bind(fd, (struct sockaddr*)&address, sizeof address) != 0) return 1;
    static char message[8193];
    for (;;) {
        ssize_t length = recv(fd, message, sizeof message - 1, 0);
        if (length <= 0) continue;
        struct timespec now;
        clock_gettime(CLOCK_BOOTTIME, &now);
        message[length] = 0;
        const char *action = "-", *subsystem = "-", *type = "-", *path = "-";
        for (char* field = message; field < message + length; field += strlen(field) + 1) {
            if (!strncmp(field, "ACTION=", 7)) action = field + 7;
            else if (!strncmp(field, "SUBSYSTEM=", 10)) subsystem = field + 10;
            else if (!strncmp(field, "DEVTYPE=", 8)) type = field + 8;
            else if (!strncmp(field, "DEVPATH=", 8)) path = field + 8;
        }
        printf("EV %ld.%02ld %s %s %s %s\n", (long)now.tv_sec, now.tv_nsec / 10000000, action, subsystem, type, path);
        fflush(stdout);
    }
}
C
gcc -static -O1 -o root/bin/event-times event-times.c
cat >root/init <<'INIT'
#!/bin/sh
mount -t proc proc /proc; mount -t sysfs sysfs /sys; mount -t devtmpfs dev /dev
for m in usb-common usbcore xhci-hcd xhci-pci hid hid-generic usbhid scsi_common scsi_mod usb-storage e1000e; do
    insmod /mods/$m.ko
done
sleep 2
/bin/event-times &
mkdir -p /tmp/m && mkfifo /tmp/lines
(/bin/halvane-report --watch; echo "EXIT list $?") >/tmp/lines 2>&1 &
(while read -r line; do read up rest </proc/uptime; echo "W $up $line"; done </tmp/lines) &
(last=; while :; do
    now=$(ls -i /tmp/m/halvane.prom 2>/dev/null)
    if [ "$now" != "$last" ]; then
        last=$now; read up rest </proc/uptime
        echo "M $up $(grep -o 'address="[^"]*"' /tmp/m/halvane.prom | tr '\n' ' ')"
    fi
    usleep 100000
done) &
(sleep 3; echo "=== ready"; read command </dev/console; echo "=== stopping"; kill -INT $(pidof halvane-metrics)) &
/bin/halvane-metrics --watch --prometheus -o /tmp/m/halvane.prom
echo "EXIT metrics $?"
kill -TERM $(pidof halvane-report)
sleep 1
echo "LAST $(tail -n 1 /tmp/m/halvane.prom)"
echo "FILES $(ls -A /tmp/m | tr '\n' ' ')"
echo "=== end"
poweroff -f
INIT
chmod +x root/init
(cd root && find . | ../../busybox/bin/busybox cpio -o -H newc 2>/dev/null | gzip -1 >../initrd.gz)
dd if=/dev/zero of=stick.img bs=1M count=8 2>/dev/null
kernel=$(echo ../kernel/boot/vmlinuz-*)
python3 - "$kernel" <<'PY'
import os, re, socket, subprocess, sys, threading, time

kernel = sys.argv[1]
qemu = subprocess.Popen([
    "qemu-system-x86_64", "-M", "q35", "-m", "512", "-kernel", kernel, "-initrd", "initrd.gz",
    "-append", "console=ttyS0 quiet loglevel=3 panic=-1", "-display", "none", "-no-reboot",
    "-chardev", "socket,id=serial,path=serial.sock,server=on,wait=on", "-serial", "chardev:serial",
    "-monitor", "unix:monitor.sock,server=on,wait=off",
    "-device", "qemu-xhci,id=xhci", "-device", "pcie-root-port,id=rp1,chassis=1,slot=1"],
    stdout=open("qemu.log", "w"), stderr=subprocess.STDOUT)
started = time.time()
LIMIT = float(os.environ.get("HALVANE_HOTPLUG_TIMEOUT", "900"))

def connect(path):
    for _ in range(300):
        try:
            s = socket.socket(socket.AF_UNIX)
            s.connect(path)
            return s
        except OSError:
            time.sleep(0.1)
    sys.exit("no %s from QEMU" % path)

serial = connect("serial.sock")
monitor = connect("monitor.sock")
lines, lock = [], threading.Lock()
log = open("vm.log", "w")

def read_serial():
    rest = b""
    while True:
        try:
            chunk = serial.recv(4096)
        except OSError:
            return
        if not chunk:
            return
        rest += chunk
        while b"\n" in rest:
            line, rest = rest.split(b"\n", 1)
            text = line.decode("utf-8", "replace").rstrip("\r")
            log.write(text + "\n"); log.flush()
            with lock:
                lines.append(text)

threading.Thread(target=read_serial, daemon=True).start()

def fail(message):
    print("FAIL:", message)
    qemu.kill()
    print("(guest output in %s/vm.log)" % os.getcwd())
    sys.exit(1)

def wait_for(test, what, seconds):
    deadline = time.time() + seconds
    while time.time() < deadline and time.time() - started < LIMIT:
        with lock:
            for index, line in enumerate(lines):
                found = test(line)
                if found:
                    return found
        if qemu.poll() is not None:
            fail("QEMU ended while waiting for " + what)
        time.sleep(0.2)
    fail("no %s within %d s" % (what, seconds))

def hmp(command):
    monitor.settimeout(60)
    data = b""
    monitor.sendall(command.encode() + b"\n")
    while not data.rstrip().endswith(b"(qemu)"):
        data += monitor.recv(4096)
    # The monitor echoes the command with terminal edits; its reply follows.
    text = re.sub(r"\x1b\[[0-9;]*[A-Za-z]", "", data.decode("utf-8", "replace"))
    reply = " ".join(l.strip() for l in text.replace("(qemu)", "").splitlines()[1:] if l.strip())
    if reply:
        print("  monitor:", reply)

monitor.settimeout(30)
banner = b""
while not banner.rstrip().endswith(b"(qemu)"):
    banner += monitor.recv(4096)

wait_for(lambda l: l == "=== ready", "the guest's watches", 600)
print("guest ready after %.0f s" % (time.time() - started))

def first(pattern, after=0.0):
    """The first guest line matching pattern with its guest time >= after."""
    def test(line):
        m = re.match(pattern, line)
        if m and float(line.split()[1]) >= after:
            return m
        return None
    return test

delays = []
def step(name, command, ids, sign, seconds):
    print(name + ": " + command)
    before = time.time()
    for part in command.split(" ; "):
        hmp(part)
    if sign == "+":
        line = wait_for(first(r"W (\S+) \+ \S+ (\S+) .*\[%s\]" % ids), name + ' "+" line', seconds)
        address = line.group(2)
        event = wait_for(first(r"EV (\S+) add (pci|usb) (usb_device|-) \S*/%s$" % re.escape(address)),
                         name + " add event", 30)
    else:
        line = wait_for(first(r"W (\S+) - \S+ (\S+) .*\[%s\]" % ids), name + ' "-" line', seconds)
        address = line.group(2)
        event = wait_for(first(r"EV (\S+) remove (pci|usb) (usb_device|-) \S*/%s$" % re.escape(address)),
                         name + " remove event", 30)
    at = float(event.group(1))
    listed = float(line.group(1))
    wanted = 'address="%s"' % address
    def metrics_test(l):
        m = re.match(r"M (\S+) (.*)", l)
        if m and float(m.group(1)) >= at and ((wanted in m.group(2)) == (sign == "+")):
            return m
        return None
    metrics = wait_for(metrics_test, name + " metrics file", 30)
    rewritten = float(metrics.group(1))
    print("  %s %s at %.2f: line after %.2f s, metrics after %.2f s (%.0f s on the host)" %
          (sign, address, at, listed - at, rewritten - at, time.time() - before))
    delays.append((name, sign, listed - at, rewritten - at))

step("keyboard", "device_add usb-kbd,id=kbd,bus=xhci.0,port=1", "0627:0001", "+", 120)
step("keyboard", "device_del kbd", "0627:0001", "-", 120)
step("stick", "drive_add 0 if=none,id=stickdisk,file=stick.img,format=raw ; "
     "device_add usb-storage,id=stick,drive=stickdisk,bus=xhci.0,port=2", "46f4:0001", "+", 120)
step("stick", "device_del stick", "46f4:0001", "-", 120)
step("network card", "device_add e1000e,id=nic,bus=rp1", "8086:10d3", "+", 180)
step("network card", "device_del nic", "8086:10d3", "-", 180)

serial.sendall(b"stop\n")
wait_for(lambda l: l == "=== end", "the guest's end", 120)
qemu.wait(timeout=60)
with lock:
    text = "\n".join(lines)
problems = []
for name, sign, listed, rewritten in delays:
    if listed > 2.0 or rewritten > 2.0 or min(listed, rewritten) < -0.1:
        problems.append("%s %s took %.2f s (line) and %.2f s (metrics)" % (name, sign, listed, rewritten))
if not re.search(r"^W \S+ EXIT list 0$", text, re.M):
    problems.append("the listing watch did not end with status 0 on SIGTERM")
if "EXIT metrics 0" not in text:
    problems.append("the metrics watch did not end with status 0 on SIGINT")
if not re.search(r'^LAST halvane_fingerprint\{kind="machine"\} \d+$', text, re.M):
    problems.append("the metrics file is not whole")
if not re.search(r"^FILES halvane.prom $", text, re.M):
    problems.append("other files beside the metrics file: " + (re.findall(r"^FILES.*", text, re.M) or ["?"])[0])
if re.search(r"^W \S+ halvane-report:", text, re.M):
    problems.append("the listing watch said something on standard error")
print("the whole run: %.0f s" % (time.time() - started))
if problems:
    fail("; ".join(problems))
print("hot-plug: keyboard, stick and network card added and removed, lines and metrics within 2 s; "
      "SIGINT ended the metrics watch with status 0 and the file whole")
PY
