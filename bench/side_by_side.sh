#!/usr/bin/env bash
# Two builds' outputs side by side, byte for byte, on every tree and fixture
# the tests hold: for a change meant to leave every output as it was (a
# refactor), the build from before it and the build after it.
#
#   1. Linux: the made-up sysfs trees the console tests make (their C++ tests
#      and shell tests, kept with HALVANE_KEEP_TREES while the tests run; the
#      in-memory trees of 10,000 devices and more are left out), each through
#      the report (English, German, CR LF), the JSON document, -l, -lv, -t,
#      --csv, --prometheus (its scan time taken out), --bus=pci -l and
#      --bus=usb -t, and every saved .json the tree holds through --diff
#      against the tree and as a JSON diff; messages and exit codes too.
#   2. Windows, under wine64: every fixture of tests/e2e/fixtures through
#      /report, /json, /csv and /prometheus with the device-service stand-in,
#      the files written, the exit codes and the stand-in's call logs.
#
# usage: side_by_side.sh BEFORE AFTER [WORK]
#   BEFORE, AFTER: source folders each with build/native (halvane-report and,
#   in AFTER, console_tests) and build/windows-x64 (the program's folder and
#   the stand-in); a build missing its Windows part skips part 2.
#   WORK: where the trees and outputs go (default a fresh /tmp folder, kept).
#   HALVANE_SIDE_BY_SIDE="linux" or "windows": only that part (both by default).
#   HALVANE_SIDE_BY_SIDE_ADDED="numaNode": a device field the after build
#   adds on purpose, taken out of its outputs before they are compared (JSON
#   member, CSV last column numa_node, -lv's "NUMA node:" line).
# Ends 0 when every output is the same, 1 listing the ones that differ.
set -uo pipefail
before=$(cd "$1" && pwd) after=$(cd "$2" && pwd)
work=${3:-$(mktemp -d /tmp/halvane-side-by-side-XXXXXX)}
mkdir -p "$work"
work=$(cd "$work" && pwd)
differences=0 compared=0
note() { echo "$*"; }
differs() { echo "DIFFERS: $*"; differences=$((differences + 1)); }

# The fields added on purpose, taken out of one output file.
added=${HALVANE_SIDE_BY_SIDE_ADDED:-}
strip_added() {  # FILE
    [ -f "$1" ] || return 0
    case " $added " in
    *" numaNode "*)
        sed -i -E 's/, "numaNode": (null|[0-9]+)//g; /^\tNUMA node: [0-9]+$/d' "$1"
        if head -c 400 "$1" | grep -q 'problem_code,numa_node'; then perl -pi -e 's/,[^,\r\n]*(\r?\n)$/$1/' "$1"; fi
        ;;
    esac
}

same() {  # NAME FILE_BEFORE FILE_AFTER (neither there: the same)
    compared=$((compared + 1))
    [ ! -e "$2" ] && [ ! -e "$3" ] && return
    [ -z "$added" ] || strip_added "$3"
    cmp -s "$2" "$3" || differs "$1: $(diff "$2" "$3" | head -6 | tr '\n' '|')"
}

parts=${HALVANE_SIDE_BY_SIDE:-linux windows}
# --- 1. Linux -----------------------------------------------------------
if [[ $parts == *linux* ]]; then
old_report=$before/build/native/console/halvane-report
new_report=$after/build/native/console/halvane-report
tests=$after/build/native/tests/console/console_tests
trees=$work/trees
if [ ! -d "$trees" ]; then
    mkdir -p "$trees"
    note "keeping the console tests' trees in $trees"
    HALVANE_KEEP_TREES=$trees "$tests" >"$work/console_tests.log" 2>&1 ||
        note "(console_tests ended with status $?; its trees are kept all the same)"
    lists=$after/build/native/tests/id-lists
    for entry in "hostile_test.sh" "csv_test.sh $lists" "node_exporter_test.sh $lists" "read_costs_test.sh $after"; do
        read -ra script <<<"$entry"
        HALVANE_KEEP_TREES=$trees bash "$after/tests/console/${script[0]}" "$new_report" "${script[@]:1}" \
            >>"$work/console_tests.log" 2>&1 || true
    done
fi

