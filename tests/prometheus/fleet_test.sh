#!/usr/bin/env bash
# A fleet on the real engine: Debian's Prometheus on 127.0.0.1 scrapes three
# node_exporters on loopback ports, each serving the halvane-report metrics of
# one made-up machine (a --sys-root tree of its own), with the shipped rules
# loaded; scrapes and rule evaluations every second. Machine m2 gains a
# network card and its file is rewritten: the hardware-changed alert must
# fire for m2 alone (from /api/v1/alerts), and one PromQL query over the
# fleet must name m2 and the added card. Machine m4's graphics card, behind
# a x16 port, trains at x4 in its next scan: the health series and the
# narrowed-link rule's own expression must select m4 and that card alone,
# and the rule must be pending for it (its hour is promtool's to check).
# Every wait is bounded; every process started here is stopped at the end,
# also when a check fails.
# usage: fleet_test.sh HALVANE_REPORT RULES
set -uo pipefail
report=$1 rules=$2
here=$(cd "$(dirname "$0")" && pwd)
for tool in prometheus prometheus-node-exporter curl; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed (scripts/setup.sh installs it)"; exit 77; }
done
source "$here/../console/test_kit.sh" fleet
started=()
stop_all() {
    local pid
    for pid in "${started[@]}"; do kill "$pid" 2>/dev/null; done
    for pid in "${started[@]}"; do wait "$pid" 2>/dev/null; done
    cleanup
}
trap stop_all EXIT
begun=$(date +%s.%N)

free_ports() {  # N free loopback ports, held until all are known so they differ
    /usr/bin/python3 -c '
import socket, sys
held = [socket.socket() for _ in range(int(sys.argv[1]))]
for s in held: s.bind(("127.0.0.1", 0))
print(" ".join(str(s.getsockname()[1]) for s in held))' "$1"
}
read -r -a ports <<<"$(free_ports 5)"
server=127.0.0.1:${ports[4]}

# query PROMQL [AT]: the API's JSON answer (every request bounded to 5 s).
query() {
    curl -sf --max-time 5 "http://$server/api/v1/query" --data-urlencode "query=$1" ${2:+--data-urlencode "time=$2"}
}
# wait_for SECONDS COMMAND...: COMMAND tried every 0.2 s until it succeeds;
# false when it never did.
wait_for() {
    local seconds=$1 tries
    shift
    for tries in $(seq $((seconds * 5))); do
        "$@" && return 0
        sleep 0.2
    done
    return 1
}
json() { /usr/bin/python3 -c "import json, sys; d = json.load(sys.stdin); $1"; }

# Four machines; m2 will gain a network card, m4's link will narrow.
machine() {  # NAME: writes its metrics into $dir/NAME/textfile
    mkdir -p "$dir/$1/textfile"
    "$report" --prometheus --sys-root "$dir/$1/sys" -o "$dir/$1/textfile/halvane.prom" || fail "halvane-report for $1"
}
root=$dir/m1/sys
device pci/devices/0000:00:00.0 vendor=0x8086 device=0x1237 class=0x060000
device usb/devices/1-1 idVendor=046d idProduct=c52b bDeviceClass=00
bind usb/devices/1-1 usb
root=$dir/m2/sys
device pci/devices/0000:00:00.0 vendor=0x8086 device=0x1237 class=0x060000
device pci/devices/0000:00:1f.2 vendor=0x8086 device=0x2922 class=0x010601
bind pci/devices/0000:00:1f.2 ahci
root=$dir/m3/sys
device pci/devices/0000:00:00.0 vendor=0x1022 device=0x1450 class=0x060000
# m4: a graphics card at x16 behind a x16 root port, with AER totals.
root=$dir/m4/sys
g16="16.0 GT/s PCIe"
pci_at pci0000:00/0000:00:01.0 vendor=0x1022 device=0x1453 class=0x060400 "max_link_speed=$g16" max_link_width=16 \
    "current_link_speed=$g16" current_link_width=16
