#!/usr/bin/env bash
# Makes an apt repository of the Linux edition's packages:
#   apt-repository.sh [PACKAGES_DIR [REPOSITORY_DIR]]
# (build/packages and build/apt-repository by default). Every
# halvane-report_*.deb in PACKAGES_DIR, of every architecture (amd64 and
# arm64 from scripts/package.sh), goes into REPOSITORY_DIR/pool/main with the
# package indices of each architecture under dists/stable/main and a Release
# file over them (apt-ftparchive). The folder is served as it is by any web
# server; the README's "Installing on Linux machines" shows the lines an
# administrator adds.
#
# Signed when HALVANE_APT_SIGNING_KEY names a file holding the OpenPGP secret
# key (exported with gpg --export-secret-keys), and, for a key with a
# passphrase, HALVANE_APT_SIGNING_PASSWORD_FILE a file holding it: Release
# gets InRelease and Release.gpg beside it, and the public key is written as
# halvane-archive-keyring.gpg for /etc/apt/keyrings. Without the key the
# repository is unsigned, which apt refuses unless told to trust it.
#
# The repository is made in a new folder beside REPOSITORY_DIR and takes its
# place only once it is complete.
set -euo pipefail
cd "$(dirname "$0")/.."
packages=${1:-build/packages}
repository=${2:-build/apt-repository}
suite=stable
component=main
say() { echo "apt-repository: $*"; }
fail() { echo "apt-repository: $*" >&2; exit 1; }

command -v apt-ftparchive >/dev/null || fail "apt-ftparchive not found (apt-utils; scripts/setup.sh installs it)"
[ -d "$packages" ] || fail "no folder $packages (make the packages with scripts/package.sh)"
debs=()
while IFS= read -r -d '' deb; do debs+=("$deb"); done \
    < <(find "$packages" -maxdepth 1 -type f -name 'halvane-report_*.deb' -print0 | sort -z)
[ ${#debs[@]} -gt 0 ] || fail "no halvane-report_*.deb in $packages"

key=${HALVANE_APT_SIGNING_KEY:-}
password_file=${HALVANE_APT_SIGNING_PASSWORD_FILE:-}
if [ -n "$key" ]; then
    [ -r "$key" ] || fail "cannot read the signing key $key (HALVANE_APT_SIGNING_KEY)"
    [ -z "$password_file" ] || [ -r "$password_file" ] ||
        fail "cannot read the passphrase file $password_file (HALVANE_APT_SIGNING_PASSWORD_FILE)"
    command -v gpg >/dev/null || fail "gpg not found (gnupg; scripts/setup.sh installs it)"
elif [ -n "$password_file" ]; then
    fail "HALVANE_APT_SIGNING_PASSWORD_FILE is set without HALVANE_APT_SIGNING_KEY"
fi

parent=$(dirname "$repository")
mkdir -p "$parent"
new=$(mktemp -d "$parent/.apt-repository.XXXXXX")
gnupghome=
cleanup() {
    [ -z "$new" ] || rm -rf "$new"
    if [ -n "$gnupghome" ]; then
        GNUPGHOME=$gnupghome gpgconf --kill all 2>/dev/null || true
        rm -rf "$gnupghome"
    fi
}
trap cleanup EXIT
chmod 755 "$new"

pool=pool/$component/h/halvane-report
mkdir -p "$new/$pool"
architectures=()
for deb in "${debs[@]}"; do
    arch=$(dpkg-deb --field "$deb" Architecture) || fail "$deb is not a Debian package"
    [ -n "$arch" ] || fail "$deb names no architecture"
    cp "$deb" "$new/$pool/"
    case " ${architectures[*]} " in *" $arch "*) ;; *) architectures+=("$arch") ;; esac
done

dists=dists/$suite
for arch in "${architectures[@]}"; do
    index=$dists/$component/binary-$arch
    mkdir -p "$new/$index"
    (cd "$new" && apt-ftparchive --arch "$arch" packages pool) >"$new/$index/Packages"
    gzip -9n <"$new/$index/Packages" >"$new/$index/Packages.gz"
    say "$arch: $(grep -c '^Package:' "$new/$index/Packages") package(s)"
done
release_options=(
    -o "APT::FTPArchive::Release::Origin=ORVEL"
    -o "APT::FTPArchive::Release::Label=Halvane"
    -o "APT::FTPArchive::Release::Suite=$suite"
    -o "APT::FTPArchive::Release::Codename=$suite"
    -o "APT::FTPArchive::Release::Architectures=${architectures[*]}"
    -o "APT::FTPArchive::Release::Components=$component"
    -o "APT::FTPArchive::Release::Description=Halvane for Linux: halvane-report"
)
(cd "$new/$dists" && apt-ftparchive "${release_options[@]}" release .) >"$new/Release.tmp"
mv "$new/Release.tmp" "$new/$dists/Release"

if [ -n "$key" ]; then
    gnupghome=$(mktemp -d)
    export GNUPGHOME=$gnupghome
    gpg --batch --quiet --import "$key" 2>"$gnupghome/import.log" ||
        { cat "$gnupghome/import.log" >&2; fail "cannot import the signing key $key"; }
    fingerprint=$(gpg --batch --with-colons --list-secret-keys | awk -F: '$1 == "fpr" { print $10; exit }')
    [ -n "$fingerprint" ] || fail "$key holds no secret key"
    sign=(gpg --batch --yes --quiet --pinentry-mode loopback --local-user "$fingerprint" --digest-algo SHA512)
    hint=" (a key with a passphrase needs HALVANE_APT_SIGNING_PASSWORD_FILE)"
    [ -z "$password_file" ] || { sign+=(--passphrase-file "$password_file"); hint=; }
    "${sign[@]}" --clearsign -o "$new/$dists/InRelease" "$new/$dists/Release" ||
        fail "cannot sign the Release file with $key$hint"
    "${sign[@]}" --armor --detach-sign -o "$new/$dists/Release.gpg" "$new/$dists/Release" ||
        fail "cannot sign the Release file with $key"
    gpg --batch --export "$fingerprint" >"$new/halvane-archive-keyring.gpg"
    chmod 644 "$new/halvane-archive-keyring.gpg"
    say "signed with the key $fingerprint"
else
    say "unsigned repository (HALVANE_APT_SIGNING_KEY is not set): apt refuses it unless it is trusted by hand"
fi

# The finished folder takes the old one's place.
if [ -e "$repository" ]; then
    old=$(mktemp -d "$parent/.apt-repository-old.XXXXXX")
    mv "$repository" "$old/"
    mv "$new" "$repository"
    rm -rf "$old"
else
    mv "$new" "$repository"
fi
new=
say "$repository: ${#debs[@]} package(s) for ${architectures[*]}"