outputs=(
    "report|" "report-de|LC_ALL=de_DE.UTF-8" "report-crlf|--crlf" "json|--json" "list|-l" "list-verbose|-lv"
    "tree|-t" "tree-verbose|-tv" "csv|--csv" "metrics|--prometheus" "pci-list|--bus=pci -l" "usb-tree|--bus=usb -t"
)
run_linux() {  # PROGRAM OUT_PREFIX ENV ARGS...
    local program=$1 out=$2 env=$3; shift 3
    env $env "$program" "$@" >"$out" 2>"$out.err"
    echo "status $?" >>"$out.err"
    sed -i '/^halvane_scan_timestamp_seconds /d' "$out"
}
tree_count=0
for root in "$trees"/*/; do
    root=${root%/}
    [ -d "$root/bus" ] || [ -d "$root/sys/bus" ] || [ -d "$root/class" ] || continue
    [ -d "$root/sys" ] && root=$root/sys
    tree_count=$((tree_count + 1))
    name=$(basename "$(dirname "$root")")/$(basename "$root")
    mkdir -p "$work/out/$tree_count"
    for entry in "${outputs[@]}"; do
        label=${entry%%|*} options=${entry#*|} env=LC_ALL=C.UTF-8 arguments=()
        case $options in LC_ALL=*) env=$options ;; ?*) read -ra arguments <<<"$options" ;; esac
        for side in before after; do
            program=$old_report
            [ $side = after ] && program=$new_report
            run_linux "$program" "$work/out/$tree_count/$label.$side" "$env" --sys-root "$root" "${arguments[@]}"
        done
        same "tree $name $label" "$work/out/$tree_count/$label.before" "$work/out/$tree_count/$label.after"
        same "tree $name $label (messages)" "$work/out/$tree_count/$label.before.err" \
            "$work/out/$tree_count/$label.after.err"
    done
done
# Every saved document the trees and fixtures hold, diffed against each tree's
# own scan (the first tree) and against each other.
documents=()
while IFS= read -r -d '' document; do documents+=("$document"); done < <(
    find "$trees" "$after/tests/e2e/fixtures" -name '*.json' -size -2M -print0 2>/dev/null)
first_tree=$(find "$trees" -mindepth 1 -maxdepth 1 -type d | head -1)
index=0
for document in "${documents[@]}"; do
    index=$((index + 1))
    mkdir -p "$work/diff/$index"
    for entry in "tree|--diff $document --sys-root $first_tree" "json|--diff $document --json --sys-root $first_tree" \
        "pair|--diff $document ${documents[0]}"; do
        label=${entry%%|*}
        read -ra arguments <<<"${entry#*|}"
        run_linux "$old_report" "$work/diff/$index/$label.before" LC_ALL=C.UTF-8 "${arguments[@]}"
        run_linux "$new_report" "$work/diff/$index/$label.after" LC_ALL=C.UTF-8 "${arguments[@]}"
        same "diff $document $label" "$work/diff/$index/$label.before" "$work/diff/$index/$label.after"
        same "diff $document $label (messages)" "$work/diff/$index/$label.before.err" \
            "$work/diff/$index/$label.after.err"
    done
done
note "linux: $tree_count trees x ${#outputs[@]} outputs, ${#documents[@]} documents x 3 diffs"
fi

# --- 2. Windows under Wine ------------------------------------------------
old_dist=$before/build/windows-x64/Halvane64 new_dist=$after/build/windows-x64/Halvane64
standin=$after/build/windows-x64/tests/e2e/tools/setupapi.dll
if [[ $parts != *windows* ]]; then
    note "windows: not asked for"
elif [ -d "$old_dist" ] && [ -d "$new_dist" ] && [ -f "$standin" ]; then
    wine_run=$after/cmake/wine-run.sh
    prefix=$work/wineprefix
    windows_path() { echo "Z:$1" | tr / '\\'; }
    # The prefix is booted before the stand-in is put in the service's place.
    [ -f "$prefix/system.reg" ] || "$wine_run" "$prefix" cmd.exe /c exit 0 >/dev/null 2>&1
    export WINEDLLOVERRIDES="setupapi=n;mscoree,mshtml=" HALVANE_TEST_DEVICES HALVANE_TEST_CALLS HALVANE_TEST_WINDOWS
    for side in before after; do
        rm -rf "$work/win/$side"
        mkdir -p "$work/win/$side"
        dist=$old_dist
        [ $side = after ] && dist=$new_dist
        cp -r "$dist" "$work/win/$side/app"
        cp "$standin" "$work/win/$side/app/"
    done
    fixtures=0 written=0
    for fixture in "$after"/tests/e2e/fixtures/*.devices; do
        fixtures=$((fixtures + 1))
        base=$(basename "$fixture" .devices)
        for option in report json csv prometheus; do
            for side in before after; do
                folder=$work/win/$side
                cp "$fixture" "$folder/devices.txt"
                HALVANE_TEST_DEVICES=$(windows_path "$folder/devices.txt")
                HALVANE_TEST_CALLS=$(windows_path "$folder/$base.$option.calls")
                HALVANE_TEST_WINDOWS=$(windows_path "$folder/$base.$option.windows")
                : >"$folder/$base.$option.calls"
                rm -f "$folder/$base.$option.out"
                "$wine_run" "$prefix" "$folder/app/Halvane64.exe" "/$option" \
                    "$(windows_path "$folder/$base.$option.out")" >"$folder/$base.$option.stdout" 2>/dev/null
                echo "status $?" >>"$folder/$base.$option.stdout"
                [ -f "$folder/$base.$option.out" ] &&
                    sed -i '/^halvane_scan_timestamp_seconds /d' "$folder/$base.$option.out"
            done
            # Both programs failing alike would compare equal: the runs that
            # wrote a document are counted, so a broken set-up shows.
            [ -s "$work/win/before/$base.$option.out" ] && [ -s "$work/win/before/$base.$option.calls" ] &&
                written=$((written + 1))
            for kind in out calls stdout; do
                same "wine $base /$option ($kind)" "$work/win/before/$base.$option.$kind" \
                    "$work/win/after/$base.$option.$kind"
            done
        done
    done
    note "windows: $fixtures fixtures x 4 documents, with the device-service calls ($written runs wrote a document)"
else
    note "windows: skipped (no windows-x64 build of the program and the stand-in in both)"
fi

note "$compared outputs compared, $differences differ (work folder: $work)"
[ "$differences" -eq 0 ]
