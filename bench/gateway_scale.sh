#!/usr/bin/env bash
# Throughput of the service in three shapes, one after the other on this
# machine: SQLite with one instance reached straight, and PostgreSQL with one
# and with two instances behind nginx (deploy/aqualith-service). For each:
# getWebData of the pipe table under wrk, and logins (loginByPass, Argon2 per
# call) over seeded accounts, counted by the tokens they leave in the store.
# Usage: bench/gateway_scale.sh [BUILD_DIR] [SECONDS]
# Builds aqualith-gateway in BUILD_DIR (default build-bench, Release) when
# missing; GATEWAY_BIN=path benchmarks another build. Only loopback is used.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
secs=${2:-10}
bin=${GATEWAY_BIN:-$build/bin/aqualith-gateway}
if [ -z "${GATEWAY_BIN:-}" ] && [ ! -x "$bin" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DAQ_BUILD_HOST=OFF >/dev/null
  cmake --build "$build" --target aqualith-gateway -j2
fi
bin=$(realpath "$bin")
accounts=${AQ_ACCOUNTS:-400}
webconns=${AQ_WEB_CONNECTIONS:-32}
loginconns=${AQ_LOGIN_CONNECTIONS:-8}
password='Passw0rd!'
export AQ_ACCOUNTS=$accounts
AQ_PASSWORD_MD5=$(printf %s "$password" | md5sum | cut -d' ' -f1)
export AQ_PASSWORD_MD5
export AQ_WRK_BODY='act=getWebData&paramstr=%5B%7B%22type%22%3A%22datebase%22%2C%22param%22%3A%22pipe%22%7D%5D&accessToken=&refreshToken=&ver=18&deviceInfo=1734%257C%257C--PC(1920*1080)%253ALinux'

work=$(mktemp -d)
chmod 755 "$work"
sqlite_pid=""
cleanup() {
  [ -n "$sqlite_pid" ] && kill "$sqlite_pid" 2>/dev/null && wait "$sqlite_pid" 2>/dev/null
  for d in "$work"/pg*; do [ -d "$d" ] && deploy/aqualith-service stop "$d" >/dev/null 2>&1; done
  rm -rf "$work"
}
trap cleanup EXIT

sql() {
  if [[ $1 == postgresql://* ]]; then psql -qAt "$1" -c "$2"; else sqlite3 "$1" "$2"; fi
}
field() { grep -o "\"$1\":\"[^\"]*\"" | head -n 1 | cut -d'"' -f4; }
act() {
  local url=$1 session=$2; shift 2
  local args=()
  for kv in "$@"; do args+=(--data-urlencode "$kv"); done
  curl -s -H "sessionid: $session" "${args[@]}" "$url/apis/api_gateway.php"
}

# One account through the real registration at `direct` (test endpoints on),
# then the rest copied from it in the store: every login checks a real hash.
seed() {
  local direct=$1 db=$2 phone=13500000001
  local s cap code
  s=$(act "$direct" null act=getSessionID | field session_id)
  curl -s -o /dev/null -H "sessionid: $s" "$direct/apis/api_gateway.php?act=getCaptcha"
  cap=$(curl -s "$direct/dev/captcha?sessionid=$s")
  act "$direct" "$s" act=sendPhoneCode phone=$phone codeCaptcha="$cap" >/dev/null
  code=$(curl -s "$direct/dev/sms?phone=$phone")
  act "$direct" "$s" act=regNewUser username=$phone password="$password" codeCaptcha="$cap" \
    codePhone="$code" | grep -q '"code":0' || { echo "seeding: registration failed" >&2; exit 1; }
  sql "$db" "INSERT INTO users(phone, pass_hash, nick, invite_code, created_at)
    SELECT CAST(13500000000 + i AS TEXT), (SELECT pass_hash FROM users WHERE phone='$phone'),
           'bench' || CAST(i AS TEXT), 'S' || CAST(i AS TEXT), 0
    FROM (WITH RECURSIVE n(i) AS (SELECT 2 UNION ALL SELECT i + 1 FROM n WHERE i < $accounts)
          SELECT i FROM n) AS k" >/dev/null
}

wrk_run() {
  local script=$1 conns=$2 url=$3
  wrk -t2 -c"$conns" -d"${secs}s" --timeout 10s --latency -s "$script" "$url" |
    grep '^RESULT' | sed 's/^RESULT //'
}

# getWebData, then logins with their count from the store; one line.
measure() {
  local name=$1 url=$2 db=$3
  local web before after login
  web=$(AQ_WRK_METHOD=POST wrk_run bench/gateway_webdata.lua "$webconns" "$url")
  before=$(sql "$db" "SELECT count(*) FROM tokens")
  login=$(wrk_run bench/gateway_login.lua "$loginconns" "$url")
  after=$(sql "$db" "SELECT count(*) FROM tokens")
  printf '%-28s getWebData: %s\n%-28s login: %s  => %.1f logins/s accepted\n' "$name" "$web" "" \
    "$login" "$(awk -v n=$((after - before)) -v s="$secs" 'BEGIN { print n / s }')"
}

echo "cores: $(nproc); $secs s per run; getWebData $webconns connections, logins $loginconns"

mkdir -p "$work/sqlite"
"$bin" --listen 127.0.0.1:0 --db "$work/sqlite/bench.db" --outbox "$work/sqlite/outbox" --dev \
  --quiet >"$work/sqlite/log" 2>&1 &
sqlite_pid=$!
for _ in $(seq 100); do grep -q 'listening on' "$work/sqlite/log" && break; sleep 0.1; done
sqlite_url=$(grep -o 'http://127.0.0.1:[0-9]*' "$work/sqlite/log" | head -n 1)
seed "$sqlite_url" "$work/sqlite/bench.db"
measure "SQLite, 1 instance" "$sqlite_url" "$work/sqlite/bench.db"
kill "$sqlite_pid"
wait "$sqlite_pid" 2>/dev/null || true
sqlite_pid=""

for n in 1 2; do
  port=$((20000 + RANDOM % 20000))
  AQ_GATEWAY=$bin AQ_INSTANCES=$n AQ_DEV=1 AQ_FRONT=127.0.0.1:$port AQ_RATE=1000000r/s \
    AQ_CONN_PER_ADDRESS=10000 AQ_ACCESS_LOG=0 deploy/aqualith-service start "$work/pg$n" >/dev/null
  db=$(cat "$work/pg$n/db")
  seed "http://127.0.0.1:$(cat "$work/pg$n/gateway1.port")" "$db"
  measure "PostgreSQL, $n behind nginx" "http://127.0.0.1:$port" "$db"
  deploy/aqualith-service stop "$work/pg$n" >/dev/null
done
