#!/usr/bin/env bash
# scripts/update-ids.sh --debian against a small archive made here on the
# local file system and signed with a throwaway key: one suite per case, each
# holding packages pci.ids and usb.ids laid out as Debian's are (usb.ids
# reached through an absolute link). The machine's own apt sources and
# package lists must be byte for byte the same afterwards.
set -u
script=$1; gen=$2; dir=$3
rm -rf "$dir"
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
# apt reads the archive as its unprivileged user.
chmod 755 "$dir"
fail=0
check() { if eval "$2"; then echo "ok   $1"; else echo "FAIL $1"; fail=1; fi; }
for tool in apt-ftparchive gpg dpkg-deb; do
    command -v "$tool" >/dev/null || { echo "FAIL $tool is missing (bash scripts/setup.sh installs it)"; exit 1; }
done

# What must not change: the machine's sources and index, file by file.
machine_apt() {
    find /etc/apt/sources.list /etc/apt/sources.list.d /var/lib/apt/lists -xdev \( -type f -o -type l \) 2>/dev/null |
        LC_ALL=C sort | while read -r f; do
            if [ -L "$f" ]; then echo "link $(readlink "$f") $f"; else sha256sum "$f"; fi
        done
}
machine_apt > "$dir/apt-before"

export GNUPGHOME=$dir/gnupg
mkdir -m 700 "$GNUPGHOME"
trap 'gpgconf --kill gpg-agent 2>/dev/null; [ -z "${repo:-}" ] || rm -rf "$repo"' EXIT
gpg --batch --quiet --passphrase '' --quick-gen-key "Halvane test archive <archive@invalid>" ed25519 sign never 2>/dev/null
gpg --batch --quiet --export > "$dir/keyring.gpg"

# The archive sits where apt's unprivileged user can read it, whatever the
# folders above the build allow.
repo=$(mktemp -d /tmp/halvane-archive-XXXXXX)
chmod 755 "$repo"
arch=$(dpkg --print-architecture)
pci_list() {  # date, extra line
    printf '#\tVersion: %s\n#\tDate:    %s 10:00:00\n0001  A\n\t0001  D\n%s0002  B\nC 00  Class\n' "${1%% *}" "$1" "${2:-}"
}
usb_list() {  # date
    printf '# Version: %s\n# Date:    %s 11:00:00\n0001  U\n\t0001  P\n0002  W\n' "$1" "$1"
}
package() {  # suite, package, version, list file, its path in the package
    local root=$dir/build/$1-$2
    mkdir -p "$root/DEBIAN" "$root/usr/share/doc/$2" "$root/$(dirname "$5")" "$repo/pool/$1"
    cp "$4" "$root/$5"
    printf 'Files: *\nCopyright: notice of %s in suite %s\n' "$2" "$1" > "$root/usr/share/doc/$2/copyright"
    if [ "$5" != usr/share/misc/$2 ]; then
        mkdir -p "$root/usr/share/misc"
        ln -s "/$5" "$root/usr/share/misc/$2"
    fi
    printf 'Package: %s\nVersion: %s\nArchitecture: all\nMaintainer: Test <test@invalid>\nDescription: test list\n' \
        "$2" "$3" > "$root/DEBIAN/control"
    dpkg-deb --root-owner-group --build "$root" "$repo/pool/$1/$2_$3_all.deb" >/dev/null
}
suite() {  # name, pci.ids file, usb.ids file: a signed suite of both packages
    package "$1" pci.ids "0.0~$1-1" "$2" usr/share/misc/pci.ids
    package "$1" usb.ids "0.$1-1" "$3" var/lib/usbutils/usb.ids
    local index=$repo/dists/$1/main/binary-$arch
    mkdir -p "$index"
    (cd "$repo" && apt-ftparchive packages "pool/$1" > "$index/Packages")
    gzip -kn "$index/Packages"
    apt-ftparchive -o "APT::FTPArchive::Release::Suite=$1" -o "APT::FTPArchive::Release::Codename=$1" \
        -o "APT::FTPArchive::Release::Architectures=$arch" -o APT::FTPArchive::Release::Components=main \
        release "$repo/dists/$1" > "$dir/Release" && mv "$dir/Release" "$repo/dists/$1/Release"
    gpg --batch --yes --quiet --clearsign -o "$repo/dists/$1/InRelease" "$repo/dists/$1/Release"
    gpg --batch --yes --quiet --armor --detach-sign -o "$repo/dists/$1/Release.gpg" "$repo/dists/$1/Release"
}

mkdir -p "$dir/lists"
pci_list 2030-01-01 $'\t0002  E\n' > "$dir/lists/pci-newer"
usb_list 2030-02-02 > "$dir/lists/usb-newer"
pci_list 2001-01-01 > "$dir/lists/pci-older"
printf '#\tDate:    2031-01-01 10:00:00\n0002  B\n0001  A\n' > "$dir/lists/pci-broken"
suite newer "$dir/lists/pci-newer" "$dir/lists/usb-newer"
suite older "$dir/lists/pci-older" "$dir/lists/usb-newer"
suite broken "$dir/lists/pci-broken" "$dir/lists/usb-newer"
suite altered "$dir/lists/pci-newer" "$dir/lists/usb-newer"
# Altered after signing: one more component named, in both forms apt reads.
sed -i 's/^Components: main$/Components: main extra/' "$repo/dists/altered/Release" "$repo/dists/altered/InRelease"
chmod -R a+rX "$dir"
chmod 700 "$GNUPGHOME"

