#!/usr/bin/env bash
# Runs inside the emulated 32-bit test machine, from the repository's folder
# on the job drive (boot.sh), under the 32-bit Wine on one Xvfb display.
#
#   guest.sh suites [CTEST_ARGS...]   every test of the windows-x86 build tree
#                                     that runs Windows code (ctest -LE host)
#   guest.sh case FIXTURE SCRIPT      the UI driver runs SCRIPT against
#                                     Halvane32 with the stand-in serving
#                                     FIXTURE (both in x86vm-input/); prints
#                                     the transcript between marker lines
set -uo pipefail
export HALVANE_WINE=/usr/lib/wine/wine
build=$PWD/build/windows-x86
prefix=$build/wineprefix
seconds() { cut -d' ' -f1 /proc/uptime; }
# Emulation is several times slower than the host the tests' time limits and
# waits were set for: they all grow by this factor here.
factor=${X86VM_TIMEOUT_FACTOR:-6}
export HALVANE_TEST_TIME_FACTOR=$factor
# What the machine is busy with, every few minutes, for runs that take long.
( while sleep 300; do
      echo "x86vm: at $(seconds) s the busiest processes:"
      ps -eo time,etime,stat,args --sort=-time | head -n 6 | cut -c1-150
      ps -eo time,stat,args | grep -i '[.]exe' | cut -c1-150
  done ) &

# Wine wants its host name resolvable.
echo "127.0.0.1 localhost $(hostname)" >/etc/hosts

export DISPLAY=:1
Xvfb :1 -screen 0 1280x1024x24 -nolisten tcp >/tmp/xvfb.log 2>&1 &
for _ in $(seq 1 600); do [ -e /tmp/.X11-unix/X1 ] && break; sleep 0.1; done
[ -e /tmp/.X11-unix/X1 ] || { echo "x86vm: Xvfb did not start"; cat /tmp/xvfb.log; exit 1; }

echo "x86vm: $("$HALVANE_WINE" --version 2>&1), $(nproc) CPUs, at $(seconds) s"
new_prefix=0
if [ ! -f "$prefix/system.reg" ]; then
    cmake/wine-run.sh "$prefix" cmd.exe /c exit 0
    echo "x86vm: a new Wine prefix, ready at $(seconds) s"
    new_prefix=1
fi
# No menu entries and icons for the programs run: only work for the machine.
grep -q '"winemenubuilder.exe"=""' "$prefix/user.reg" ||
    cmake/wine-run.sh "$prefix" reg add 'HKCU\Software\Wine\DllOverrides' /v winemenubuilder.exe /d '' /f >/dev/null
# The case without a printer runs in a prefix that has never seen one. A
# prefix made just now has not (CUPS starts only with the printing cases),
# so a copy of it, taken once its server has written the registry, saves
# making a second prefix: minutes under emulation.
no_printer=$build/wineprefix-no-printer
if [ "$new_prefix" = 1 ] && [ ! -f "$no_printer/system.reg" ]; then
    WINEPREFIX=$prefix "$(dirname "$HALVANE_WINE")/wineserver" -w
    rm -rf "$no_printer" "$no_printer.partial" && cp -a "$prefix" "$no_printer.partial" && mv "$no_printer.partial" "$no_printer"
    echo "x86vm: the prefix without a printer copied at $(seconds) s"
fi
# The MSI case (msi_install) installs into a prefix of its own: a copy of
# the one without a printer, taken before any test runs, spares it making a
# new prefix, which takes minutes here. A prefix it finds Halvane in it
# makes again itself.
msi_prefix=$build/wineprefix-msi
if [ ! -f "$msi_prefix/system.reg" ] && [ -f "$no_printer/system.reg" ]; then
    rm -rf "$msi_prefix.partial" && cp -a "$no_printer" "$msi_prefix.partial" && mv "$msi_prefix.partial" "$msi_prefix"
    echo "x86vm: the MSI case's prefix copied at $(seconds) s"
fi

# One Wine session for the whole run: a console program that waits forever
# keeps the server, and with it the desktop process, alive. Started afresh
# for every test, the desktop came up too slowly under emulation: Wine gave
# up waiting for it, started another, and the program ended before its
# window appeared.
sleep infinity | cmake/wine-run.sh "$prefix" cmd.exe >/dev/null 2>&1 &
sleep 5
cmake/wine-run.sh "$prefix" explorer.exe /desktop >/dev/null 2>&1 &
# The desktop is ready a while after its process appears.
for _ in $(seq 1 300); do pgrep -f 'explorer.exe /desktop' >/dev/null && break; sleep 1; done
sleep 30
echo "x86vm: the Wine session is up at $(seconds) s"

case "$1" in
suites)
    shift
    # Each test's own time limit grows by the same factor.
    find "$build" -name CTestTestfile.cmake -exec \
        perl -pi -e 's/TIMEOUT "(\d+)"/"TIMEOUT \"" . $1 * '"$factor"' . "\""/ge' {} +
    echo "x86vm: suites start at $(seconds) s"
    # As on the host, a case that loses a race with Wine or Xvfb gets one more
    # attempt; the failed one stays in the output.
    ctest --test-dir "$build" -LE host --output-on-failure --repeat until-pass:2 "$@"
    status=$?
    echo "x86vm: suites end at $(seconds) s"
    # What Wine said in each failed end-to-end case, which ctest does not show.
    for name in $(sed -n 's/^[0-9]*:e2e_//p' "$build/Testing/Temporary/LastTestsFailed.log" 2>/dev/null); do
        for log in "$build"/tests/e2e/run/"$name"*/wine-errors "$build"/tests/e2e/run/"$name"*.err; do
            [ -s "$log" ] && { echo "x86vm: $log:"; grep -v ':fixme:' "$log" | tail -n 20; }
        done
    done
    exit $status
    ;;
case)
    fixture=$2 script=$3 input=$PWD/x86vm-input
    case_file=$input/x86vm.case
    # The script's commands as a case without expected lines: the case then
    # fails its comparison, but its output is the driver's transcript.
    { echo "@devices $fixture"
      grep -v '^[[:space:]]*\(#\|$\)' "$input/$script" | sed 's/^/> /'
    } >"$case_file"
    work=$build/x86vm-run
    bash tests/e2e/run_case.sh "$case_file" "$build/Halvane32" "$build/tests/e2e/tools" \
        "$input" "$work" "$prefix" >"$input/run_case.log" 2>&1
    [ -s "$work/output" ] || { echo "x86vm: the driver printed nothing"; cat "$input/run_case.log" "$work/wine-errors" 2>/dev/null; exit 1; }
    echo "x86vm: transcript begins"
    cat "$work/output"
    echo "x86vm: transcript ends"
    driver=$(sed -n 's/.*driver status \([0-9]*\))\{0,1\}$/\1/p' "$input/run_case.log")
    echo "x86vm: driver status ${driver:-0}"
    [ "${driver:-0}" = 0 ] || cat "$work/wine-errors"
    ;;
*)
    echo "guest.sh: unknown job $1"
    exit 2
    ;;
esac
