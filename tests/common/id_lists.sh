#!/usr/bin/env bash
# Fills expected text in with what the vendored ID lists hold now, so that
# end-to-end cases follow the lists when data/ is refreshed. Copies standard
# input to standard output with each of these replaced (bus: pci or usb,
# identifiers in hex):
#   {bus:vendors} {bus:devices}   how many vendor and device rows the list has
#   {bus:VVVV}                    the vendor's listed name
#   {bus:VVVV:DDDD}               the device's listed name
#   {bus:version} {bus:date}      the list header's "# Version:" and "# Date:"
#                                 values ("unknown" when it has none)
# An identifier the list lacks gives the program's fallback, "ID: 0x" and
# at least four lower-case digits. Names stay as the lists hold them (UTF-8).
#
# usage: id_lists.sh LISTS_DIR <TEXT
set -euo pipefail
lists=$1
[ -r "$lists/pci.ids" ] && [ -r "$lists/usb.ids" ] || { echo "id_lists.sh: no ID lists in $lists" >&2; exit 1; }
LC_ALL=C awk '
    BEGIN { keys["version"] = "Version"; keys["date"] = "Date" }
    function hex(text,   i, value) {
        value = 0
        text = tolower(text)
        for (i = 1; i <= length(text); ++i) value = value * 16 + index("0123456789abcdef", substr(text, i, 1)) - 1
        return value
    }
    function fallback(id) { return sprintf("ID: 0x%04x", id) }
    FNR == 1 && FILENAME != "-" { bus = FILENAME ~ /usb\.ids$/ ? "usb" : "pci"; over = 0; header = 1
               fact[bus, "version"] = fact[bus, "date"] = "unknown" }
    FILENAME != "-" && header && /^#/ {
        for (key in keys) if (fact[bus, key] == "unknown" && match($0, "^#[ \t]*" keys[key] ":[ \t]*")) {
            value = substr($0, RLENGTH + 1)
            sub(/[ \t]+$/, "", value)
            if (value != "") fact[bus, key] = value
        }
    }
    FILENAME != "-" && !over {
        if ($0 ~ /^#/ || $0 == "") next
        header = 0
        if ($0 ~ /^\t[0-9a-fA-F][0-9a-fA-F][0-9a-fA-F][0-9a-fA-F]  /) {
            name[bus, vendor, hex(substr($0, 2, 4))] = substr($0, 8)
            ++count[bus, "devices"]
        } else if ($0 ~ /^[0-9a-fA-F][0-9a-fA-F][0-9a-fA-F][0-9a-fA-F]  /) {
            vendor = hex(substr($0, 1, 4))
            name[bus, vendor] = substr($0, 7)
            ++count[bus, "vendors"]
        } else if ($0 !~ /^\t/) {
            over = 1  # the sections after the vendors
        }
        next
    }
    FILENAME == "-" {
        out = ""
        line = $0
        while (match(line, /\{(pci|usb):[0-9a-zA-Z]+(:[0-9a-fA-F]+)?\}/)) {
            token = substr(line, RSTART + 1, RLENGTH - 2)
            n = split(token, part, ":")
            if (part[2] == "vendors" || part[2] == "devices")
                text = count[part[1], part[2]] + 0
            else if (part[2] == "version" || part[2] == "date")
                text = fact[part[1], part[2]]
            else if (n == 2)
                text = ((part[1], hex(part[2])) in name) ? name[part[1], hex(part[2])] : fallback(hex(part[2]))
            else
                text = ((part[1], hex(part[2]), hex(part[3])) in name) ? name[part[1], hex(part[2]), hex(part[3])] \
                                                                       : fallback(hex(part[3]))
            out = out substr(line, 1, RSTART - 1) text
            line = substr(line, RSTART + RLENGTH)
        }
        print out line
    }
' "$lists/pci.ids" "$lists/usb.ids" -
