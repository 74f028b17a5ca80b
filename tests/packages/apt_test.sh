#!/usr/bin/env bash
# halvane-report through apt, as the machines of a fleet get it:
#   apt_test.sh PACKAGES_DIR
# scripts/apt-repository.sh makes a repository of PACKAGES_DIR's .debs (both
# architectures), signed with a throwaway key, served over HTTP on 127.0.0.1
# (python3's http.server, stopped at the end). This machine's apt is pointed
# at it only for the test: a sources entry, package lists, archives, state
# and logs of the test's own, passed with -o, and a keyring apt's
# unprivileged user can read. Then: apt-get install halvane-report; an
# administrator enables the metrics timer; a newer version in the repository
# is taken by apt-get install --only-upgrade (never an upgrade of the whole
# machine) and keeps the timer enabled and the watch service disabled;
# apt-get purge leaves no file, link or record behind; a Release file
# altered after signing is refused. The machine's own apt configuration and
# package lists are compared before and after, however the test ends. Needs
# root; refuses to touch a halvane-report installed before.
set -uo pipefail
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
packages=$(cd "${1:?usage: apt_test.sh PACKAGES_DIR}" && pwd) || exit 1
version=$(sed -n 's/^project(Halvane VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")
arch=$(dpkg --print-architecture)
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }
give_up() { fail "$*"; exit 1; }

[ "$(id -u)" -eq 0 ] || { echo "apt_test: needs root (apt-get install)"; exit 1; }
for tool in apt-ftparchive gpg systemctl deb-systemd-helper /usr/bin/python3; do
    command -v "$tool" >/dev/null || { echo "apt_test: $tool not found (scripts/setup.sh installs it)"; exit 1; }
done
deb=$packages/halvane-report_${version}-1_${arch}.deb
[ -f "$deb" ] || { echo "apt_test: no $deb (scripts/package.sh makes it)"; exit 1; }

# What the test must leave as it found it: apt's configuration, its package
# lists and the record of automatically installed packages (names, sizes,
# modes, times; cheap on a full list folder). (Not /var/cache/apt: this
# machine's apt configuration empties it after every dpkg run.)
apt_snapshot() {
    find /etc/apt /var/lib/apt/lists /var/lib/apt/extended_states -printf '%p %s %m %T@\n' 2>/dev/null | LC_ALL=C sort
}
# One install at a time on this machine (tests/packages/check_packages.sh
# takes the same lock).
exec 9>/var/lock/halvane-package-test.lock
flock -w 1800 9 || { echo "apt_test: another package test holds /var/lock/halvane-package-test.lock"; exit 1; }
if dpkg-query -W -f='${Status}' halvane-report 2>/dev/null | grep -q 'ok installed'; then
    echo "apt_test: halvane-report is already installed here; remove it to let the test install its own"
    exit 1
fi

# The links and records enabling the units makes; the test removes them
# should it end before purge did.
unit_links=(/etc/systemd/system/timers.target.wants/halvane-metrics.timer
            /etc/systemd/system/multi-user.target.wants/halvane-metrics-watch.service)
for link in "${unit_links[@]}"; do
    if [ -e "$link" ] || [ -L "$link" ]; then
        echo "apt_test: $link is there without the package; remove it first"
        exit 1
    fi