card() {  # WIDTH: the card's link at that width
    pci_at pci0000:00/0000:00:01.0/0000:01:00.0 vendor=0x10de device=0x2684 class=0x030000 "max_link_speed=$g16" \
        max_link_width=16 "current_link_speed=$g16" "current_link_width=$1" "aer_dev_correctable=TOTAL_ERR_COR 2" \
        "aer_dev_nonfatal=TOTAL_ERR_NONFATAL 0" "aer_dev_fatal=TOTAL_ERR_FATAL 0"
}
card 16
bind pci/devices/0000:01:00.0 nvidia
for m in m1 m2 m3 m4; do machine $m; done

for i in 0 1 2 3; do
    prometheus-node-exporter --web.listen-address="127.0.0.1:${ports[$i]}" --collector.disable-defaults \
        --collector.textfile --collector.textfile.directory="$dir/m$((i + 1))/textfile" >"$dir/exporter$i.log" 2>&1 &
    started+=($!)
done
cat >"$dir/prometheus.yml" <<YAML
global:
  scrape_interval: 1s
  scrape_timeout: 1s
  evaluation_interval: 1s
rule_files: ["$rules"]
scrape_configs:
  - job_name: halvane
    static_configs:
      - {targets: ["127.0.0.1:${ports[0]}"], labels: {machine: m1}}
      - {targets: ["127.0.0.1:${ports[1]}"], labels: {machine: m2}}
      - {targets: ["127.0.0.1:${ports[2]}"], labels: {machine: m3}}
      - {targets: ["127.0.0.1:${ports[3]}"], labels: {machine: m4}}
YAML
prometheus --config.file="$dir/prometheus.yml" --storage.tsdb.path="$dir/data" --web.listen-address="$server" \
    >"$dir/prometheus.log" 2>&1 &
started+=($!)
server_up() {
    kill -0 "${started[4]}" 2>/dev/null || { tail -20 "$dir/prometheus.log"; fail "prometheus ended"; }
    query 'count(halvane_fingerprint{kind="machine"}) == 4' | json 'sys.exit(len(d["data"]["result"]) != 1)' 2>/dev/null
}
wait_for 60 server_up || fail "four machines' fingerprints not in Prometheus within 60 s"
# Every alert of the shipped file, by its name.
alerts=$(sed -n 's/^ *- alert: *\([A-Za-z]*\).*/\1/p' "$rules" | sort | tr '\n' ' ')
[ "$(wc -w <<<"$alerts")" -ge 9 ] || fail "the rules file names too few alerts: $alerts"
rules_loaded() {
    curl -sf --max-time 5 "http://$server/api/v1/rules" |
        ALERTS=$alerts json 'import os; sys.exit(" ".join(sorted(r["name"] for g in d["data"]["groups"] for r in g["rules"])) + " " != os.environ["ALERTS"])'
}
wait_for 10 rules_loaded || fail "the rules ($alerts) not loaded within 10 s"
ready=$(date +%s.%N)

# The fleet before: no hardware-changed alert, nothing firing.
firing() {  # the firing alerts as "NAME machine instance" lines
    curl -sf --max-time 5 "http://$server/api/v1/alerts" |
        json 'print("\n".join(sorted(" ".join(str(a["labels"].get(k)) for k in ("alertname", "machine", "instance"))
                                      for a in d["data"]["alerts"] if a["state"] == "firing")))'
}
before=$(firing) || fail "cannot read /api/v1/alerts"
[ -z "$before" ] || fail "alerts firing before any change: $before"
at=$(query 'time()' | json 'print(d["data"]["result"][0])') || fail "no time from Prometheus"
# A scrape that began before that moment has ended within its 1 s timeout.
sleep 1

root=$dir/m2/sys
device pci/devices/0000:00:03.0 vendor=0x1af4 device=0x1041 class=0x020000
bind pci/devices/0000:00:03.0 virtio-pci
machine m2
root=$dir/m4/sys
card 4
machine m4
changed=$(date +%s.%N)

alert_fired() { [ "$(firing)" = "HalvaneHardwareChanged m2 127.0.0.1:${ports[1]}" ]; }
wait_for 30 alert_fired || fail "HalvaneHardwareChanged not firing for m2 alone within 30 s; firing: $(firing)"
fired=$(date +%s.%N)

