#!/usr/bin/env bash
# Builds the libFuzzer target with clang and runs it.
# Usage: tests/fuzz/run.sh [SECONDS]   (default 180)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
out="$root/build-fuzz"
mkdir -p "$out" "$out/corpus"
cp -n "$root"/tests/fuzz/corpus/* "$out/corpus/" 2>/dev/null || true
clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I "$root/src" "$root"/src/calc/*.cpp "$root/tests/fuzz/formula_fuzz.cpp" \
  -lmpfr -lgmp -o "$out/formula_fuzz"
cd "$out"
./formula_fuzz -max_total_time="${1:-180}" -max_len=256 -timeout=10 -rss_limit_mb=2048 corpus
