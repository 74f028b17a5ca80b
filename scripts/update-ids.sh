#!/usr/bin/env bash
# Takes newer PCI and USB ID lists into data/:
#
#   bash scripts/update-ids.sh [--older]                       # the lists installed here
#   bash scripts/update-ids.sh [--older] PCI_IDS USB_IDS       # two files
#   bash scripts/update-ids.sh [--older] --debian SUITE        # the newest a Debian suite has
#
# Without arguments it takes Debian's lists, /usr/share/misc/pci.ids and
# /usr/share/misc/usb.ids (packages pci.ids and usb.ids), and their notices
# from /usr/share/doc/*/copyright.
#
# --debian SUITE (unstable, trixie, ...) fetches the packages pci.ids and
# usb.ids of that suite with apt-get, reading the archive's index into a
# temporary folder: the machine's source lists, package lists and package
# cache are not touched, and everything else of its apt configuration holds.
# The archive's Release file must be signed by a key of the keyring, checked
# as apt always checks it; the packages are unpacked in the temporary folder
# and the lists and their notices taken from there. The archive and keyring
# come from HALVANE_DEBIAN_ARCHIVE and HALVANE_DEBIAN_KEYRING, by default
# Debian's mirror and archive keyring.
#
# A list whose "# Date:" header is older than the one in data/, or that has
# none, is refused unless --older is given; a list equal to data/'s is left
# as it is. Both lists go through the ID-table generator first: one it
# refuses leaves data/ as it was. Prints each list's header version and the
# vendor and device counts before and after. The next build compiles the new
# tables in.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
data=${HALVANE_DATA_DIR:-$root/data}   # tests point these two elsewhere
gen=${HALVANE_IDTABLES_GEN:-}
archive=${HALVANE_DEBIAN_ARCHIVE:-http://deb.debian.org/debian}
keyring=${HALVANE_DEBIAN_KEYRING:-/usr/share/keyrings/debian-archive-keyring.gpg}

usage() {
    echo "usage: bash scripts/update-ids.sh [--older] [PCI_IDS USB_IDS | --debian SUITE]" >&2
    exit 2
}
older=no suite= files=()
while [ $# -gt 0 ]; do
    case $1 in
        --older) older=yes ;;
        --debian) [ $# -ge 2 ] && [ -n "$2" ] || usage; suite=$2; shift ;;
        -*) usage ;;
        *) files+=("$1") ;;
    esac
    shift
done
case ${#files[@]} in
    0) ;;
    2) [ -z "$suite" ] || usage ;;
    *) usage ;;
esac

work=$(mktemp -d)
trap 'rm -rf "$work" "$data"/.*.new' EXIT
notices=  # folder holding pci.ids/copyright and usb.ids/copyright, if any

