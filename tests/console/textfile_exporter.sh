# Sourced by the metrics tests: Debian's node_exporter on 127.0.0.1 with only
# its textfile collector, reading one folder.
#   serve_textfile DIR LOG   starts it (its pid in $exporter, for the
#                            caller's cleanup) and puts one scrape in $metrics
# Needs fail() from the caller; every wait is bounded (10 s).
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