done
work=$(mktemp -d)
chmod 755 "$work"   # apt downloads as its unprivileged user _apt
before=$work/apt-before
apt_snapshot >"$before"
server=
installed_by_us=no
enabled_by_us=no
cleanup() {
    local status=$?
    if [ -n "$server" ]; then
        kill "$server" 2>/dev/null
        timeout 10 tail --pid="$server" -f /dev/null 2>/dev/null || kill -KILL "$server" 2>/dev/null
    fi
    if [ "$installed_by_us" = yes ]; then
        dpkg --purge halvane-report >/dev/null 2>&1 || echo "FAIL: could not remove halvane-report"
    fi
    [ "$enabled_by_us" = no ] || rm -f "${unit_links[@]}"
    if ! cmp -s "$before" <(apt_snapshot); then
        echo "FAIL: apt's configuration, lists or state changed:"
        diff "$before" <(apt_snapshot) | head -20
        status=1
    fi
    rm -rf "$work"
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

# A throwaway signing key, handed to the repository script as a release
# manager's would be.
export GNUPGHOME=$work/gnupg
mkdir -m 700 "$GNUPGHOME"
gpg --batch --quiet --passphrase '' --quick-gen-key 'Halvane apt test <apt-test@halvane.invalid>' ed25519 sign never 2>/dev/null ||
    give_up "gpg could not make a key"
gpg --batch --export-secret-keys >"$work/signing-key.gpg"
gpgconf --kill all
unset GNUPGHOME

# The packages of the first release, and a second one: the same package with
# a newer version, as a later release would bring it.
mkdir -p "$work/release-1" "$work/release-2"
cp "$packages"/halvane-report_"${version}"-1_*.deb "$work/release-1/"
[ -f "$work/release-1/halvane-report_${version}-1_arm64.deb" ] || fail "no arm64 package in $packages"
cp "$work/release-1"/*.deb "$work/release-2/"
dpkg-deb -R "$deb" "$work/newer"
sed -i "s/^Version: .*/Version: ${version}-2/" "$work/newer/DEBIAN/control"
dpkg-deb --root-owner-group -b "$work/newer" "$work/release-2/halvane-report_${version}-2_${arch}.deb" >/dev/null ||
    give_up "could not make the newer package"
www=$work/www
mkdir -p "$www"
make_repository() {  # packages folder
    HALVANE_APT_SIGNING_KEY=$work/signing-key.gpg bash "$source_dir/scripts/apt-repository.sh" "$1" "$www/apt" \
        >"$work/repository.log" 2>&1 || { cat "$work/repository.log"; give_up "apt-repository.sh $1"; }
}
make_repository "$work/release-1"
grep -q 'signed with the key' "$work/repository.log" || fail "the repository was not signed: $(cat "$work/repository.log")"
# The script says so when it has no key.
HALVANE_APT_SIGNING_KEY='' bash "$source_dir/scripts/apt-repository.sh" "$work/release-1" "$work/unsigned" >"$work/unsigned.log" 2>&1
if grep -q 'unsigned repository' "$work/unsigned.log" && [ ! -e "$work/unsigned/dists/stable/InRelease" ]; then
    pass "without a key the repository is made unsigned, and the script says so"
else
    fail "without a key: $(cat "$work/unsigned.log")"
fi

# The server, on a port the system picks; every wait bounded.
/usr/bin/python3 -u -m http.server --bind 127.0.0.1 --directory "$www" 0 >"$work/server.log" 2>&1 &
server=$!
port=
for _ in $(seq 100); do
    port=$(sed -n 's/^Serving HTTP on 127\.0\.0\.1 port \([0-9]*\) .*/\1/p' "$work/server.log")
    [ -n "$port" ] && break
    kill -0 "$server" 2>/dev/null || break
    sleep 0.1
done
[ -n "$port" ] || give_up "the HTTP server did not start: $(cat "$work/server.log")"
url=http://127.0.0.1:$port/apt

# An administrator's two lines, in the test's own folder: the keyring from
# the repository, a sources entry naming it.
mkdir -p "$work/keyrings" "$work/sources.list.d" "$work/lists" "$work/archives/partial" "$work/log"
curl -fsS --max-time 20 "$url/halvane-archive-keyring.gpg" -o "$work/keyrings/halvane.gpg" ||
    give_up "could not fetch the repository's keyring"
chmod 644 "$work/keyrings/halvane.gpg"
echo "deb [signed-by=$work/keyrings/halvane.gpg] $url stable main" >"$work/sources.list"
apt_options=(
    -o "Dir::Etc::sourcelist=$work/sources.list" -o "Dir::Etc::sourceparts=$work/sources.list.d"
    -o "Dir::State::Lists=$work/lists" -o "Dir::State::extended_states=$work/extended_states"
    -o "Dir::Cache::archives=$work/archives" -o "Dir::Cache::pkgcache=" -o "Dir::Cache::srcpkgcache="
    -o "Dir::Log=$work/log" -o "Acquire::Languages=none" -o "Acquire::http::Proxy::127.0.0.1=DIRECT"
    -o "Acquire::http::Timeout=20" -o "Acquire::Retries=0" -o "DPkg::Lock::Timeout=300"
)
apt_get() { DEBIAN_FRONTEND=noninteractive timeout 600 apt-get "${apt_options[@]}" "$@" >"$work/apt.log" 2>&1; }
apt_says() { sed 's/^/    /' "$work/apt.log" | tail -20; }
installed_version() { dpkg-query -W -f='${Status} ${Version}' halvane-report 2>/dev/null | sed -n 's/^install ok installed //p'; }

if apt_get update && ! grep -q '^[WE]:' "$work/apt.log"; then
    pass "apt-get update reads the signed repository"
else
    fail "apt-get update:"; apt_says; exit 1
fi
# An arm64 machine finds its package in the same repository: apt as it
# runs there (its architecture, lists of its own).
mkdir -p "$work/lists-arm64"
arm64_options=(-o "Dir::State::Lists=$work/lists-arm64" -o APT::Architecture=arm64 -o APT::Architectures::=arm64)
if apt_get "${arm64_options[@]}" update &&
        shown=$(timeout 60 apt-cache "${apt_options[@]}" "${arm64_options[@]}" show halvane-report 2>&1) &&
        grep -qx "Architecture: arm64" <<<"$shown"; then
    pass "an arm64 machine finds the arm64 package"
else
    fail "apt on an arm64 machine sees no arm64 package:"; apt_says
fi

installed_by_us=yes
if apt_get install -y halvane-report && [ "$(installed_version)" = "${version}-1" ]; then
    pass "apt-get install halvane-report: ${version}-1"
else
    fail "apt-get install halvane-report:"; apt_says; exit 1
fi
out=$(cd / && env -i PATH=/usr/bin:/bin halvane-report --version 2>&1)
head -1 <<<"$out" | grep -q "^halvane-report (Halvane) $version, " || fail "the installed halvane-report --version: $out"
# A package installed by hand from a repository is not marked automatic.
[ -z "$(apt-mark "${apt_options[@]}" showauto halvane-report 2>/dev/null)" ] || fail "apt marks halvane-report as installed automatically"
# Installing enabled nothing.
for link in "${unit_links[@]}"; do
    [ ! -e "$link" ] && [ ! -L "$link" ] || fail "installing the package enabled $(basename "$link")"
done
files=$(dpkg -L halvane-report)

# The administrator enables the timer, not the watch service.
enabled_by_us=yes
systemctl enable halvane-metrics.timer >/dev/null 2>&1 || fail "systemctl enable halvane-metrics.timer"
[ -L "${unit_links[0]}" ] || fail "systemctl enable made no ${unit_links[0]}"

make_repository "$work/release-2"
if apt_get update && apt_get install --only-upgrade -y halvane-report && [ "$(installed_version)" = "${version}-2" ]; then
    pass "apt-get install --only-upgrade halvane-report: ${version}-2"
else
    fail "apt-get install --only-upgrade halvane-report (now '$(installed_version)'):"; apt_says
fi
if [ -L "${unit_links[0]}" ] && [ "$(readlink "${unit_links[0]}")" = /lib/systemd/system/halvane-metrics.timer ]; then
    pass "the enabled timer is still enabled after the upgrade"
else
    fail "the upgrade did not keep halvane-metrics.timer enabled"
fi
if [ -e "${unit_links[1]}" ] || [ -L "${unit_links[1]}" ]; then
    fail "the upgrade enabled halvane-metrics-watch.service, which was not enabled"
else
    pass "the upgrade left the watch service disabled"
fi

if apt_get purge -y halvane-report && [ -z "$(installed_version)" ]; then
    installed_by_us=no
    left=()
    while IFS= read -r path; do
        [ "$path" != /. ] || continue
        # Folders of other packages (/usr/bin, /lib/systemd/system) stay, and
        # so do the system's links to folders (/lib on a merged /usr): the
        # package itself ships no link.
        [ -d "$path" ] && { [ -L "$path" ] || dpkg -S "$path" >/dev/null 2>&1; } && continue
        [ -e "$path" ] || [ -L "$path" ] && left+=("$path")
    done <<<"$files"
    for link in "${unit_links[@]}"; do [ -e "$link" ] || [ -L "$link" ] && left+=("$link"); done
    while IFS= read -r record; do left+=("$record"); done \
        < <(find /var/lib/systemd/deb-systemd-helper-enabled /var/lib/systemd/deb-systemd-helper-masked \
                 /var/lib/dpkg/info -name '*halvane*' 2>/dev/null)
    dpkg-query -W halvane-report >/dev/null 2>&1 && dpkg-query -W -f='${Status}' halvane-report | grep -qv '^unknown ok not-installed' &&
        left+=("dpkg's record: $(dpkg-query -W -f='${Status}' halvane-report)")
    if [ ${#left[@]} -eq 0 ]; then
        pass "apt-get purge leaves nothing behind (files, unit links, records)"
    else
        fail "apt-get purge left: ${left[*]}"
    fi
else
    fail "apt-get purge halvane-report:"; apt_says
fi

# The Release file altered after signing: a line of it changed in both
# signed forms (InRelease and Release beside Release.gpg), as a mirror or a
# man in the middle could. apt refuses it, with fresh lists.
dists=$www/apt/dists/stable
sed -i 's/^Label: Halvane$/Label: Halvane (altered)/' "$dists/Release" "$dists/InRelease"
if grep -q 'altered' "$dists/InRelease" && grep -q 'altered' "$dists/Release"; then
    rm -rf "$work/lists"
    mkdir -p "$work/lists"
    apt_get update
    status=$?
    if [ "$status" -ne 0 ] && grep -q 'BADSIG\|signatures were invalid' "$work/apt.log" &&
            ! apt_get install -s halvane-report; then
        pass "apt refuses the altered Release file (apt-get update status $status, BADSIG)"
    else
        fail "apt accepted an altered Release file (apt-get update status $status):"; apt_says
    fi
else
    fail "the test could not alter the Release file"
fi

if [ "$failures" -gt 0 ]; then
    echo "apt test: $failures failed"
    exit 1
fi
echo "apt test: all passed"
