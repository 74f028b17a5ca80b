# Shared by the benchmarks of the Windows program under Wine (sourced, not
# run): the build's folders, a run folder with the program beside the
# device-service stand-in and the UI driver, the driver's run, one Wine
# server kept up for all runs, and the percentiles of a list of times.
#
# The caller sets here (the checkout) and build (the windows-x64 build
# folder) before sourcing.
dist=$build/Halvane64 tools=$build/tests/e2e/tools prefix=$build/wineprefix
work=$(mktemp -d)
windows_path() { echo "Z:$1" | tr / '\\'; }

# start_server [-d]: one Wine server for every run, persistent, so that no
# run pays for the server's and the prefix's services' start (or meets them
# still starting); ended with the script. With -d it traces every request
# to $work/server.log. It must be the prefix's only server (one already up
# would take the runs and this one would end at once): the script stops
# when there is another.
server=
start_server() {
    # A new prefix is made first; the server that made it ends on its own.
    if [ ! -f "$prefix/system.reg" ]; then
        "$here/cmake/wine-run.sh" "$prefix" cmd.exe /c exit 0 >/dev/null 2>&1
        WINEPREFIX=$prefix /usr/lib/wine/wineserver -w
    fi
    WINEPREFIX=$prefix /usr/lib/wine/wineserver -f -p "$@" 2>>"$work/server.log" &
    server=$!
    # Its socket (under /tmp/.wine-UID, or a folder of its own that Debian's
    # Wine names in the prefix), before any program could start a server.
    local id
    id=server-$(printf '%x-%x' $(stat -c '%d %i' "$prefix"))
    for _ in $(seq 50); do compgen -G "/tmp/*wine*/$id/socket" >/dev/null && break; sleep 0.1; done
    sleep 0.2
    kill -0 "$server" 2>/dev/null ||
        { echo "another Wine server runs for $prefix: end it first (WINEPREFIX=$prefix wineserver -k)" >&2; exit 1; }
    # The prefix's services start with its first program.
    "$here/cmake/wine-run.sh" "$prefix" cmd.exe /c exit 0 >/dev/null 2>&1
}
# Wine's own way to end a prefix's server and programs; killing the server
# alone leaves the services hanging.
finish() {
    [ -z "$server" ] || WINEPREFIX=$prefix /usr/lib/wine/wineserver -k 2>/dev/null || true
    [ -n "${KEEP:-}" ] || rm -rf "$work"
}
trap finish EXIT

# prepare RUN FIXTURE: RUN/app holds the program beside the stand-in serving
# FIXTURE (as RUN/devices.txt), RUN/driver the UI driver and its probe.
prepare() {
    local run=$1
    rm -rf "$run"
    mkdir -p "$run/driver"
    cp -r "$dist" "$run/app"
    cp "$tools/setupapi.dll" "$run/app/"
    cp "$tools/ui_driver.exe" "$tools/ui_probe.dll" "$run/driver/"
    cp "$2" "$run/devices.txt"
}

# drive RUN PROGRAM: the driver serves RUN/script to PROGRAM (a path in RUN);
# its transcript in RUN/output, Wine's messages in RUN/errors.
drive() {
    local run=$1
    (
        cd "$run"
        HALVANE_TEST_DEVICES=$(windows_path "$run/devices.txt") \
        WINEDLLOVERRIDES="setupapi=n;mscoree,mshtml=" \
            "$here/cmake/wine-run.sh" "$prefix" "$run/driver/ui_driver.exe" \
            "$(windows_path "$run/$2")" script >"$run/output" 2>"$run/errors" || true
    )
}

# stopwatches RUN: the times the driver's stopwatch printed, one a line.
stopwatches() { tr -d '\r' <"$1/output" | sed -n 's/^stopwatch: //p'; }

# percentiles FILE: "M A B", the median and the 10th and 90th percentiles
# (nearest rank) of the times in FILE, one a line; fails when it has none.
percentiles() {
    sort -n "$1" | awk '{ t[NR] = $1 } END {
        if (NR == 0) exit 1
        for (p = 50; p > 0; p -= 40) { r = int((p * NR + 99) / 100); printf "%s ", t[r] }
        r = int((90 * NR + 99) / 100); print t[r] }'
}
