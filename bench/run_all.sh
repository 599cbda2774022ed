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
echo "== Start-up of the desktop window: first bridge call and first frame with the login form,"
echo "   the packed page and the page from its modules beside a blank WebKitGTK page of the same size"
xvfb-run -a "$build/bin/aq_startup_bench" --benchmark_format=json >"$out"
node -e '
const b = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8")).benchmarks;
const of = (n) => b.find((x) => x.name.startsWith(n));
const blank = of("BM_BlankWebKit");
for (const [name, label] of [["BM_AqualithPacked", "packed page"], ["BM_AqualithModules", "page from modules"]]) {
  const r = of(name);
  console.log(`${label.padEnd(18)} first bridge call ${r.first_call_ms.toFixed(0)} ms (blank ${blank.first_call_ms.toFixed(0)} ms): ` +
    `ratio ${(r.first_call_ms / blank.first_call_ms).toFixed(2)}x; first paint ${r.real_time.toFixed(0)} ms ` +
    `(blank ${blank.real_time.toFixed(0)} ms): ratio ${(r.real_time / blank.real_time).toFixed(2)}x`);
}
' "$out"

echo
echo "== The login page in Chromium (browser mode): requests and time to the login form, beside a blank page"
node "$root/bench/page_load.mjs" "$build"

echo
echo "== Memory: main page and three tools beside a blank WebKitGTK window"
xvfb-run -a -s "-screen 0 1280x1024x24" node "$root/bench/memory.mjs" "$build"