# Which machine gained which device: present now, absent before the change.
added=$(query "halvane_device_info unless halvane_device_info @ $at" |
    json 'print("\n".join("%(machine)s %(instance)s %(address)s %(vendor_id)s:%(device_id)s %(driver)s" % r["metric"]
                          for r in d["data"]["result"]))') ||
    fail "the query of added devices failed"
[ "$added" = "m2 127.0.0.1:${ports[1]} 0000:00:03.0 1af4:1041 virtio-pci" ] || fail "added devices: '$added'"
# The other machines stayed as they were (a narrower link is the same hardware).
unchanged=$(query 'changes(halvane_fingerprint{kind="machine"}[1d]) == 0' | json 'print(" ".join(sorted(r["metric"]["machine"] for r in d["data"]["result"])))')
[ "$unchanged" = "m1 m3 m4" ] || fail "machines with an unchanged fingerprint: '$unchanged'"

# m4's link: the health series, the fault count and the rule's own
# expression each select m4's card alone, and the rule waits out its hour.
narrowed_rule=$(curl -sf --max-time 5 "http://$server/api/v1/rules" |
    json 'print(next(r["query"] for g in d["data"]["groups"] for r in g["rules"] if r["name"] == "HalvanePcieLinkNarrowed"))') ||
    fail "no HalvanePcieLinkNarrowed rule"
selected() {  # PROMQL [AT]: the machines and addresses it selects, as "m4 0000:01:00.0 ..."
    query "$@" | json 'print(" ".join(sorted("%s %s" % (r["metric"]["machine"], r["metric"].get("address", "-"))
                                            for r in d["data"]["result"])))'
}
narrow_seen() { [ "$(selected "$narrowed_rule")" = "m4 0000:01:00.0" ]; }
wait_for 10 narrow_seen || fail "the narrowed-link rule ($narrowed_rule) selects '$(selected "$narrowed_rule")'"
[ -z "$(selected "$narrowed_rule" "$at")" ] || fail "the narrowed-link rule selected '$(selected "$narrowed_rule" "$at")' before"
# Each check: the query, the moment (empty: now), what it must select.
checks=('halvane_pcie_link_width{kind="current"} < 16' '' 'm4 0000:01:00.0'
        'halvane_pcie_link_narrowed == 0' "$at" 'm4 0000:01:00.0'
        'halvane_devices_with_fault > 0' '' 'm4 -'
        'halvane_devices_with_fault > 0' "$at" ''
        'halvane_pcie_aer_errors_total{severity="correctable"} == 2' '' 'm4 0000:01:00.0'
        'halvane_pcie_link_speed_gts{kind="port_max"} == 16' '' 'm4 0000:01:00.0')
for ((i = 0; i < ${#checks[@]}; i += 3)); do
    got=$(selected "${checks[i]}" ${checks[i + 1]:+"${checks[i + 1]}"}) || fail "the query ${checks[i]} failed"
    [ "$got" = "${checks[i + 2]}" ] || fail "${checks[i]}${checks[i + 1]:+ at $at} selects '$got', not '${checks[i + 2]}'"
done
pending() {
    curl -sf --max-time 5 "http://$server/api/v1/alerts" |
        json 'print(" ".join(sorted("%s %s %s" % (a["labels"]["alertname"], a["labels"]["machine"], a["state"]) for a in d["data"]["alerts"] if a["labels"]["alertname"] != "HalvaneHardwareChanged")))'
}
is_pending() { [ "$(pending)" = "HalvanePcieLinkNarrowed m4 pending" ]; }
wait_for 10 is_pending || fail "health alerts: '$(pending)', not the narrowed link pending for m4"

awk -v b="$begun" -v r="$ready" -v c="$changed" -v f="$fired" -v e="$(date +%s.%N)" 'BEGIN {
    printf "fleet ok: up in %.1f s, alert %.1f s after the rewrite, %.1f s in all\n", r - b, f - c, e - b }'
echo "added: $added"
