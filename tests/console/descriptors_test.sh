#!/usr/bin/env bash
# Started as a process that inherited nearly all the descriptors its limit
# allows (1,018 under the usual 1,024), halvane-report closes the files it
# put off closing and opens again when an open fails with EMFILE; a read that
# succeeded so must not be taken for a failure because errno still says
# EMFILE. Every function here has a current width of 63, which a function in
# D3cold shows and which is no width: it is not known, not a read that failed.
# --prometheus, --json and -lv are written whole, with status 0, saying
# nothing.
# usage: descriptors_test.sh HALVANE_REPORT
set -uo pipefail
report=$1
source "$(dirname "$0")/test_kit.sh" descriptors
for port in 1 2 3 4 5 6 7 8; do
    path=pci0000:00/0000:00:0$port.0
    pci_at "$path" vendor=0x8086 device=0x0041 class=0x060400 "max_link_speed=8.0 GT/s PCIe" \
        "current_link_speed=8.0 GT/s PCIe" max_link_width=16 current_link_width=63
    for function in 0 1 2 3; do
        pci_at "$path/0000:0$port:00.$function" vendor=0x8086 device=0x1533 class=0x020000 \
            "max_link_speed=8.0 GT/s PCIe" "current_link_speed=8.0 GT/s PCIe" max_link_width=4 current_link_width=63 \
            aer_dev_correctable="TOTAL_ERR_COR 1" aer_dev_nonfatal="TOTAL_ERR_NONFATAL 0" aer_dev_fatal="TOTAL_ERR_FATAL 0"
    done
done

# run_pressed OUT ERR OPTION...: the program under a limit of 1,024 with
# descriptors 3 to 1,020 inherited, so three are left to it.
run_pressed() {
    local out=$1 err=$2
    shift 2
    (
        ulimit -n 1024 || exit 125
        for ((fd = 3; fd <= 1020; fd++)); do eval "exec $fd</dev/null" || exit 125; done
        exec "$report" "$@" --sys-root "$root" >"$out" 2>"$err"
    )
}

for form in --prometheus --json -lv; do
    run_pressed "$dir/out" "$dir/err" $form
    status=$?
    [ $status != 125 ] || { echo "SKIP: cannot set up the descriptors"; exit 77; }
    [ $status = 0 ] || fail "$form under descriptor pressure: status $status: $(head -3 "$dir/err")"
    [ ! -s "$dir/err" ] || fail "$form under descriptor pressure said: $(head -3 "$dir/err")"
    case $form in
    --prometheus) want=$(grep -c '^halvane_device_info{' "$dir/out") && [ "$want" = 40 ] ||
        fail "--prometheus: $want device series, not 40" ;;
    --json) /usr/bin/python3 -c 'import json, sys; d = json.load(open(sys.argv[1])); assert len(d["devices"]) == 40, len(d["devices"]); assert all(x["link"]["width"] is None for x in d["devices"])' "$dir/out" ||
        fail "--json: not the 40 functions with widths not known" ;;
    -lv) [ "$(grep -c 'Link: 8GT/s x? ' "$dir/out")" = 40 ] || fail "-lv: not 40 links of width ?" ;;
    esac
    echo "ok   $form under 1,018 inherited descriptors: whole, status 0, nothing said"
done
