#!/usr/bin/env bash
# Load check of the service: getWebData of the pipe table under wrk on loopback.
# Usage: bench/gateway_webdata.sh [BUILD_DIR] [SECONDS] [CONNECTIONS]
# Builds aqualith-gateway in BUILD_DIR (default build-bench, Release) when missing.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
secs=${2:-10}
conns=${3:-32}
if [ ! -x "$build/bin/aqualith-gateway" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DAQ_BUILD_HOST=OFF >/dev/null
  cmake --build "$build" --target aqualith-gateway -j2
fi
work=$(mktemp -d)
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
"$build/bin/aqualith-gateway" --listen "127.0.0.1:$port" --db "$work/bench.db" --quiet &
pid=$!
trap 'kill $pid 2>/dev/null; wait $pid 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 100); do
  curl -s -o /dev/null "http://127.0.0.1:$port/" && break
  sleep 0.1
done
export AQ_WRK_BODY='act=getWebData&paramstr=%5B%7B%22type%22%3A%22datebase%22%2C%22param%22%3A%22pipe%22%7D%5D&accessToken=&refreshToken=&ver=18&deviceInfo=1734%257C%257C--PC(1920*1080)%253ALinux'
size=$(curl -s -X POST -H 'Content-Type: application/x-www-form-urlencoded' --data-binary "$AQ_WRK_BODY" \
  "http://127.0.0.1:$port/apis/api_gateway.php" | wc -c)
echo "reply size: $size bytes"
wrk -t2 -c"$conns" -d"${secs}s" --latency -s bench/gateway_webdata.lua "http://127.0.0.1:$port"
