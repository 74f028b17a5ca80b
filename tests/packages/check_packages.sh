#!/usr/bin/env bash
# Checks the release packages as a user meets them:
#   check_packages.sh PACKAGES_DIR [--no-install]
# the two zips (exact listing, machine type of each program, texts in CR LF
# as the repository's files hold them), the two MSIs (their tables, their
# files as the zips hold them, and the 64-bit one installed, upgraded and
# removed under Wine: msi_test.sh), the .debs of both architectures (fields,
# contents, maintainer scripts, the copyright file, hardening, lintian
# without errors), then this machine's .deb installed for real
# with dpkg: halvane-report from PATH, its manual page found by man, and
# everything gone again after removal. The package is removed even when a
# check fails; a halvane-report installed before the test is left alone and
# the install checks are refused.
set -uo pipefail
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
packages=$(cd "${1:?usage: check_packages.sh PACKAGES_DIR [--no-install]}" && pwd) || exit 1
install_checks=yes
[ "${2:-}" = --no-install ] && install_checks=no

version=$(sed -n 's/^project(Halvane VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")
arch=$(dpkg --print-architecture)
deb_of() { echo "$packages/halvane-report_${version}-1_$1.deb"; }
deb=$(deb_of "$arch")
# The architectures the .deb is made for, and what their program is.
deb_architectures=(amd64 arm64)
declare -A elf_machine=([amd64]=x86-64 [arm64]="ARM aarch64")
work=$(mktemp -d)
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

# The texts of a zip: CR LF everywhere, UTF-8 with a byte order mark only
# when not plain ASCII, and the same lines as the repository's source.
check_windows_text() {  # zip, name in the zip, source file
    local zip=$1 name=$2 source=$3 got=$work/got
    unzip -p "$zip" "$name" > "$got"
    if grep -q $'[^\r]$' "$got" || [ "$(tail -c 2 "$got" | od -An -c | tr -d ' ')" != '\r\n' ]; then
        fail "$name in $(basename "$zip") has a line without CR LF"
    fi
    local bom
    bom=$(head -c 3 "$got" | od -An -tx1 | tr -d ' ')
    if LC_ALL=C grep -q '[^[:print:][:space:]]' "$source"; then
        [ "$bom" = efbbbf ] || fail "$name holds UTF-8 without a byte order mark"
    else
        [ "$bom" != efbbbf ] || fail "$name is ASCII but starts with a byte order mark"
    fi
    if ! cmp -s <(sed '1s/^\xef\xbb\xbf//; s/\r$//' "$got") "$source"; then
        fail "$name differs from $(basename "$source")"
    fi
}

check_zip() {  # bits
    local bits=$1 zip=$packages/Halvane$1-$version.zip top=Halvane$1-$version
    if [ ! -f "$zip" ]; then fail "no $(basename "$zip")"; return; fi
    local expected listing
    expected=$(printf '%s\n' CHANGELOG.txt "Halvane$bits.exe" LICENSE-pci.ids.txt LICENSE-usb.ids.txt \
        LICENSE.txt README.txt "Sennet$bits.dll" halvane-metrics-task.xml halvane-rules.yml lang/1031.dll lang/1033.dll |
        sed "s|^|$top/|" | sort)
    listing=$(unzip -Z1 "$zip" | grep -v '/$' | sort)
    if [ "$listing" = "$expected" ]; then pass "$(basename "$zip") lists exactly the folder and its texts"
    else fail "$(basename "$zip") lists:"$'\n'"$listing"; fi

    local machine=x86-64
    [ "$bits" = 32 ] && machine=80386
    for program in "Halvane$bits.exe" "Sennet$bits.dll" lang/1031.dll lang/1033.dll; do
        unzip -p "$zip" "$top/$program" > "$work/pe"
        file "$work/pe" | grep -q "PE32.*$machine" || fail "$program in $(basename "$zip") is not an $machine program: $(file -b "$work/pe")"
    done
    # Hardened: every program and library randomised, no-execute data,
    # aware of terminal servers; the 32-bit program large-address-aware.
    # The support library takes UxTheme from the system folder itself, so it
    # must not import it (the loader would look beside the program first).
    for program in "Halvane$bits.exe" "Sennet$bits.dll" lang/1031.dll lang/1033.dll; do
        unzip -p "$zip" "$top/$program" > "$work/pe"
        local headers wanted
        headers=$(x86_64-w64-mingw32-objdump -p "$work/pe")
        wanted="DYNAMIC_BASE NX_COMPAT TERMINAL_SERVICE_AWARE"
        [ "$bits" = 64 ] && wanted="$wanted HIGH_ENTROPY_VA"
        for flag in $wanted; do
            awk '/^DllCharacteristics/,/^SizeOfStackReserve/' <<<"$headers" | grep -qw "$flag" ||
                fail "$program in $(basename "$zip") lacks $flag"
        done
        if [ "$bits" = 32 ] && [ "$program" = "Halvane32.exe" ]; then
            awk '/^Characteristics/,/^$/' <<<"$headers" | grep -q "large address aware" ||
                fail "Halvane32.exe is not large-address-aware"
        fi
        if grep -qi 'DLL Name: uxtheme' <<<"$headers"; then fail "$program in $(basename "$zip") imports UxTheme.dll"; fi
    done
    pass "$(basename "$zip"): PE characteristics of every program and library, no UxTheme import"
    # Shipped stripped: no symbol table left in the program.
    unzip -p "$zip" "$top/Halvane$bits.exe" > "$work/pe"
    file "$work/pe" | grep -q 'stripped to external PDB' || fail "Halvane$bits.exe is not stripped"

    check_windows_text "$zip" "$top/LICENSE.txt" "$source_dir/LICENSE"
    check_windows_text "$zip" "$top/CHANGELOG.txt" "$source_dir/CHANGELOG.md"
    check_windows_text "$zip" "$top/LICENSE-pci.ids.txt" "$source_dir/data/pci.ids.copyright"
    check_windows_text "$zip" "$top/LICENSE-usb.ids.txt" "$source_dir/data/usb.ids.copyright"
    # The alert rules are the Prometheus server's file, not a Windows text: as the repository holds them.
    unzip -p "$zip" "$top/halvane-rules.yml" | cmp -s - "$source_dir/packaging/prometheus/halvane-rules.yml" ||
        fail "halvane-rules.yml in $(basename "$zip") differs from packaging/prometheus/halvane-rules.yml"
    # The metrics task's definition, as schtasks /Create /XML reads it:
    # UTF-16LE with its byte order mark, CR LF, every placeholder filled, this
    # architecture's program and the version's description.
    unzip -p "$zip" "$top/halvane-metrics-task.xml" >"$work/task.xml"
    python3 - "$work/task.xml" "Halvane$bits.exe" "Halvane $version.$build_number," <<'PY' ||
import sys, xml.etree.ElementTree as ET
data = open(sys.argv[1], "rb").read()
assert data.startswith(b"\xff\xfe"), "no UTF-16LE byte order mark"
text = data[2:].decode("utf-16-le")
assert "\n" not in text.replace("\r\n", ""), "a line end other than CR LF"
assert "@" not in text, "an unfilled placeholder"
ns = {"t": "http://schemas.microsoft.com/windows/2004/02/mit/task"}
task = ET.fromstring(text.replace('encoding="UTF-16"', ""))
command = task.find("t:Actions/t:Exec/t:Command", ns).text
assert command == "C:\\Program Files\\Halvane\\" + sys.argv[2], command
description = task.find("t:RegistrationInfo/t:Description", ns).text
assert description.startswith(sys.argv[3]), description
PY
        fail "halvane-metrics-task.xml in $(basename "$zip")"
    unzip -p "$zip" "$top/README.txt" | sed 's/\r$//' > "$work/readme"
    check_windows_text "$zip" "$top/README.txt" "$work/readme"
    grep -q "^Version $version (build [0-9]*), $bits-bit\.$" "$work/readme" || fail "README.txt does not name version $version, $bits-bit"
    grep -q "Halvane$bits.exe" "$work/readme" && grep -q "Sennet$bits.dll" "$work/readme" ||
        fail "README.txt does not name the $bits-bit files"
    if grep -qE '@[A-Za-z_]+@' "$work/readme"; then fail "README.txt holds an unreplaced @ variable"; fi
    pass "$(basename "$zip"): programs, CR LF texts and README checked"
}

# The MSI's tables as msiinfo shows them: the architecture, the product's
# name, version, publisher and codes (the UpgradeCodes are fixed for good:
# a package with another one would install beside the old version instead
# of replacing it), a per-machine install into the architecture's Program
# Files, the Start menu shortcut, the major upgrade, and the same files as
# the zip, byte for byte.
upgrade_code_64='{CD83372E-2A87-4D82-92BB-76B64EA27535}'
upgrade_code_32='{32E14EBB-C74D-4086-822A-B438920A0007}'
build_number=$(sed -n 's/^set(HALVANE_BUILD_NUMBER \([0-9]*\))$/\1/p' "$source_dir/CMakeLists.txt")
# (Matches are counted, grep -c: under pipefail, grep -q ending before the
# writer would fail the pipeline now and then.)
# Rows only, tab-separated; in the work folder, where msiinfo leaves the
# streams of a table's binary column (Icon/).
table() { (cd "$work" && msiinfo export "$1" "$2") | tail -n +4 | tr -d '\r'; }
check_msi() {  # bits
    local bits=$1 msi=$packages/Halvane$1-$version.msi
    if [ ! -f "$msi" ]; then fail "no $(basename "$msi")"; return; fi
    local name upgrade_code program_files template
    name=$(basename "$msi")
    if [ "$bits" = 64 ]; then
        upgrade_code=$upgrade_code_64 program_files=ProgramFiles64Folder template='x64;1033'
    else
        upgrade_code=$upgrade_code_32 program_files=ProgramFilesFolder template='Intel;1033'
    fi
    msiinfo suminfo "$msi" | grep -cx "Template: $template" >/dev/null || fail "$name: template is not $template: $(msiinfo suminfo "$msi" | grep Template)"
    table "$msi" Property >"$work/properties"
    property() { awk -F'\t' -v name="$1" '$1 == name {print $2}' "$work/properties"; }
    local expected_property
    for expected_property in "ProductName=Halvane ($bits-bit)" "ProductVersion=$version.$build_number" "Manufacturer=ORVEL" \
            "ALLUSERS=1" "ARPPRODUCTICON=Halvane.ico" "ARPNOMODIFY=1"; do
        [ "$(property "${expected_property%%=*}")" = "${expected_property#*=}" ] ||
            fail "$name: ${expected_property%%=*} is '$(property "${expected_property%%=*}")'"
    done
    [ "$(property UpgradeCode | tr a-f A-F)" = "$upgrade_code" ] || fail "$name: UpgradeCode $(property UpgradeCode), not $upgrade_code"
    property ProductCode | grep -cx '{[0-9A-F]\{8\}-[0-9A-F]\{4\}-[0-9A-F]\{4\}-[0-9A-F]\{4\}-[0-9A-F]\{12\}}' >/dev/null ||
        fail "$name: ProductCode '$(property ProductCode)' is not a GUID"
    echo "$(property ProductCode)" >>"$work/product-codes"
    # Per machine, into Program Files\Halvane (lang\ below it) of its architecture.
    table "$msi" Directory | grep -cx "INSTALLDIR"$'\t'"$program_files"$'\t'"Halvane" >/dev/null ||
        fail "$name: INSTALLDIR is not Halvane in $program_files"
    table "$msi" Directory | grep -cx "LANGDIR"$'\t'"INSTALLDIR"$'\t'"lang" >/dev/null || fail "$name: no lang folder"
    # Every component 64-bit in the 64-bit package (their registry and
    # folders in the 64-bit view), none in the 32-bit one.
    local attributes=0
    [ "$bits" = 64 ] && attributes=256
    # (The remembered metrics settings have a registry value as key path: +4.)
    table "$msi" Component | awk -F'\t' -v a="$attributes" '$4 != a + ($1 == "MetricsSettings" ? 4 : 0) {bad = 1} END {exit bad}' ||
        fail "$name: a component's attributes are not $attributes"
    # The shortcut: Halvane in the Start menu, to the program, with its icon.
    table "$msi" Shortcut | awk -F'\t' '$2 == "ProgramMenuFolder" && $3 == "Halvane" && $5 == "[#Program]" && $9 == "Halvane.ico" {found = 1} END {exit !found}' ||
        fail "$name: no Start menu shortcut Halvane to the program: $(table "$msi" Shortcut)"
    table "$msi" File | awk -F'\t' -v p="Halvane$bits.exe" '$1 == "Program" && $3 == p {found = 1} END {exit !found}' ||
        fail "$name: the shortcut's file is not Halvane$bits.exe"
    table "$msi" Icon | grep -c '^Halvane\.ico' >/dev/null || fail "$name: no icon Halvane.ico"
    # The major upgrade: older versions of the same UpgradeCode found and
    # removed, a newer one refused.
    table "$msi" Upgrade | awk -F'\t' -v code="$upgrade_code" -v v="$version.$build_number" \
        'toupper($1) == code && $2 == "" && $3 == v && $7 == "WIX_UPGRADE_DETECTED" {old = 1}
         toupper($1) == code && $2 == v && $3 == "" && $7 == "WIX_DOWNGRADE_DETECTED" {newer = 1}
         END {exit !(old && newer)}' || fail "$name: Upgrade table: $(table "$msi" Upgrade)"
    table "$msi" InstallExecuteSequence | grep -c '^RemoveExistingProducts' >/dev/null || fail "$name: no RemoveExistingProducts"
    table "$msi" InstallExecuteSequence | grep -c '^FindRelatedProducts' >/dev/null || fail "$name: no FindRelatedProducts"
    # The metrics task (tests/packages/msi_test.sh installs it): the actions
    # as packaging/windows/msi_post.sh leaves them. Types: 50 a program a
    # property names, +64 exit code ignored, +256 rollback, +1024 deferred,
    # +2048 not impersonated; 51 sets a property.
    local system=SystemFolder programs=ProgramFilesFolder
    [ "$bits" = 64 ] && system=System64Folder programs=ProgramFiles64Folder
    table "$msi" CustomAction | awk -F'\t' '{print $1 "|" $2 "|" $3 "|" $4}' | grep -i 'metrics\|schtasks' | sort >"$work/actions"
    sort >"$work/expected-actions" <<ACTIONS
DefaultMetricsFile|2099|METRICS_FILE|[$programs]windows_exporter\textfile_inputs\halvane.prom
FindSchtasks|2099|SCHTASKS|[$system]schtasks.exe
MetricsTaskCreate|3122|SCHTASKS|/Create /TN "Halvane metrics" /XML "[#MetricsTask]" /F
MetricsTaskDelete|3186|SCHTASKS|/Delete /TN "Halvane metrics" /F
MetricsTaskProgram|3122|SCHTASKS|/Change /TN "Halvane metrics" /TR "\"[#Program]\" /prometheus \"[METRICS_FILE]\""
MetricsTaskRollback|3442|SCHTASKS|/Delete /TN "Halvane metrics" /F
RecallMetricsFile|2099|METRICS_FILE|[REMEMBERED_METRICS_FILE]
RecallMetricsTask|2099|METRICS_TASK|[REMEMBERED_METRICS_TASK]
ACTIONS
    diff "$work/expected-actions" "$work/actions" >"$work/actions.diff" || fail "$name: the metrics task's actions: $(cat "$work/actions.diff")"
    table "$msi" Component | awk -F'\t' '$1 == "MetricsSettings" && $5 == "METRICS_TASK=\"1\"" {found = 1} END {exit !found}' ||
        fail "$name: the remembered settings are not written only with METRICS_TASK=\"1\""
    [ "$(property SecureCustomProperties)" = 'WIX_DOWNGRADE_DETECTED;WIX_UPGRADE_DETECTED;METRICS_FILE;METRICS_TASK' ] ||
        fail "$name: SecureCustomProperties is '$(property SecureCustomProperties)'"
    # The files: exactly the zip's folder without CHANGELOG.txt, the same bytes.
    # (msiextract names the Program Files folder of one architecture and not
    # the other's: the listing is taken from the folder Halvane.)
    local extracted=$work/msi$bits zipped=$work/zip$bits listing expected installed
    mkdir -p "$extracted" "$zipped"
    msiextract -C "$extracted" "$msi" >/dev/null || { fail "$name: msiextract failed"; return; }
    unzip -q "$packages/Halvane$bits-$version.zip" -d "$zipped"
    installed=$(find "$extracted" -type d -name Halvane | head -1)
    listing=$(cd "$extracted" && find . -type f | sed 's|^\./||' | LC_ALL=C sort | paste -sd' ')
    expected="Halvane$bits.exe LICENSE-pci.ids.txt LICENSE-usb.ids.txt LICENSE.txt README.txt Sennet$bits.dll halvane-metrics-task.xml lang/1031.dll lang/1033.dll"
    [ -n "$installed" ] && [ "$listing" = "$(echo "$expected" | sed "s|\([^ ]*\)|${installed#"$extracted"/}/\1|g")" ] ||
        fail "$name holds: $listing"
    local file
    for file in $expected; do
        cmp -s "$installed/$file" "$zipped/Halvane$bits-$version/$file" || fail "$name: $file differs from the zip's"
    done
    pass "$name: tables (version $version.$build_number, UpgradeCode $upgrade_code, shortcut, major upgrade, metrics task) and files checked"
}

check_deb_file() {  # architecture
    local arch=$1 deb
    deb=$(deb_of "$arch")
    if [ ! -f "$deb" ]; then fail "no $(basename "$deb")"; return 1; fi
    local field value
    for field in "Package=halvane-report" "Version=$version-1" "Architecture=$arch" "Section=utils" "Priority=optional"; do
        value=$(dpkg-deb -f "$deb" "${field%%=*}")
        [ "$value" = "${field#*=}" ] || fail "control field ${field%%=*} is '$value', not '${field#*=}'"
    done
    dpkg-deb -f "$deb" Depends | grep -q 'libc6 (>=' || fail "Depends does not name libc6: $(dpkg-deb -f "$deb" Depends)"
    dpkg-deb -f "$deb" Maintainer | grep -q '^[^<]* <[^@>]*@[^>]*>$' || fail "Maintainer is not 'Name <address>'"

    local contents expected
    contents=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $1, $6}' | sort)
    expected=$(printf '%s\n' \
        "-rwxr-xr-x ./usr/bin/halvane-report" \
        "-rw-r--r-- ./lib/systemd/system/halvane-metrics-watch.service" \
        "-rw-r--r-- ./lib/systemd/system/halvane-metrics.service" \
        "-rw-r--r-- ./lib/systemd/system/halvane-metrics.timer" \
        "-rw-r--r-- ./usr/share/doc/halvane-report/changelog.Debian.gz" \
        "-rw-r--r-- ./usr/share/doc/halvane-report/changelog.gz" \
        "-rw-r--r-- ./usr/share/doc/halvane-report/copyright" \
        "-rw-r--r-- ./usr/share/halvane-report/halvane-rules.yml" \
        "-rw-r--r-- ./usr/share/lintian/overrides/halvane-report" \
        "-rw-r--r-- ./usr/share/man/man1/halvane-report.1.gz" | sort)
    if [ "$contents" = "$expected" ]; then pass "$(basename "$deb") holds exactly its files with their modes"
    else fail "$(basename "$deb") holds:"$'\n'"$contents"; fi
    dpkg-deb -c "$deb" | awk '$2 != "root/root" {bad = 1} END {exit bad}' || fail "files not owned by root/root"

    check_maintainer_scripts "$deb"

    rm -rf "$work/deb"
    mkdir -p "$work/deb"
    dpkg-deb -x "$deb" "$work/deb"
    check_program_machine "$arch" "$deb" "$work/deb/usr/bin/halvane-report"
    local doc=$work/deb/usr/share/doc/halvane-report
    gzip -t "$doc/changelog.gz" "$doc/changelog.Debian.gz" "$work/deb/usr/share/man/man1/halvane-report.1.gz" ||
        fail "a compressed file is not gzip"
    cmp -s <(zcat "$doc/changelog.gz") "$source_dir/CHANGELOG.md" || fail "changelog.gz is not CHANGELOG.md"
    zcat "$doc/changelog.Debian.gz" | head -1 | grep -q "^halvane-report ($version-1) " ||
        fail "changelog.Debian.gz does not start with version $version-1"
    cmp -s "$work/deb/usr/share/halvane-report/halvane-rules.yml" "$source_dir/packaging/prometheus/halvane-rules.yml" ||
        fail "the .deb's halvane-rules.yml differs from packaging/prometheus/halvane-rules.yml"
    # The copyright file covers the project and both lists, each licence given.
    local copyright=$doc/copyright
    head -1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
        fail "copyright is not in the machine-readable format"
    for files in '*' data/pci.ids data/usb.ids; do
        grep -qxF "Files: $files" "$copyright" || fail "copyright has no Files: $files paragraph"
    done
    for license in GPL-2+ BSD-3-clause; do
        grep -qxF "License: $license" "$copyright" || fail "copyright has no License: $license paragraph"
    done
    cmp -s <(awk -v RS= '/^License: BSD-3-clause\n/' "$copyright" | sed '1d; s/^ //; s/^\.$//') \
        <(sed '1,4d' "$source_dir/LICENSE") || fail "copyright's BSD-3-clause text is not the project's LICENSE"

    # Built with Debian's hardening flags. Control-flow protection is not
    # asked for: Debian 12's C start files carry no CET note, so no program
    # built on it has one (/usr/bin/ls neither).
    if hardening-check --nocfprotection "$work/deb/usr/bin/halvane-report" >"$work/hardening"; then
        pass "hardening-check: $(grep -c ': yes' "$work/hardening") protections found"
    else
        fail "hardening-check: $(cat "$work/hardening")"
    fi

    echo "== lintian $(basename "$deb")"
    lintian --fail-on error -I "$deb" 2>&1 | grep -v '^running with root privileges' | tee "$work/lintian"
    [ "${PIPESTATUS[0]}" -eq 0 ] && pass "lintian reports no errors" || fail "lintian reports errors"
    if grep -q 'hardening-' "$work/lintian"; then fail "lintian names missing hardening"; fi
}

# The program is built for the package's architecture, and the package asks
# for a C library at least as new as the newest symbol version the program
# binds (a cross build states the dependency instead of dpkg-shlibdeps
# finding it).
check_program_machine() {  # architecture, .deb, program
    local arch=$1 deb=$2 program=$3 needed stated
    file -b "$program" | grep -q "ELF 64-bit LSB .*, ${elf_machine[$arch]}," ||
        fail "$(basename "$deb"): the program is not for ${elf_machine[$arch]}: $(file -b "$program")"
    needed=$(objdump -T "$program" | grep -o 'GLIBC_[0-9.]*' | sed 's/GLIBC_//' | sort -uV | tail -1)
    stated=$(dpkg-deb -f "$deb" Depends | sed -n 's/.*libc6 (>= \([0-9.]*\)).*/\1/p')
    if [ -z "$needed" ] || [ -z "$stated" ]; then
        fail "$(basename "$deb"): glibc needed '$needed', libc6 stated '$stated'"
    elif dpkg --compare-versions "$stated" ge "$needed"; then
        pass "$(basename "$deb"): Depends libc6 (>= $stated), the program binds glibc $needed"
    else
        fail "$(basename "$deb"): Depends libc6 (>= $stated), but the program binds glibc $needed"
    fi
    if objdump -p "$program" | awk '$1 == "NEEDED" && $2 != "libc.so.6" && $2 !~ /^ld-linux/ {bad = 1} END {exit !bad}'; then
        fail "$(basename "$deb"): the program needs more than the C library: $(objdump -p "$program" | awk '$1 == "NEEDED" {print $2}' | paste -sd' ')"
    fi
}

# The units' maintainer scripts are there and whole (what they do is tried
# through apt: tests/packages/apt_test.sh).
check_maintainer_scripts() {  # .deb
    local deb=$1 control=$work/control script
    rm -rf "$control"
    dpkg-deb -e "$deb" "$control"
    for script in postinst prerm postrm; do
        [ -x "$control/$script" ] || { fail "$(basename "$deb") has no executable $script"; continue; }
        sh -n "$control/$script" || fail "$(basename "$deb"): $script is not valid sh"
        if grep -q '@[A-Z_]*@' "$control/$script"; then fail "$(basename "$deb"): $script holds an unreplaced @ variable"; fi
    done
}

installed_by_us=no
remove_package() {
    if [ "$installed_by_us" = yes ]; then
        dpkg --purge halvane-report >/dev/null 2>&1 || echo "FAIL: could not remove halvane-report"
        installed_by_us=no
    fi
    rm -rf "$work"
}
trap remove_package EXIT
trap 'exit 130' INT TERM HUP

# dpkg -i, waiting while another dpkg or apt run holds dpkg's lock.
dpkg_install() {
    local tries=0 out
    while true; do
        out=$(dpkg -i "$1" 2>&1) && return 0
        case $out in
            *"dpkg frontend lock"*|*"lock was locked"*|*"is locked by another process"*) ;;
            *) echo "$out"; return 1 ;;
        esac
        tries=$((tries + 1))
        [ $tries -lt 60 ] || { echo "$out"; return 1; }
        sleep 5
    done
}

