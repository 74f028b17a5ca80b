#!/usr/bin/env bash
# Are the release packages reproducible? Builds them twice and compares every
# file byte for byte, showing diffoscope's view of any that differ.
#   check-reproducible.sh [PRESET...]
#       The whole check: two clones of the last commit in folders of
#       different depth, each built and packaged (scripts/package.sh) from
#       scratch, one after the other, with a different umask, time zone and
#       locale; SOURCE_DATE_EPOCH left to its default, the commit's time.
#       Given presets, only their packages (default: the four package.sh makes). Changes not
#       committed are not in it. Two builds of every preset: over an hour on
#       two cores.
#   check-reproducible.sh --quick [RELEASE_DIR]
#       The test command's small form, in this checkout as it is built: the
#       packaging step run twice in the same two settings (the first run's
#       folder may be given, made by package.sh as the test command makes
#       it), and one program and one library (tests/packages/reproducible_link)
#       built and linked twice with the project's settings, for Windows and
#       for Linux, in folders of different depth, seconds apart. It catches
#       a time the packaging or a link records and a build path left in.
# Ends with status 0 when everything is identical, 1 when a file differs or
# a build failed. HALVANE_REPRO_KEEP=1 keeps the work folder.
set -uo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/halvane-repro.XXXXXX")
[ "${HALVANE_REPRO_KEEP:-}" = 1 ] && echo "work folder: $work" || trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The two settings the builds run in: each a umask, a time zone and a
# locale (German, made here from Debian's locale sources when the machine
# has none).
mkdir -p "$work/locales"
if localedef -i de_DE -f UTF-8 "$work/locales/de_DE.UTF-8" 2>/dev/null; then german=de_DE.UTF-8; else german=C.UTF-8; fi
first_setting() ( umask 022; export TZ=UTC LC_ALL=C.UTF-8 LANG=C.UTF-8; "$@" )
second_setting() ( umask 077; export LOCPATH=$work/locales TZ=Pacific/Chatham LC_ALL=$german LANG=$german; "$@" )

# Every file of two folders: the same names, the same bytes.
compare() {  # label, folder A, folder B
    local label=$1 a=$2 b=$3 names_a names_b name same=0
    names_a=$(cd "$a" && find . -type f | LC_ALL=C sort)
    names_b=$(cd "$b" && find . -type f | LC_ALL=C sort)
    if [ "$names_a" != "$names_b" ]; then
        fail "$label: the two builds made different files:"$'\n'"$(diff <(echo "$names_a") <(echo "$names_b"))"
    fi
    while IFS= read -r name; do
        [ -f "$b/$name" ] || continue
        if cmp -s "$a/$name" "$b/$name"; then
            same=$((same + 1))
        else
            fail "$label: ${name#./} differs"
            if command -v diffoscope >/dev/null; then
                timeout 600 diffoscope --no-progress --max-report-size 200000 --text - "$a/$name" "$b/$name" | head -200
            else
                echo "(diffoscope is not installed: scripts/setup.sh installs it)"
            fi
        fi
    done <<<"$names_a"
    echo "$label: $same files identical"
}

# The program and library of tests/packages/reproducible_link, built twice.
check_link() {  # label, cmake arguments...
    local label=$1 depth
    shift
    for depth in a b/c/d/e; do
        mkdir -p "$work/link-$label/$depth"
        cp -r "$source_dir/tests/packages/reproducible_link" "$work/link-$label/$depth/source"
        mkdir -p "$work/link-$label/$depth/out"
    done
    build_link() {  # folder, cmake arguments...
        local folder=$1
        shift
        (cd "$folder" && cmake -S source -B build -DCMAKE_BUILD_TYPE=Release \
            -DHALVANE_PROJECT_CMAKE_DIR="$source_dir/cmake" "$@" >configure.log 2>&1 &&
            cmake --build build -j 2 >build.log 2>&1 &&
            find build -maxdepth 1 -type f \( -name '*.exe' -o -name '*.dll' -o -name 'probe_program' -o -name '*.so' \) \
                -exec cp {} out/ \;)
    }
    local folder
    for folder in a b/c/d/e; do
        [ "$folder" = a ] || sleep 1.5  # a link's time in seconds would differ
        if [ "$folder" = a ]; then first_setting build_link "$work/link-$label/$folder" "$@"
        else second_setting build_link "$work/link-$label/$folder" "$@"; fi ||
            { fail "$label: the build in $folder failed: $(tail -3 "$work/link-$label/$folder"/*.log)"; return; }
    done
    compare "linked twice ($label)" "$work/link-$label/a/out" "$work/link-$label/b/c/d/e/out"
}

if [ "${1:-}" = --quick ]; then
    first=${2:-}
    if [ -z "$first" ]; then
        first=$work/packages-a
        (cd "$source_dir" && first_setting bash scripts/package.sh "$first" >"$work/package-a.log" 2>&1) ||
            { fail "package.sh: $(tail -5 "$work/package-a.log")"; exit 1; }
    fi
    (cd "$source_dir" && second_setting bash scripts/package.sh "$work/packages-b" >"$work/package-b.log" 2>&1) ||
        { fail "package.sh: $(tail -5 "$work/package-b.log")"; exit 1; }
    compare "packaged twice" "$first" "$work/packages-b"
    check_link windows -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/mingw-x64.cmake"
    check_link linux
else
    presets=("$@")
    commit=$(git -C "$source_dir" rev-parse HEAD) || exit 1
    mkdir -p "$work/a" "$work/b/c/d/e"
    ! git -C "$source_dir" status --porcelain --untracked-files=no | grep -q . ||
        echo "note: changes not committed are not checked; the check builds $commit"
    # Cloned in its setting too: the umask gives the checkout's files their modes.
    build_release() {  # clone folder
        git clone -q --no-hardlinks "$source_dir" "$1" && git -C "$1" checkout -q "$commit" &&
            cd "$1" && HALVANE_PACKAGE_PRESETS="${presets[*]}" bash scripts/package.sh "$1/../release" >"$1/../package.log" 2>&1
    }
    start=$(date +%s)
    if ! first_setting build_release "$work/a/halvane"; then
        fail "package.sh in $work/a: $(tail -5 "$work/a/package.log")"
    elif ! second_setting build_release "$work/b/c/d/e/halvane"; then
        fail "package.sh in $work/b/c/d/e: $(tail -5 "$work/b/c/d/e/package.log")"
    else
        compare "built twice" "$work/a/release" "$work/b/c/d/e/release"
    fi
    echo "two builds and the comparison took $(( ($(date +%s) - start) / 60 )) minutes"
fi

if [ "$failures" -gt 0 ]; then
    echo "reproducibility: $failures failed"
    exit 1
fi
echo "reproducibility: every file identical"
