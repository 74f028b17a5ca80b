#!/usr/bin/env bash
# Runs one end-to-end case under wine64: copies the distributable folder into
# the case's own run folder, adds the device-service stand-in beside the
# program (only there), starts the UI driver with the case's commands and
# compares what it prints with the case's expected lines.
#
# usage: run_case.sh CASE DIST_DIR TOOLS_DIR FIXTURES_DIR WORK_DIR PREFIX
#
# A case file holds directives, commands and expected output, in order:
#   # comment
#   @devices FILE        the fixture served at start (default: nothing.devices)
#   @env NAME=VALUE      environment of the run (for example LC_ALL)
#   @dpi N               the display at N dpi (LogPixels), in a prefix of its own
#                        beside PREFIX (PREFIX-dpiN, made on first use)
#   @args WORD...        the program's command line (words split at spaces),
#                        started as the shell starts a program for a dropped
#                        file: no console, no standard handles
#   @locale NAME         LC_ALL=NAME (LANGUAGE_TERRITORY.UTF-8) for the run; when
#                        the system lacks it, it is compiled into the build
#                        tree (localedef) and found there through LOCPATH, so
#                        Wine names files in UTF-8 as on such a system
#   @folder PATH         moves the program's folder (app) to PATH in the run
#                        folder, any characters (before the directives below)
#   @remove PATH         deletes PATH (relative to the program's folder)
#   @copy FILE PATH      copies a tools file over PATH in the program's folder
#   @link TARGET NAME    a symbolic link NAME in the run folder to TARGET (for
#                        places Wine's file dialog does not browse, like /dev)
#   @tmpfs NAME SIZE [OPTION,...]
#                        a tmpfs of SIZE (as mount takes it: 8k) mounted at NAME
#                        in the run folder for the run and removed after it,
#                        with mount's further options (ro: read-only); needs
#                        root: without, the case is skipped (code 77)
#   @write PATH TEXT     a file PATH (relative to the run folder) holding TEXT
#                        and CR LF
#   @fill PATH           a file PATH that takes every byte left on its file system
#   @holds FILE BYTES    after the run, FILE in the run folder holds BYTES
#                        (printf %b escapes such as \xfc), byte for byte
#   @lacks FILE BYTES    ... and nowhere holds these
#   > COMMAND            a UI driver command
#   anything else        an expected output line; {pci:8086}, {usb:046d:c52b},
#                        {pci:vendors} and the like stand for what the ID
#                        lists hold (tests/common/id_lists.sh), {bits} for 64
#                        or 32 as the program under test
# The driver's transcript (each command echoed, then what it printed) must
# equal the case's commands and expected lines, in order.
set -euo pipefail
case_file=$1 dist=$2 tools=$3 fixtures=$4 work=$5 prefix=$6
here=$(cd "$(dirname "$0")" && pwd)