check_install() {
    if dpkg-query -W -f='${Status}' halvane-report 2>/dev/null | grep -q 'ok installed'; then
        fail "halvane-report is already installed here; remove it to let the test install its own"
        return
    fi
    [ "$(id -u)" -eq 0 ] || { fail "installing the .deb needs root"; return; }
    installed_by_us=yes
    dpkg_install "$deb" || { fail "dpkg -i $(basename "$deb")"; return; }
    pass "installed with dpkg"
    local path out page
    path=$(command -v halvane-report)
    [ "$path" = /usr/bin/halvane-report ] || fail "halvane-report from PATH is '$path'"
    out=$(cd / && env -i PATH=/usr/bin:/bin halvane-report --version)
    head -1 <<<"$out" | grep -q "^halvane-report (Halvane) $version, build [0-9]*$" &&
        pass "halvane-report --version: $(head -1 <<<"$out")" || fail "halvane-report --version printed: $out"
    page=$(man -w halvane-report)
    [ "$page" = /usr/share/man/man1/halvane-report.1.gz ] && pass "man -w halvane-report: $page" ||
        fail "man -w halvane-report gave '$page'"
    MANWIDTH=80 man halvane-report 2>"$work/man.err" | grep -q '^NAME' || fail "man halvane-report shows no NAME section"
    [ ! -s "$work/man.err" ] || fail "man halvane-report warns: $(cat "$work/man.err")"
    for unit in halvane-metrics.service halvane-metrics.timer halvane-metrics-watch.service; do
        grep -q '^ExecStart=/usr/bin/halvane-report \|^OnUnitActiveSec=' "/lib/systemd/system/$unit" ||
            fail "no $unit installed in /lib/systemd/system"
    done
    if command -v promtool >/dev/null; then
        promtool check rules /usr/share/halvane-report/halvane-rules.yml >/dev/null &&
            pass "promtool accepts the installed /usr/share/halvane-report/halvane-rules.yml" ||
            fail "promtool refuses the installed halvane-rules.yml"
    fi
    dpkg --purge halvane-report >/dev/null || fail "dpkg --purge halvane-report"
    installed_by_us=no
    if dpkg-query -W -f='${Status}' halvane-report 2>/dev/null | grep -q 'ok installed' ||
        [ -e /usr/bin/halvane-report ] || [ -e /usr/share/man/man1/halvane-report.1.gz ] ||
        [ -e /usr/share/doc/halvane-report ] || [ -e /usr/share/halvane-report ] ||
        [ -e /lib/systemd/system/halvane-metrics-watch.service ]; then
        fail "halvane-report left files after removal"
    else
        pass "removed with dpkg --purge, nothing left"
    fi
}

