#!/usr/bin/env bash
# Static checks of the folder a user copies, for either build:
#   pe_check.sh OBJDUMP DIST_DIR BITS
# The program, the support library and both language libraries are PE files
# of the build's machine; the program imports the support library by ordinal
# only (2, 3, 4, 11, 12, 16), which exports exactly those ordinals and no
# names; the language libraries hold resources and nothing else; the program
# and the support library take the stack protector's guard from
# RtlGenRandom, not through libssp's crypto provider.
set -uo pipefail
objdump=$1 dist=$2 bits=$3
case $bits in
    64) format=pei-x86-64 ;;
    32) format=pei-i386 ;;
    *) echo "bits must be 64 or 32"; exit 2 ;;
esac
program=$dist/Halvane$bits.exe
sennet=$dist/Sennet$bits.dll
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

for file in "$program" "$sennet" "$dist/lang/1031.dll" "$dist/lang/1033.dll"; do
    [ -f "$file" ] || { fail "missing $file"; continue; }
    "$objdump" -f "$file" | grep -q "file format $format" || fail "$file is not $format"
done
[ -f "$program" ] && [ -f "$sennet" ] || { echo "$failures failure(s)"; exit 1; }

# The import block of Sennet in the program: every entry by ordinal, no name
# (no name; the ordinal is the low 16 bits of the import thunk).
imports=$("$objdump" -p "$program" | awk -v dll="Sennet$bits.dll" '
    $0 ~ "DLL Name: " dll { inside = 1; next }
    inside && /DLL Name:/ { inside = 0 }
    inside && NF == 3 && $3 == "<none>" { print substr($1, length($1) - 3) }
    inside && NF == 3 && $3 != "<none>" { print "named:" $3 }' |
    while read -r entry; do [[ $entry == named:* ]] && echo "$entry" || echo $((16#$entry)); done | sort -n | tr '\n' ' ')
[ "$imports" = "2 3 4 11 12 16 " ] || fail "program imports from Sennet$bits.dll: '$imports'"

# The export table: exactly the six ordinals, an empty name table.
exports=$("$objdump" -p "$sennet" | awk '
    /^Export Address Table -- Ordinal Base/ { inside = 1; next }
    inside && /^$/ { inside = 0 }
    inside && /\+base\[/ { gsub(/.*\+base\[ */, ""); gsub(/\].*/, ""); print }' | sort -n | tr '\n' ' ')
[ "$exports" = "2 3 4 11 12 16 " ] || fail "Sennet$bits.dll exports ordinals '$exports'"
names=$("$objdump" -p "$sennet" | awk '/^\[Ordinal\/Name Pointer\] Table/ { inside = 1; next } inside && /^$/ { exit } inside { print }')
[ -z "$names" ] || fail "Sennet$bits.dll exports names: $names"

# libssp's guard setup is the only user of CryptAcquireContext here: with it
# every start loads the RSA provider once per module.
for file in "$program" "$sennet"; do
    dlls=$("$objdump" -p "$file")
    grep -q "CryptAcquireContext" <<<"$dlls" && fail "$(basename "$file") sets its stack guard through libssp"
    grep -q "SystemFunction036" <<<"$dlls" || fail "$(basename "$file") does not take its stack guard from RtlGenRandom"
done

for code in 1031 1033; do
    library=$dist/lang/$code.dll
    [ -f "$library" ] || continue
    headers=$("$objdump" -h -p "$library")
    grep -Eq "AddressOfEntryPoint[[:space:]]+0+$" <<<"$headers" || fail "$code.dll has an entry point"
    sections=$(awk '/^ +[0-9]+ \./ { print $2 }' <<<"$headers" | tr '\n' ' ')
    [ "$sections" = ".rsrc " ] || fail "$code.dll has sections '$sections', expected only .rsrc"
    grep -q "DLL Name:" <<<"$headers" && fail "$code.dll imports something"
    grep -q "relocations stripped" <<<"$headers" && fail "$code.dll cannot be placed at another address"
done

[ "$failures" -eq 0 ] && echo "the Halvane$bits folder passes" || echo "$failures failure(s)"
[ "$failures" -eq 0 ]
