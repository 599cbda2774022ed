#!/usr/bin/env bash
# Builds one libFuzzer target with clang and runs it on its corpus.
# Usage: tests/fuzz/run.sh TARGET [SECONDS] [libFuzzer options...]
#   TARGET: formula, store_codec, manifest, minisign, entry_name, gateway_form
#   SECONDS: run time (default 60); 0 with -runs=N runs N inputs instead.
# The binary and the grown corpus live in build-fuzz/; crashes land there as
# crash-* files. A crash worth keeping goes into tests/fuzz/corpus/TARGET.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
target="${1:?target}"
seconds="${2:-60}"
shift $(( $# >= 2 ? 2 : 1 ))
out="$root/build-fuzz"
src="$root/src/app"
case "$target" in
  formula)     sources=("$root"/src/calc/*.cpp); libs=(-lmpfr -lgmp); len=256 ;;
  store_codec) sources=("$root/src/store/text_codec.cpp"); libs=(); len=512 ;;
  manifest)    sources=("$src/release_manifest.cpp" "$src/versions.cpp" "$src/signed_release.cpp"); libs=(); len=2048 ;;
  minisign)    sources=("$src/minisign.cpp"); libs=(-lsodium); len=1024 ;;
  entry_name)  sources=("$src/package_entry.cpp"); libs=(); len=256 ;;
  gateway_form) sources=("$root/src/gateway/form.cpp" "$root/src/gateway/validate.cpp"); libs=(); len=4096 ;;
  *) echo "unknown fuzz target: $target" >&2; exit 2 ;;
esac
main="$root/tests/fuzz/${target}_fuzz.cpp"
bin="$out/${target}_fuzz"
mkdir -p "$out/corpus/$target"
cp -n "$root/tests/fuzz/corpus/$target"/* "$out/corpus/$target/" 2>/dev/null || true

# Rebuilt only when one of its sources, or a header it may include, changed.
stale=0
[ -x "$bin" ] || stale=1
for s in "${sources[@]}" "$main"; do [ "$s" -nt "$bin" ] && stale=1; done
if [ "$stale" = 0 ] && [ -n "$(find "$root/src/app" "$root/src/store" "$root/src/calc" "$root/src/gateway" -name '*.h' -newer "$bin" -print -quit)" ]; then
  stale=1
fi
if [ "$stale" = 1 ]; then
  cxx=clang++
  command -v ccache >/dev/null && cxx="ccache clang++"
  $cxx -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -I "$root/src" "${sources[@]}" "$main" "${libs[@]}" -o "$bin.tmp"
  mv "$bin.tmp" "$bin"
fi

cd "$out"
# A generous timeout: on a busy machine a starved run is not a hang.
args=(-max_len="$len" -timeout=120 -rss_limit_mb=2048 -print_final_stats=1)
[ "$seconds" != 0 ] && args+=(-max_total_time="$seconds")
exec "$bin" "${args[@]}" "$@" "corpus/$target"