if [ -n "$suite" ]; then
    case $suite in */* | *[[:space:]]* | .*) echo "update-ids: \"$suite\" is not a suite name" >&2; exit 2 ;; esac
    if [ ! -f "$keyring" ]; then
        echo "update-ids: the archive keyring $keyring is not a file" >&2
        exit 1
    fi
    # apt fetches as its unprivileged user, who must reach the folders.
    chmod 755 "$work"
    apt=$work/apt
    mkdir -p "$apt/sources.list.d" "$apt/lists/partial" "$apt/cache/archives/partial" "$apt/debs" "$apt/unpacked"
    case $keyring in *.asc) cp "$keyring" "$apt/keyring.asc"; key=$apt/keyring.asc ;; *) cp "$keyring" "$apt/keyring.gpg"; key=$apt/keyring.gpg ;; esac
    chmod 644 "$key"
    echo "deb [signed-by=$key] $archive $suite main" > "$apt/sources.list"
    : > "$apt/status"   # no installed version stands in for the suite's
    chmod -R a+rX "$apt"
    aptopts=(
        -o "Dir::Etc::sourcelist=$apt/sources.list"
        -o "Dir::Etc::sourceparts=$apt/sources.list.d"
        -o "Dir::State::Lists=$apt/lists"
        -o "Dir::State::status=$apt/status"
        -o "Dir::State::extended_states=$apt/extended_states"
        -o "Dir::Cache=$apt/cache"
        -o "Dir::Cache::pkgcache=" -o "Dir::Cache::srcpkgcache="
        -o "Acquire::Languages=none"
        -o "Acquire::http::Timeout=60" -o "Acquire::Retries=2"
    )
    echo "== reading the index of $suite from $archive"
    if ! timeout 900 apt-get -q "${aptopts[@]}" --error-on=any update >"$work/apt.log" 2>&1; then
        cat "$work/apt.log" >&2
        echo "update-ids: apt-get could not read a signed index of $suite from $archive; data/ is unchanged" >&2
        exit 1
    fi
    if ! (cd "$apt/debs" && timeout 900 apt-get -q "${aptopts[@]}" download pci.ids usb.ids) >"$work/apt.log" 2>&1; then
        cat "$work/apt.log" >&2
        echo "update-ids: apt-get could not download pci.ids and usb.ids of $suite; data/ is unchanged" >&2
        exit 1
    fi
    for deb in "$apt/debs"/*.deb; do
        echo "   $(dpkg-deb --field "$deb" Package) $(dpkg-deb --field "$deb" Version)"
        dpkg-deb --extract "$deb" "$apt/unpacked"
    done
    # The list itself, wherever the package keeps it: a link to it (usb.ids
    # links /usr/share/misc to /var/lib/usbutils) would point at this
    # machine's file, not the unpacked one.
    found() {
        local hits
        hits=$(find "$apt/unpacked" -type f -name "$1")
        if [ -z "$hits" ] || [ "$(printf '%s\n' "$hits" | wc -l)" -ne 1 ]; then
            echo "update-ids: the packages of $suite hold no single file $1; data/ is unchanged" >&2
            exit 1
        fi
        printf '%s\n' "$hits"
    }
    pci=$(found pci.ids)
    usb=$(found usb.ids)
    notices=$apt/unpacked/usr/share/doc
elif [ ${#files[@]} -eq 2 ]; then
    pci=${files[0]} usb=${files[1]}
else
    pci=/usr/share/misc/pci.ids usb=/usr/share/misc/usb.ids notices=/usr/share/doc
fi
for list in "$pci" "$usb"; do
    if [ ! -f "$list" ]; then
        echo "update-ids: $list is not a file" >&2
        [ ${#files[@]} -eq 2 ] || [ -n "$suite" ] || echo "update-ids: install Debian's lists first (apt-get install pci.ids usb.ids), or take a suite's: --debian unstable" >&2
        exit 1
    fi
done

if [ -z "$gen" ]; then
    echo "== building the ID-table generator (native preset)"
    (cd "$root" && cmake --preset native >/dev/null && cmake --build --preset native --target idtables_gen >/dev/null)
    gen=$root/build/native/tools/idtables_gen
fi

field() {  # list, header name: the value of its first "# Name:" line
    sed -n "s/^#[[:space:]]*$2:[[:space:]]*//p" "$1" | head -1
}
header() {  # list: its "# Version:" and "# Date:" lines
    local version date
    version=$(field "$1" Version)
    date=$(field "$1" Date)
    echo "version ${version:-(none)}, date ${date:-(none)}"
}

# A list dated before data/'s, or not dated at all, would take names away
# unnoticed; only --older says that is meant. The dates are
# "YYYY-MM-DD HH:MM:SS", so they compare as text.
refused=no
for pair in "$pci pci.ids" "$usb usb.ids"; do
    list=${pair% *} name=${pair##* }
    new=$(field "$list" Date) old=
    [ ! -f "$data/$name" ] || old=$(field "$data/$name" Date)
    if [ -z "$new" ]; then
        why="has no \"# Date:\" header"
    elif [[ -n "$old" && "$new" < "$old" ]]; then
        why="is dated $new, before data/$name ($old)"
    else
        continue
    fi
    if [ "$older" = yes ]; then
        echo "update-ids: $list $why; taken as --older says"
    else
        echo "update-ids: $list $why; give --older to take it anyway" >&2
        refused=yes
    fi
done
if [ "$refused" = yes ]; then
    echo "update-ids: data/ is unchanged" >&2
    exit 1
fi

# The generator's own checks; on success it prints the four table counts.
if ! before=$("$gen" "$data/pci.ids" "$data/usb.ids" "$work/before.cpp"); then
    before="(the lists in $data are refused by the generator)"
fi
if ! after=$("$gen" "$pci" "$usb" "$work/after.cpp" 2>"$work/refusal"); then
    echo "update-ids: the generator refuses the new lists; data/ is unchanged:" >&2
    cat "$work/refusal" >&2
    exit 1
fi

echo "PCI list before: $(header "$data/pci.ids")"
echo "PCI list after:  $(header "$pci")"
echo "USB list before: $(header "$data/usb.ids")"
echo "USB list after:  $(header "$usb")"
echo "before: $before"
echo "after:  $after"

# Each file is replaced whole, never left half-copied.
changed=no
take() {  # source, name in data/
    if cmp -s "$1" "$data/$2"; then
        echo "data/$2: unchanged"
    else
        changed=yes
        cp -L "$1" "$data/.$2.new"
        chmod 644 "$data/.$2.new"
        mv -f "$data/.$2.new" "$data/$2"
        echo "data/$2: replaced"
    fi
}
take "$pci" pci.ids
take "$usb" usb.ids
if [ -n "$notices" ]; then
    for list in pci usb; do
        notice=$notices/$list.ids/copyright
        # An unpacked package's link would lead out of it, to this machine.
        [ -z "$suite" ] || [ ! -L "$notice" ] || continue
        [ ! -f "$notice" ] || take "$notice" "$list.ids.copyright"
    done
fi
if [ "$changed" = yes ]; then
    echo "Rebuild to compile the new tables in (bash scripts/build.sh, or any preset's build)."
else
    echo "Nothing changed in data/."
fi
