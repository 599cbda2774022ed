#!/usr/bin/env bash
# Every benchmark with a figure to report, in one run, on a Release build:
#   cmake --preset release && cmake --build --preset release \
#     --target calc_bench aq_recalc_bench aqualith aqualith-gateway aq_startup_blank aq_startup_bench
# Usage: bench/run_all.sh [BUILD_DIR]   (default: build)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
out="$(mktemp)"
trap 'rm -f "$out"' EXIT

echo "== The evaluator beside decimal.js (ratio: how many times faster)"
"$root/bench/calc/compare.sh" "$build"

echo
echo "== One option change with nine tools open (whole path; recalculation and views alone)"
"$build/bin/aq_recalc_bench" --benchmark_min_time=2

echo
echo "== Start-up to the first bridge call beside a blank WebKitGTK page"
xvfb-run -a "$build/bin/aq_startup_bench" --benchmark_format=json >"$out"
node -e '
const b = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8")).benchmarks;
const ms = (n) => b.find((x) => x.name.startsWith(n)).real_time;
const app = ms("BM_AqualithFirstBridgeCall"), blank = ms("BM_BlankWebKitFirstCall");
console.log(`aqualith ${app.toFixed(0)} ms, blank ${blank.toFixed(0)} ms: ratio ${(app / blank).toFixed(2)}x`);
' "$out"

echo
echo "== Memory: main page and three tools beside a blank WebKitGTK window"
xvfb-run -a -s "-screen 0 1280x1024x24" node "$root/bench/memory.mjs" "$build"
