#!/usr/bin/env bash
# A fleet on the real engine: Debian's Prometheus on 127.0.0.1 scrapes three
# node_exporters on loopback ports, each serving the halvane-report metrics of
# one made-up machine (a --sys-root tree of its own), with the shipped rules
# loaded; scrapes and rule evaluations every second. Machine m2 gains a
# network card and its file is rewritten: the hardware-changed alert must
# fire for m2 alone (from /api/v1/alerts), and one PromQL query over the
# fleet must name m2 and the added card. Every wait is bounded; every process
# started here is stopped at the end, also when a check fails.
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
read -r -a ports <<<"$(free_ports 4)"
server=127.0.0.1:${ports[3]}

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

# Three machines; m2 will gain a network card.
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
for m in m1 m2 m3; do machine $m; done

for i in 0 1 2; do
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
YAML
prometheus --config.file="$dir/prometheus.yml" --storage.tsdb.path="$dir/data" --web.listen-address="$server" \
    >"$dir/prometheus.log" 2>&1 &
started+=($!)
server_up() {
    kill -0 "${started[3]}" 2>/dev/null || { tail -20 "$dir/prometheus.log"; fail "prometheus ended"; }
    query 'count(halvane_fingerprint{kind="machine"}) == 3' | json 'sys.exit(len(d["data"]["result"]) != 1)' 2>/dev/null
}
wait_for 60 server_up || fail "three machines' fingerprints not in Prometheus within 60 s"
rules_loaded() {
    curl -sf --max-time 5 "http://$server/api/v1/rules" |
        json 'sys.exit(sorted(r["name"] for g in d["data"]["groups"] for r in g["rules"]) != ["HalvaneBusNotRead", "HalvaneDeviceWithoutDriver", "HalvaneHardwareChanged", "HalvaneMetricsStale"])'
}
wait_for 10 rules_loaded || fail "the four rules not loaded within 10 s"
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
# The other machines stayed as they were.
unchanged=$(query 'changes(halvane_fingerprint{kind="machine"}[1d]) == 0' | json 'print(" ".join(sorted(r["metric"]["machine"] for r in d["data"]["result"])))')
[ "$unchanged" = "m1 m3" ] || fail "machines with an unchanged fingerprint: '$unchanged'"

awk -v b="$begun" -v r="$ready" -v c="$changed" -v f="$fired" -v e="$(date +%s.%N)" 'BEGIN {
    printf "fleet ok: up in %.1f s, alert %.1f s after the rewrite, %.1f s in all\n", r - b, f - c, e - b }'
echo "added: $added"
