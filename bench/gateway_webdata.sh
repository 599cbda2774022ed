#!/usr/bin/env bash
# Load check of the service: getWebData of the pipe table under wrk on loopback,
# with and without 200 slow connections held open, beside Debian's nginx serving
# the same reply as a static file. Only 127.0.0.0/8 is used.
# Usage: bench/gateway_webdata.sh [BUILD_DIR] [SECONDS] [CONNECTIONS]
# Builds aqualith-gateway in BUILD_DIR (default build-bench, Release) when missing;
# GATEWAY_BIN=path benchmarks another build of the service instead.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
secs=${2:-10}
conns=${3:-32}
bin=${GATEWAY_BIN:-$build/bin/aqualith-gateway}
if [ -z "${GATEWAY_BIN:-}" ] && [ ! -x "$bin" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DAQ_BUILD_HOST=OFF >/dev/null
  cmake --build "$build" --target aqualith-gateway -j2
fi
nginx=$(command -v nginx || echo /usr/sbin/nginx)
[ -x "$nginx" ] || { echo "nginx is missing: scripts/setup installs it" >&2; exit 1; }

work=$(mktemp -d)
chmod 755 "$work"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

gport=$(free_port)
"$bin" --listen "127.0.0.1:$gport" --db "$work/bench.db" --quiet &
pids+=($!)
for _ in $(seq 100); do curl -s -o /dev/null "http://127.0.0.1:$gport/" && break; sleep 0.1; done
export AQ_WRK_BODY='act=getWebData&paramstr=%5B%7B%22type%22%3A%22datebase%22%2C%22param%22%3A%22pipe%22%7D%5D&accessToken=&refreshToken=&ver=18&deviceInfo=1734%257C%257C--PC(1920*1080)%253ALinux'
curl -s -X POST -H 'Content-Type: application/x-www-form-urlencoded' --data-binary "$AQ_WRK_BODY" \
  "http://127.0.0.1:$gport/apis/api_gateway.php" >"$work/webdata.json"
chmod 644 "$work/webdata.json"
echo "reply size: $(wc -c <"$work/webdata.json") bytes"

nport=$(free_port)
mkdir -p "$work/tmp"
cat >"$work/nginx.conf" <<CONF
worker_processes auto;
pid $work/nginx.pid;
error_log $work/nginx-error.log;
daemon off;
events { worker_connections 4096; }
http {
  access_log off;
  client_body_temp_path $work/tmp; proxy_temp_path $work/tmp; fastcgi_temp_path $work/tmp;
  uwsgi_temp_path $work/tmp; scgi_temp_path $work/tmp;
  server {
    listen 127.0.0.1:$nport;
    location = /apis/api_gateway.php {
      default_type "application/json; charset=utf-8";
      alias $work/webdata.json;
    }
  }
}
CONF
"$nginx" -p "$work" -e "$work/nginx-error.log" -c "$work/nginx.conf" &
pids+=($!)
for _ in $(seq 100); do curl -s -o /dev/null "http://127.0.0.1:$nport/apis/api_gateway.php" && break; sleep 0.1; done

# One wrk run; prints its RESULT line.
run() {
  local method=$1 port=$2
  AQ_WRK_METHOD=$method wrk -t2 -c"$conns" -d"${secs}s" --timeout 5s --latency \
    -s bench/gateway_webdata.lua "http://127.0.0.1:$port" | grep '^RESULT' | sed 's/^RESULT //'
}
with_slow() {
  local port=$1; shift
  python3 bench/slow_clients.py "$port" 200 &
  local slow=$!
  sleep 3
  "$@"
  kill "$slow"; wait "$slow" 2>/dev/null || true
}

g_plain=$(run POST "$gport")
g_slow=$(with_slow "$gport" run POST "$gport")
n_plain=$(run GET "$nport")
n_slow=$(with_slow "$nport" run GET "$nport")
rps() { echo "$1" | awk '{print $2}'; }
printf '%-36s %s\n' "gateway getWebData" "$g_plain" "gateway, 200 slow connections" "$g_slow" \
  "nginx, same JSON file" "$n_plain" "nginx, 200 slow connections" "$n_slow"
awk -v a="$(rps "$g_plain")" -v b="$(rps "$n_plain")" -v c="$(rps "$g_slow")" -v d="$(rps "$n_slow")" \
  'BEGIN { printf "throughput gateway/nginx: %.2f plain, %.2f with 200 slow connections\n", a/b, c/d }'