# A file system left mounted by an interrupted run goes before its folder.
unmount_all() {
    awk -v root="$work/" 'index($2, root) == 1 { print $2 }' /proc/mounts | sort -r |
        while read -r mounted; do umount "$mounted" 2>/dev/null || umount -l "$mounted"; done
}
unmount_all
trap unmount_all EXIT
rm -rf "$work"
mkdir -p "$work/driver"
cp -r "$dist" "$work/app"
cp "$tools/setupapi.dll" "$work/app/"
cp "$tools/ui_driver.exe" "$tools/ui_probe.dll" "$work/driver/"
cp "$fixtures"/*.devices "$work/"
appdir=$work/app

windows_path() { echo "Z:$1" | tr / '\\'; }
devices=nothing.devices
dpi=
program_args=()
: >"$work/script" 
: >"$work/expected"
: >"$work/byte-checks"
while IFS= read -r line || [ -n "$line" ]; do
    case "$line" in
        '#'*|'') ;;
        '@devices '*) devices=${line#@devices } ;;
        '@env '*) export "${line#@env }" ;;
        '@dpi '*) dpi=${line#@dpi } ;;
        '@args '*) read -r -a program_args <<<"${line#@args }" ;;
        '@locale '*)
            export LC_ALL=${line#@locale }
            if ! locale -a | grep -qix "$(echo "$LC_ALL" | sed 's/UTF-8$/utf8/')"; then
                export LOCPATH=$(dirname "$work")/locales
                mkdir -p "$LOCPATH"
                ( flock 9; [ -d "$LOCPATH/$LC_ALL" ] || localedef -i "${LC_ALL%%.*}" -f UTF-8 "$LOCPATH/$LC_ALL" ) 9>"$LOCPATH.lock"
            fi ;;
        '@folder '*)
            mkdir -p "$(dirname "$work/${line#@folder }")"
            mv "$appdir" "$work/${line#@folder }"; appdir=$work/${line#@folder } ;;
        '@remove '*) rm -f "$appdir/${line#@remove }" ;;
        '@copy '*) set -- ${line#@copy }; cp "$tools/$1" "$appdir/$2" ;;
        '@link '*) set -- ${line#@link }; ln -s "$1" "$work/$2" ;;
        '@tmpfs '*)
            set -- ${line#@tmpfs }
            mkdir -p "$work/$1"
            mount -t tmpfs -o "size=$2${3:+,$3}" halvane-e2e "$work/$1" 2>"$work/mount-error" || {
                [ "$(id -u)" -ne 0 ] && { echo "SKIP: mounting a tmpfs needs root"; exit 77; }
                echo "cannot mount a tmpfs at $work/$1: $(cat "$work/mount-error")"; exit 1
            } ;;
        '@write '*) set -- ${line#@write }; path=$1; shift; printf '%s\r\n' "$*" >"$work/$path" ;;
        '@fill '*) dd if=/dev/zero of="$work/${line#@fill }" bs=4k status=none 2>/dev/null || true ;;
        '@holds '*|'@lacks '*) echo "$line" >>"$work/byte-checks" ;;
        '> '*) echo "${line#> }" >>"$work/script"; echo "$line" >>"$work/expected" ;;
        *) echo "$line" >>"$work/expected" ;;
    esac
done <"$case_file"
cp "$work/$devices" "$work/devices.txt"
# Names and counts from the ID lists are written in the case as {pci:8086}
# and the like; what the lists hold now fills them in.
# {bits} is 64 or 32, as the program file under test is named.
lists=${HALVANE_TEST_ID_LISTS:-$tools/../../id-lists}
program=$(ls "$appdir"/Halvane*.exe)
bits=$(basename "$program" .exe)
"$here/../common/id_lists.sh" "$lists" <"$work/expected" | sed "s/{bits}/${bits#Halvane}/g" >"$work/expected.filled"
mv "$work/expected.filled" "$work/expected"

# Boot the prefix (once per build tree) with Wine's own device service.
[ -f "$prefix/system.reg" ] || "$here/../../cmake/wine-run.sh" "$prefix" cmd.exe /c exit 0 >/dev/null 2>&1
# Wine takes the DPI from the prefix's registry when a process starts, so a
# DPI other than 96 needs a prefix of its own that no other case shares.
if [ -n "$dpi" ]; then
    prefix=$prefix-dpi$dpi
    (
        flock 9
        if [ ! -f "$prefix/halvane-dpi" ]; then
            "$here/../../cmake/wine-run.sh" "$prefix" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD \
                /d "$dpi" /f >/dev/null 2>&1
            WINEPREFIX=$prefix "$(dirname "${HALVANE_WINE:-/usr/lib/wine/wine64}")/wineserver" -w
            echo "$dpi" >"$prefix/halvane-dpi"
        fi
    ) 9>"$prefix.dpi-lock"
fi
export HALVANE_TEST_DEVICES HALVANE_TEST_TRACE WINEDLLOVERRIDES="setupapi=n;mscoree,mshtml="
HALVANE_TEST_DEVICES=$(windows_path "$work/devices.txt")
HALVANE_TEST_TRACE=$(windows_path "$work/trace.txt")
cd "$work"
status=0
# The path through a file in UTF-8: any folder name, whatever the run's locale.
windows_path "$program" >"$work/program.txt"
"$here/../../cmake/wine-run.sh" "$prefix" "$work/driver/ui_driver.exe" "@$(windows_path "$work/program.txt")" script \
    ${program_args[@]+"${program_args[@]}"} >"$work/raw-output" 2>"$work/wine-errors" || status=$?
# The program's texts are in the system's 8-bit code page.
tr -d '\r' <"$work/raw-output" | iconv -f CP1252 -t UTF-8 >"$work/output"
if ! diff -u "$work/expected" "$work/output"; then
    echo "case $(basename "$case_file"): output differs (driver status $status)"
    exit 1
fi
[ "$status" -eq 0 ] || { echo "driver status $status"; cat "$work/wine-errors"; exit 1; }
# Byte checks of the files the run left (LC_ALL=C: bytes, not characters).
while IFS= read -r line; do
    check=${line%% *} rest=${line#* }
    file=${rest%% *} bytes=$(printf '%b' "${rest#* }")
    [ -f "$work/$file" ] || { echo "case $(basename "$case_file"): no file $file to check"; exit 1; }
    if LC_ALL=C grep -q -F -- "$bytes" "$work/$file"; then found=1; else found=0; fi
    if [ "$check" = @holds ] && [ $found = 0 ]; then
        echo "case $(basename "$case_file"): $file lacks the bytes of '${rest#* }'"; od -c "$work/$file" | head -40; exit 1
    fi
    if [ "$check" = @lacks ] && [ $found = 1 ]; then
        echo "case $(basename "$case_file"): $file holds the bytes of '${rest#* }'"; exit 1
    fi
done <"$work/byte-checks"
