# Sourced by the shell tests of halvane-report on made-up trees:
#   source test_kit.sh NAME  a fresh work folder $dir (/tmp/halvane-NAME-*),
#                            removed at exit with the node_exporter started
#   fail TEXT                says FAIL and ends the test
#   device FOLDER A=V...     a folder under $root/bus (root=$dir/sys) with
#                            attribute files
#   bind FOLDER DRIVER       its driver link
#   pci_at PATH A=V...       a PCI function at $root/devices/PATH
#                            (pci0000:00/0000:00:1c.0/0000:02:00.0), linked
#                            from bus/pci/devices as the kernel does, so its
#                            upstream bridge is known
#   serve_textfile DIR LOG   Debian's node_exporter on 127.0.0.1 with only its
#                            textfile collector on DIR; one scrape in $metrics
#                            (every wait bounded, 10 s)
dir=$(mktemp -d "/tmp/halvane-$1-XXXXXX")
root=$dir/sys
exporter=
cleanup() {
    [ -n "$exporter" ] && kill "$exporter" 2>/dev/null && wait "$exporter" 2>/dev/null
    # HALVANE_KEEP_TREES: a folder that keeps a copy of the tree (bench/side_by_side.sh).
    [ -n "${HALVANE_KEEP_TREES:-}" ] && [ -d "$root" ] && cp -a "$root" "$HALVANE_KEEP_TREES/$(basename "$dir")" 2>/dev/null
    rm -rf "$dir"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }
device() {
    local folder=$root/bus/$1; shift
    mkdir -p "$folder"
    for pair in "$@"; do printf '%s\n' "${pair#*=}" >"$folder/${pair%%=*}"; done
}
bind() { mkdir -p "$root/drivers/$2"; ln -s "$root/drivers/$2" "$root/bus/$1/driver"; }
pci_at() {
    local path=$1 folder=$root/devices/$1; shift
    mkdir -p "$folder" "$root/bus/pci/devices"
    for pair in "$@"; do printf '%s\n' "${pair#*=}" >"$folder/${pair%%=*}"; done
    ln -sfn "../../../devices/$path" "$root/bus/pci/devices/${path##*/}"
}

serve_textfile() {
    local folder=$1 log=$2 port
    port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    prometheus-node-exporter --web.listen-address="127.0.0.1:$port" --collector.disable-defaults \
        --collector.textfile --collector.textfile.directory="$folder" >"$log" 2>&1 &
    exporter=$!
    metrics=
    for _ in $(seq 100); do
        metrics=$(curl -sf "http://127.0.0.1:$port/metrics") && break
        kill -0 "$exporter" 2>/dev/null || { cat "$log"; fail "node_exporter ended"; }
        sleep 0.1
    done
    [ -n "$metrics" ] || fail "no answer from node_exporter on port $port"
}
