#!/usr/bin/env bash
# Builds both Debian packages from the release preset, checks what they hold and
# what lintian says, unpacks them into a throwaway root, and runs aqualith-calc,
# the program in browser mode and the service from there (loopback only).
set -euo pipefail
cd "$(dirname "$0")/../.."
export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
# The release build's own leak checks do not apply; the sanitizers are the debug build's.
unset ASAN_OPTIONS UBSAN_OPTIONS

fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --preset release >/dev/null
cmake --build --preset release -j 2 --target aqualith aqualith-launcher aqualith-calc aqualith-gateway
rm -rf build/packages
cpack --preset release >/dev/null

version=$(sed -n 's/^project(aqualith VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
prog="build/packages/aqualith_${version}_amd64.deb"
gw="build/packages/aqualith-gateway_${version}_amd64.deb"
[ -f "$prog" ] || fail "no $prog"
[ -f "$gw" ] || fail "no $gw"

# What each package holds: file lists as "mode path".
listing() { dpkg-deb -c "$1" | awk '{ sub(/^\.\//, "", $6); print $1, "/" $6 }'; }
has() {  # package, mode prefix, path
  listing "$1" | grep -qxF -- "$2 $3" || fail "$(basename "$1") lacks $2 $3"
}
has "$prog" -rwxr-xr-x /usr/bin/aqualith
has "$prog" -rwxr-xr-x /usr/bin/aqualith-calc
has "$prog" -rwxr-xr-x /usr/bin/aqualith-launcher
has "$prog" -rw-r--r-- /usr/share/applications/com.qorvex.x64.desktop
for size in 32x32 128x128 256x256; do
  has "$prog" -rw-r--r-- "/usr/share/icons/hicolor/$size/apps/aqualith.png"
done
has "$prog" -rw-r--r-- /usr/share/doc/aqualith/copyright
has "$gw" -rwxr-xr-x /usr/bin/aqualith-gateway
has "$gw" -rw-r--r-- /etc/aqualith-gateway/gateway.conf
has "$gw" -rw-r--r-- /lib/systemd/system/aqualith-gateway.service
has "$gw" -rw-r--r-- /usr/share/aqualith-gateway/reference/pipe.json
has "$gw" -rw-r--r-- /usr/share/aqualith-gateway/calcbook/01001.txt
has "$gw" -rw-r--r-- /usr/share/aqualith-gateway/service/pages/index.html
has "$gw" -rw-r--r-- /usr/share/doc/aqualith-gateway/copyright
# The program's package holds nothing of the service and nothing outside /usr;
# the service's data folder is made by its postinst, never shipped.
listing "$prog" | awk '{print $2}' | grep -v '^/usr/' | grep -v '^/$' && fail "aqualith installs outside /usr"
listing "$prog" | grep -q gateway && fail "aqualith holds a part of the service"
listing "$gw" | grep -q ' /var/' && fail "aqualith-gateway ships files under /var"

# Dependencies found from the linked libraries, plus the maintainer scripts' tools.
deps() { dpkg-deb -f "$1" Depends; }
for lib in libgtk-3-0 libwebkit2gtk-4.1-0 libsqlite3-0 libgmp10 libmpfr6 libcurl4; do
  deps "$prog" | grep -q "\b$lib\b" || fail "aqualith does not depend on $lib: $(deps "$prog")"
done
for lib in adduser libsqlite3-0 libsodium23 libgd3; do
  deps "$gw" | grep -q "\b$lib\b" || fail "aqualith-gateway does not depend on $lib: $(deps "$gw")"
done
deps "$gw" | grep -q webkit && fail "aqualith-gateway depends on the web view: $(deps "$gw")"

control=$(mktemp -d)
root=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$control" "$root"' EXIT
dpkg-deb -e "$gw" "$control"
grep -qxF /etc/aqualith-gateway/gateway.conf "$control/conffiles" || fail "gateway.conf is not a conffile"
for s in postinst prerm postrm; do
  [ -x "$control/$s" ] || fail "no executable $s"
  sh -n "$control/$s" || fail "$s does not parse"
done
# Purge, and only purge, deletes the data.
sed -n '/"\$1" = "purge"/,/^fi/p' "$control/postrm" | grep -q 'rm -rf /var/lib/aqualith-gateway' ||
  fail "postrm purge does not remove the data"
sed -n '/"\$1" = "remove"/,/^fi/p' "$control/postrm" | grep -q '/var/lib' && fail "postrm remove touches the data"

lintian --fail-on error "$prog" "$gw" || fail "lintian reports errors"

# The installed root: the calculator on its built-in data, far from any data folder.
dpkg -x "$prog" "$root"
dpkg -x "$gw" "$root"
out=$("$root/usr/bin/aqualith-calc" tool 3001 --do 'set S_管道计算内径_mm=100' --do 'set S_充满度=0.5' \
  --do 'set S_坡度_千分之=10' --do 'set S_管渠粗糙系数=0.009' --do 'set I_系统类型id=201' --do calc --do book)
grep -q '"computed": true' <<<"$out" || fail "aqualith-calc did not calculate: $out"
grep -q '"S_流量_ls": "3.73"' <<<"$out" || fail "aqualith-calc gave another flow: $out"
grep -q '<--' <<<"$out" && fail "the book has unfilled fields"

# The program in browser mode from the installed root, started as the desktop entry
# does (through the launcher, with no update installed): the address on its first
# line, the page behind it.
grep -qx 'Exec=aqualith-launcher' "$root/usr/share/applications/com.qorvex.x64.desktop" ||
  fail "the desktop entry does not start the launcher"
mkdir -p "$root/home"
HOME="$root/home" XDG_DATA_HOME="$root/home/data" "$root/usr/bin/aqualith-launcher" --serve --port 0 \
  >"$root/app.out" 2>"$root/app.err" &
app=$!
for _ in $(seq 100); do [ -s "$root/app.out" ] && break; sleep 0.1; done
url=$(head -n1 "$root/app.out")
[[ "$url" == http://127.0.0.1:* ]] || fail "aqualith printed no address: $(cat "$root/app.out" "$root/app.err")"
curl -sf --max-time 10 "$url" | grep -q '<div id="app"' || fail "no page at $url"
kill "$app"; wait "$app" || true

# The service from the installed root, with the packaged configuration pointed into the root.
sed -e "s|\"/usr/share/|\"$root/usr/share/|" -e "s|/var/lib/aqualith-gateway|$root/var|" \
    -e 's|127.0.0.1:8787|127.0.0.1:0|' "$root/etc/aqualith-gateway/gateway.conf" >"$root/gateway.conf"
"$root/usr/bin/aqualith-gateway" --config "$root/gateway.conf" --quiet >"$root/gw.out" 2>"$root/gw.err" &
service=$!
for _ in $(seq 100); do grep -q listening "$root/gw.out" 2>/dev/null && break; sleep 0.1; done
base=$(grep -o 'http://127.0.0.1:[0-9]*' "$root/gw.out" | head -n1)
[ -n "$base" ] || fail "the service did not start: $(cat "$root/gw.out" "$root/gw.err")"
reply=$(curl -sf --max-time 10 -X POST "$base/apis/api_gateway.php" \
  --data-urlencode 'act=getWebData' --data-urlencode 'paramstr=[{"type":"datebase","param":"pipe"}]')
grep -q '"code":0' <<<"$reply" || fail "getWebData: $reply"
grep -q '"datebase_pipe"' <<<"$reply" || fail "getWebData without the pipe table: $reply"
[ -f "$root/var/service.db" ] || fail "the service kept no database under its data folder"
kill -TERM "$service"
wait "$service" || fail "the service did not stop cleanly"
echo "packages: $(basename "$prog") $(basename "$gw") built, checked, installed and run"
