#!/usr/bin/env bash
# Side-by-side timing of the tools' formulas: calc_bench (C++) against decimal.js.
# Usage: bench/calc/compare.sh [BUILD_DIR]   (a Release build; default: build)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build}"
out="$(mktemp)"
trap 'rm -f "$out"' EXIT
"$build/bin/calc_bench" --benchmark_format=json --benchmark_min_time=0.5 >"$out"
node "$root/bench/calc/decimaljs_formulas.mjs" --cpp "$out"
