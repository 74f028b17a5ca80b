#!/usr/bin/env bash
# Layers only look down: fails, naming file and line, when a source under a
# lower layer includes one above it, or when the portable core includes a
# Windows header.
# usage: layers_test.sh SOURCE_DIR
set -uo pipefail
root=$1
status=0

# refuse WHAT PATTERN PATH... : every #include matching PATTERN under PATH is
# a fault.
refuse() {
    local what=$1 pattern=$2
    shift 2
    local found
    found=$(cd "$root" && grep -rnE --include='*.cpp' --include='*.h' "^[[:space:]]*#[[:space:]]*include[[:space:]]*[<\"]($pattern)" "$@" 2>/dev/null)
    if [ -n "$found" ]; then
        echo "$what:"
        echo "$found"
        status=1
    fi
}

refuse "a lower layer includes app/" 'app/' catalogue discovery report ui console
refuse "the Windows scan includes the program's windows or texts" 'app/|lang/|ui/' discovery/win
# The support library's records and the Windows owners are the bottom of the
# Windows layers: the program, its texts, the scan and the support library
# itself all build on them. (The texts' ids they mention are named in comments.)
refuse "platform/ includes a layer above it" 'app/|lang/|ui/|report/|discovery/|console/|support/|catalogue/|text/' platform
# The portable core: catalogue/, text/, and discovery/ and report/ without
# their platform folders.
core=(catalogue text)
for folder in discovery report; do
    for file in "$root/$folder"/*.cpp "$root/$folder"/*.h; do
        [ -e "$file" ] && core+=("${file#"$root"/}")
    done
done
windows_headers='windows\.h|winbase\.h|windef\.h|winuser\.h|commctrl\.h|commdlg\.h|setupapi\.h|cfgmgr32\.h|shlwapi\.h|shellapi\.h|objbase\.h|dbt\.h|devguid\.h'
refuse "the portable core includes a Windows header" "$windows_headers" "${core[@]}"
exit $status
