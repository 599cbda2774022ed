// The login page in Chromium (browser mode): requests made and time from the
// start of navigation to the first frame with the login form ready, for the
// packed page (index.html) and the same page from its modules (modules.html),
// beside a blank page of the same window size served over loopback HTTP.
// Each load is a fresh browser context, so nothing comes from a cache.
// Usage: node bench/page_load.mjs [BUILD_DIR] [RUNS]   (a Release build; default: build, 10)
import http from 'node:http';
import path from 'node:path';

const root = path.resolve(import.meta.dirname, '..');
const build = path.resolve(process.argv[2] || path.join(root, 'build'));
const runs = Number(process.argv[3] || 10);
process.env.AQ_BIN_DIR = path.join(build, 'bin');
const { launchBrowser, startProgram, startService } = await import('../tests/e2e/harness.mjs');

const VIEWPORT = { width: 528, height: 585 };

// The same frame the desktop program's start-up trace waits for.
const WATCH_LOGIN = `(() => {
  const ready = () => document.querySelector('.login-page[data-ready] .login-form');
  const report = () => requestAnimationFrame(() => setTimeout(() => { window.__painted = performance.now(); }));
  const watch = new MutationObserver(() => {
    if (!ready()) return;
    watch.disconnect();
    report();
  });
  watch.observe(document, { childList: true, subtree: true, attributes: true, attributeFilter: ['data-ready'] });
})();`;

const BLANK = '<!doctype html><script>requestAnimationFrame(() => setTimeout(() => { window.__painted = performance.now(); }))</script>';

function serveBlank() {
  const server = http.createServer((req, res) => {
    res.writeHead(200, { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-store' });
    res.end(BLANK);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// One load in a fresh context: the time to the awaited frame and the requests made until then.
async function load(browser, url, watcher) {
  const context = await browser.newContext({ viewport: VIEWPORT });
  try {
    if (watcher) await context.addInitScript(watcher);
    const requests = [];
    context.on('request', (r) => requests.push(r.url()));
    const page = await context.newPage();
    await page.goto(url, { waitUntil: 'commit' });
    await page.waitForFunction(() => window.__painted !== undefined, null, { timeout: 30000 });
    const ms = await page.evaluate(() => window.__painted);
    return { ms, requests: requests.length, urls: requests };
  } finally {
    await context.close();
  }
}

function median(xs) {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
}

const svc = await startService();
const prog = await startProgram(svc.url);
const blankServer = await serveBlank();
const browser = await launchBrowser();
try {
  const base = prog.pageUrl.replace(/index\.html$/, '');
  const sides = [
    { name: 'packed page (index.html)', url: `${base}index.html`, watcher: WATCH_LOGIN },
    { name: 'page from modules (modules.html)', url: `${base}modules.html`, watcher: WATCH_LOGIN },
    { name: 'blank page', url: `http://127.0.0.1:${blankServer.address().port}/`, watcher: null },
  ];
  // One load each first, so the program's first-time work is not in any side's figure.
  for (const side of sides) await load(browser, side.url, side.watcher);
  // Interleaved, so a busy moment of the machine falls on every side alike.
  for (const side of sides) side.times = [];
  for (let i = 0; i < runs; i++) {
    for (const side of sides) {
      const r = await load(browser, side.url, side.watcher);
      side.times.push(r.ms);
      side.requests = r.requests;
      side.urls = r.urls;
    }
  }
  const blank = median(sides[2].times);
  console.log('Chromium, browser mode'.padEnd(34), 'requests'.padStart(8), 'median ms'.padStart(10), 'min ms'.padStart(8), ' ratio to blank');
  for (const side of sides) {
    const m = median(side.times);
    console.log(side.name.padEnd(34), String(side.requests).padStart(8), m.toFixed(0).padStart(10),
      Math.min(...side.times).toFixed(0).padStart(8), ` ${(m / blank).toFixed(2)}x`);
  }
  console.log(`packed beside modules: ${(median(sides[0].times) / median(sides[1].times)).toFixed(2)}x the time, `
    + `${sides[0].requests} against ${sides[1].requests} requests`);
  if (process.env.AQ_BENCH_URLS) {
    for (const side of sides.slice(0, 2)) console.log(side.name, '\n ', side.urls.map((u) => u.replace(base, '')).join('\n  '));
  }
} finally {
  await browser.close();
  blankServer.close();
  await prog.stop();
  await svc.stop();
}