data=$dir/data
mkdir "$data"
pci_list 2020-01-01 > "$data/pci.ids"
usb_list 2020-02-02 > "$data/usb.ids"
printf 'old notice\n' > "$data/pci.ids.copyright"
printf 'old notice\n' > "$data/usb.ids.copyright"
cp -r "$data" "$dir/original"
run() {
    HALVANE_DATA_DIR=$data HALVANE_IDTABLES_GEN=$gen HALVANE_DEBIAN_ARCHIVE=file://$repo \
        HALVANE_DEBIAN_KEYRING=${keyring:-$dir/keyring.gpg} bash "$script" "$@" >"$dir/out" 2>&1
}
unchanged() { diff -r "$dir/original" "$data" >/dev/null; }

run --debian altered; rc=$?
check "Release altered after signing: exit 1 ($rc)" '[ $rc -eq 1 ]'
check "Release altered after signing: apt says the signature is bad" 'grep -q "BADSIG" "$dir/out"'
check "Release altered after signing: data unchanged" unchanged

run --debian older; rc=$?
check "older list: exit 1 ($rc)" '[ $rc -eq 1 ]'
check "older list: both dates named" 'grep -q "dated 2001-01-01 10:00:00, before data/pci.ids (2020-01-01 10:00:00)" "$dir/out"'
check "older list: data unchanged" unchanged

run --debian broken; rc=$?
check "list the generator refuses: exit 1 ($rc)" '[ $rc -eq 1 ]'
check "list the generator refuses: its reason" 'grep -q "vendor identifiers out of order" "$dir/out"'
check "list the generator refuses: data unchanged" unchanged

run --debian missing-suite; rc=$?
check "suite the archive lacks: exit 1 ($rc)" '[ $rc -eq 1 ] && grep -q "could not read a signed index of missing-suite" "$dir/out"'
check "suite the archive lacks: data unchanged" unchanged

# A keyring that is not there, or lacks the archive's key, refuses the suite.
keyring=/dev/null run --debian newer; rc=$?
check "keyring not a file: exit 1 ($rc)" '[ $rc -eq 1 ] && grep -q "keyring /dev/null is not a file" "$dir/out"'
gpg --batch --quiet --passphrase '' --quick-gen-key "Someone else <else@invalid>" ed25519 sign never 2>/dev/null
gpg --batch --quiet --export "else@invalid" > "$dir/other-keyring.gpg"
chmod a+r "$dir/other-keyring.gpg"
keyring=$dir/other-keyring.gpg run --debian newer; rc=$?
check "signed by a key the keyring lacks: exit 1 ($rc)" '[ $rc -eq 1 ] && grep -q "NO_PUBKEY\|not signed" "$dir/out"'
check "signed by a key the keyring lacks: data unchanged" unchanged

run --debian newer; rc=$?
check "newer lists taken (exit $rc)" '[ $rc -eq 0 ]'
check "pci.ids is the package'\''s list" 'cmp -s "$dir/lists/pci-newer" "$data/pci.ids"'
check "usb.ids is the package'\''s file, not this machine'\''s nor a link" \
    '[ ! -L "$data/usb.ids" ] && cmp -s "$dir/lists/usb-newer" "$data/usb.ids"'
check "notices taken from the packages" 'grep -qx "Copyright: notice of pci.ids in suite newer" "$data/pci.ids.copyright" &&
    grep -qx "Copyright: notice of usb.ids in suite newer" "$data/usb.ids.copyright"'
check "package versions named" 'grep -q "pci.ids 0.0~newer-1" "$dir/out"'
check "counts after" 'grep -qx "after:  ID tables: PCI 2 vendors, 2 devices; USB 2 vendors, 1 devices" "$dir/out"'
cp -r "$data/." "$dir/original/"
run --debian newer; rc=$?
check "the same lists again: left as they are (exit $rc)" '[ $rc -eq 0 ] && grep -qx "data/pci.ids: unchanged" "$dir/out" && unchanged'
run --older --debian older; rc=$?
check "older list with --older: taken (exit $rc)" '[ $rc -eq 0 ] && cmp -s "$dir/lists/pci-older" "$data/pci.ids"'
check "no temporary file left in data" '[ -z "$(ls -A "$data" | grep "^\.")" ]'

run --debian; rc=$?
check "--debian without a suite: usage, exit 2 ($rc)" '[ $rc -eq 2 ] && grep -q "^usage:" "$dir/out"'
run --debian ../x; rc=$?
check "a path as suite: exit 2 ($rc)" '[ $rc -eq 2 ]'

machine_apt > "$dir/apt-after"
check "the machine's apt sources and package lists unchanged" 'cmp -s "$dir/apt-before" "$dir/apt-after"'

[ $fail -eq 0 ] || { cat "$dir/out"; diff "$dir/apt-before" "$dir/apt-after"; exit 1; }
