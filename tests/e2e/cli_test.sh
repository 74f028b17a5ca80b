#!/usr/bin/env bash
# The program started with options, end to end under wine64 with the
# device-service stand-in: what it writes, its exit code and messages, and
# that it never creates a window (the stand-in's thread hook logs every
# window the program's main thread creates). Where the window shows the same
# thing (the saved report, the tree), the window's run under the UI driver is
# the reference.
#
# usage: cli_test.sh TEST DIST_DIR TOOLS_DIR FIXTURES_DIR WORK_DIR PREFIX
# TEST: report, failures, options, german
set -euo pipefail
test=$1 dist=$2 tools=$3 fixtures=$4 work=$5 prefix=$6
here=$(cd "$(dirname "$0")" && pwd)
wine_run=$here/../../cmake/wine-run.sh

rm -rf "$work"
mkdir -p "$work/driver"
cp -r "$dist" "$work/app"
cp "$tools/setupapi.dll" "$work/app/"
cp "$tools/ui_driver.exe" "$tools/ui_probe.dll" "$work/driver/"
program=$(ls "$work/app"/Halvane*.exe)
name=$(basename "$program")
cd "$work"

windows_path() { echo "Z:$1" | tr / '\\'; }
fail() { echo "FAIL ($test): $*"; exit 1; }

[ -f "$prefix/system.reg" ] || "$wine_run" "$prefix" cmd.exe /c exit 0 >/dev/null 2>&1
export WINEDLLOVERRIDES="setupapi=n;mscoree,mshtml="
export HALVANE_TEST_DEVICES HALVANE_TEST_CALLS HALVANE_TEST_WINDOWS
HALVANE_TEST_DEVICES=$(windows_path "$work/devices.txt")
use_fixture() { cp "$fixtures/$1" "$work/devices.txt"; }

# run LOG COMMAND ARG...: a Windows command started from this shell as a
# script starts it; LOG.out, LOG.err, LOG.calls, LOG.windows and $status.
# The program must create no window.
run() {
    local log=$1; shift
    HALVANE_TEST_CALLS=$(windows_path "$work/$log.calls")
    HALVANE_TEST_WINDOWS=$(windows_path "$work/$log.windows")
    : >"$work/$log.calls"; : >"$work/$log.windows"
    status=0
    "$wine_run" "$prefix" "$@" >"$log.out" 2>"$log.err" || status=$?
    [ ! -s "$log.windows" ] || fail "$log: windows created: $(tr '\n' ' ' <"$log.windows")"
}
cli() { local log=$1; shift; run "$log" "$program" "$@"; }

# gui LOG [ARG...]: the UI driver runs LOG.script against the program (with
# ARGs it starts the program as a scheduled task would: no console); the
# transcript is LOG.out.
gui() {
    local log=$1; shift
    HALVANE_TEST_CALLS=$(windows_path "$work/$log.calls")
    HALVANE_TEST_WINDOWS=$(windows_path "$work/$log.windows")
    : >"$work/$log.calls"; : >"$work/$log.windows"
    { "$wine_run" "$prefix" "$work/driver/ui_driver.exe" "$(windows_path "$program")" "$log.script" "$@" 2>"$log.err"; } \
        | tr -d '\r' >"$log.out" || fail "$log: the UI driver failed: $(cat "$log.out" "$log.err")"
}

expect_status() {  # LOG CODE
    [ "$status" -eq "$2" ] || fail "$1: exit code $status, expected $2; stderr: $(cat "$1.err")"
}

expect_message() {  # LOG TEXT: TEXT in LOG's standard error
    grep -qF -- "$2" "$1.err" || fail "$1: no '$2' in stderr: $(cat "$1.err")"
}

no_temporary_files() {  # DIR
    ! ls -A "$1" | grep -q '^~halvane' || fail "temporary file left in $1: $(ls -A "$1")"
}

