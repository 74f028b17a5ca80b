# shellcheck shell=bash
# Sourced after test_kit.sh: the hostile devices under $root (escape
# sequences, an OSC title, CR and LF, DEL, a lone 0x9B, C1 controls, U+202E
# and bytes that are no UTF-8, or a backslash that shows one, in folder names, uevent, driver links, USB
# strings, interface names and the speed file).
esc=$'\e' bel=$'\a' cr=$'\r' nl=$'\n' del=$'\x7f' csi=$'\x9b' c1=$'\xc2\x9b' rlo=$'\xe2\x80\xae'

title="0000:00:02.0${esc}]0;owned${bel}"
device "pci/devices/$title" vendor=0x8086 device=0x1237 class=0x060000
bind "pci/devices/$title" "drv${esc}[2J${cr}${nl}0000:00:99.0 Forged line"
device "pci/devices/0000:00:03.0" uevent="DRIVER=ev${esc}[31mil${del}${nl}PCI_ID=8086:100E${nl}PCI_CLASS=20000${nl}PCI_SUBSYS_ID=8086:001E"
# Two folders whose names differ only in bytes that are no UTF-8.
device "pci/devices/0000:00:04."$'\xff' vendor=0x8086 device=0x100e class=0x020000
device "pci/devices/0000:00:04."$'\xfe' vendor=0x8086 device=0x100e class=0x020000
# A byte that is no UTF-8 and the four characters that show it.
device "pci/devices/0000:00:05.0"$'\xff' vendor=0x8086 device=0x100e class=0x020000
device 'pci/devices/0000:00:05.0\xff' vendor=0x8086 device=0x100e class=0x020000
device usb/devices/usb1 idVendor=1d6b idProduct=0002 bDeviceClass=09 speed=480
device usb/devices/1-1 idVendor=046d idProduct=c52b bDeviceClass=00 "speed=12${esc}[2J" \
    "manufacturer=Evil${c1}2J${csi}1m${del}Corp" "product=${rlo}gpj.exe${nl}1-9 Forged" \
    "serial=SN${esc}]0;owned${bel}${c1}${rlo}"$'\xff'
bind usb/devices/1-1 usb
device "usb/devices/1-1:1.0${esc}]0;x${bel}" bInterfaceClass=03 bInterfaceSubClass=01 bInterfaceProtocol=02
bind "usb/devices/1-1:1.0${esc}]0;x${bel}" "hid${esc}[1m"