# SHA256SUMS: every other file of the folder (packages, bills of materials,
# signatures), each sum right.
check_sums() {
    local sums=$packages/SHA256SUMS listed present
    if [ ! -f "$sums" ]; then fail "no SHA256SUMS"; return; fi
    listed=$(sed 's/^[0-9a-f]\{64\}  //' "$sums" | LC_ALL=C sort)
    present=$(cd "$packages" && find . -type f ! -name SHA256SUMS -printf '%P\n' | LC_ALL=C sort)
    [ "$listed" = "$present" ] || fail "SHA256SUMS lists other files than the folder holds:"$'\n'"$(diff <(echo "$listed") <(echo "$present"))"
    (cd "$packages" && sha256sum --quiet --strict -c SHA256SUMS) >"$work/sums.log" 2>&1 ||
        fail "sha256sum -c SHA256SUMS: $(head -3 "$work/sums.log")"
    pass "SHA256SUMS covers the $(echo "$present" | wc -l) other files and each sum is right"
}

# The bills of materials: valid CycloneDX 1.5, naming the versions this
# build used, and a wrong one refused (/usr/bin/python3: Debian's jsonschema).
check_boms() {
    /usr/bin/python3 "$source_dir/tests/packages/bom_check.py" "$packages" "$source_dir" || fail "bills of materials"
    /usr/bin/python3 "$source_dir/tests/packages/bom_check_test.py" "$packages" "$source_dir" >"$work/bom-test.log" 2>&1 &&
        pass "bom_check.py refuses each wrong bill of materials ($(tail -3 "$work/bom-test.log" | grep -o 'Ran [0-9]* tests'))" ||
        { cat "$work/bom-test.log"; fail "bom_check_test.py"; }
}

check_sums
check_boms
check_zip 64
check_zip 32
: >"$work/product-codes"
check_msi 64
check_msi 32
[ "$(sort -u "$work/product-codes" | wc -l)" -eq 2 ] || fail "the two MSIs share a ProductCode: $(cat "$work/product-codes")"
# The 64-bit MSI installed, upgraded and removed under Wine, in a prefix of
# its own in the build tree (the 32-bit one: msi_install in the emulated x86
# machine, scripts/test-x86.sh).
timeout 900 bash "$source_dir/tests/packages/msi_test.sh" "$packages" "$source_dir/build/windows-x64" ||
    fail "the 64-bit MSI under Wine"
deb_checked=no
for deb_arch in "${deb_architectures[@]}"; do
    if check_deb_file "$deb_arch" && [ "$deb_arch" = "$arch" ]; then deb_checked=yes; fi
done
if [ "$deb_checked" = yes ] && [ "$install_checks" = yes ]; then
    # One install at a time on this machine, whoever runs the test.
    exec 9>/var/lock/halvane-package-test.lock
    flock 9
    check_install
fi

echo
ls -l "$packages"
if [ "$failures" -gt 0 ]; then
    echo "package checks: $failures failed"
    exit 1
fi
echo "package checks: all passed"