case $test in
report)
    # Byte for byte what File > Save writes, from the same device-service
    # calls; also under a long path with non-ASCII folders, and when started
    # as a scheduled task (no console, no standard handles).
    use_fixture both.devices
    printf 'wait\ncommand 4012\nsave gui.txt\nclose\n' >window.script
    gui window
    grep -qx 'exit: 1' window.out || fail "window run: $(cat window.out)"
    [ -s window.windows ] || fail "the window log saw no window in the window's own run: the probe is blind"
    [ -f gui.txt ] || fail "the window saved no report: $(cat window.out)"

    cli plain /report "$(windows_path "$work/cli.txt")"
    expect_status plain 0
    [ ! -s plain.err ] || fail "messages on success: $(cat plain.err)"
    cmp gui.txt cli.txt || fail "/report differs from the saved report"
    diff window.calls plain.calls || fail "the device-service calls differ from the window's"

    deep=$work/$(printf 'Берichte-ü-%.0s' 1 2 3 4 5 6 7 8 9 10)/$(printf 'Ünterordner-%.0s' 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16)
    mkdir -p "$deep"
    [ ${#deep} -gt 300 ] || fail "the long path is only ${#deep} characters"
    cli deep /report "$(windows_path "$deep/Übersicht.txt")"
    expect_status deep 0
    cmp gui.txt "$deep/Übersicht.txt" || fail "the report under the long path differs"
    no_temporary_files "$deep"

    # Relative to the current folder, option in capitals.
    cli relative /REPORT relative.txt
    expect_status relative 0
    cmp gui.txt relative.txt || fail "the report by a relative name differs"

    printf 'exit\n' >task.script
    gui task /report "$(windows_path "$work/task.txt")"
    grep -qx 'exit: 0' task.out || fail "scheduled-task start: $(cat task.out)"
    [ ! -s task.windows ] || fail "scheduled-task start created windows: $(cat task.windows)"
    cmp gui.txt task.txt || fail "the scheduled task's report differs"
    ;;

failures)
    # Every failure: exit code 1, a message naming the file, the old file
    # byte for byte, no temporary file left behind.
    use_fixture both.devices
    old="old report"
    printf '%s' "$old" >readonly.txt
    chmod 444 readonly.txt
    cli readonly /report "$(windows_path "$work/readonly.txt")"
    expect_status readonly 1
    expect_message readonly "cannot write $(windows_path "$work/readonly.txt")"
    [ "$(cat readonly.txt)" = "$old" ] || fail "the read-only report was changed"

    mkdir folder.txt
    cli folder /report "$(windows_path "$work/folder.txt")"
    expect_status folder 1
    expect_message folder "cannot write"
    [ -d folder.txt ] || fail "the folder was replaced"

    cli missing /report "$(windows_path "$work/no/such/folder/r.txt")"
    expect_status missing 1
    expect_message missing "cannot write $(windows_path "$work/no/such/folder/r.txt") (create)"

    # A full file system: a tmpfs of 16 KiB holding the old report and a
    # filler that leaves less room than the new report needs.
    mkdir full
    mount -t tmpfs -o size=16k tmpfs "$work/full" || fail "cannot mount a tmpfs (the test runs as root)"
    trap 'umount "$work/full" 2>/dev/null || true' EXIT
    printf '%s' "$old" >full/report.txt
    head -c 14000 /dev/zero >full/filler 2>/dev/null || true
    cli full /report "$(windows_path "$work/full/report.txt")"
    expect_status full 1
    expect_message full "cannot write $(windows_path "$work/full/report.txt") (write)"
    [ "$(cat full/report.txt)" = "$old" ] || fail "the old report on the full disk was changed"
    no_temporary_files full
    umount "$work/full"
    trap - EXIT

    # A bus whose list cannot be read: nothing is written, the old file stays.
    use_fixture pci-fail.devices
    printf '%s' "$old" >scanfail.txt
    cli scanfail /report "$(windows_path "$work/scanfail.txt")"
    expect_status scanfail 1
    expect_message scanfail "the PCI device list could not be read"
    [ "$(cat scanfail.txt)" = "$old" ] || fail "a failed scan replaced the old report"
    no_temporary_files "$work"
    ;;

options)
    # A bad command line: exit code 2 and the reason, nothing written; /?
    # on the console it was started from, or in a box when there is none.
    use_fixture both.devices
    while IFS='|' read -r args message; do
        # shellcheck disable=SC2086
        cli bad $args
        expect_status bad 2
        expect_message bad "$name: $message"
        expect_message bad "Try '$name /?'."
    done <<'EOF'
/bad|unknown option '/bad'
/report|/report needs a file name
/report a.txt /report b.txt|/report given twice
a.txt|unknown option 'a.txt'
EOF
    [ ! -e a.txt ] && [ ! -e b.txt ] || fail "a refused command line wrote: $(ls)"

    cli help /?
    expect_status help 0
    head -1 help.out | grep -q "^Usage: $name \[/report FILE\]" || fail "/? printed: $(cat help.out)"

    # From cmd.exe: the messages on its console, the exit code in ERRORLEVEL.
    run cmdhelp cmd.exe /c "$(windows_path "$program") /? & echo errorlevel %errorlevel%"
    grep -q "^Usage: $name" cmdhelp.out || fail "cmd: /? printed: $(cat cmdhelp.out)"
    grep -q '^errorlevel 0' cmdhelp.out || fail "cmd: /? $(cat cmdhelp.out)"
    run cmdbad cmd.exe /c "$(windows_path "$program") /bad & echo errorlevel %errorlevel%"
    grep -q "unknown option '/bad'" cmdbad.out cmdbad.err || fail "cmd: /bad printed: $(cat cmdbad.out cmdbad.err)"
    grep -q '^errorlevel 2' cmdbad.out || fail "cmd: /bad $(cat cmdbad.out)"

    # Started with no console at all: /? in a message box; a bad option says
    # nothing (no console to say it on, never a box) but its exit code.
    printf 'messagebox\nexit\n' >taskhelp.script
    gui taskhelp /?
    grep -q "^text: Usage: $name \[/report FILE\]" taskhelp.out || fail "no usage box: $(cat taskhelp.out)"
    grep -qx 'exit: 0' taskhelp.out || fail "usage box: $(cat taskhelp.out)"
    printf 'exit\n' >taskbad.script
    gui taskbad /bad
    grep -qx 'exit: 2' taskbad.out || fail "scheduled-task start of /bad: $(cat taskbad.out)"
    [ ! -s taskbad.windows ] || fail "/bad without a console created windows: $(cat taskbad.windows)"
    ;;

german)
    # A German system: the report's texts from 1031.dll, as the window's.
    export LC_ALL=de_DE.UTF-8
    rm -f "$work/app/lang/1033.dll"
    use_fixture both.devices
    printf 'wait\ncommand 4012\nsave gui.txt\nclose\n' >window.script
    gui window
    cli de /report "$(windows_path "$work/cli.txt")"
    expect_status de 0
    cmp gui.txt cli.txt || fail "the German report differs from the saved one"
    iconv -f CP1252 -t UTF-8 cli.txt | grep -q 'Halvane v24.04 - Geräte' || fail "not German: $(head -3 cli.txt)"
    ;;

*)
    fail "unknown test"
    ;;
esac
echo "ok: $test"
