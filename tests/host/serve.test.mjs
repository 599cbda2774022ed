// Browser mode end to end: the real `aqualith --serve` and headless Chromium.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import http from 'node:http';
import { launchBrowser, startProgram } from '../e2e/harness.mjs';

let prog;
let pageUrl;
let browser;

// Another server on 127.0.0.1, here the address the program takes for its
// service: it records every request the browser sends it.
let other;
const seenByOther = [];

before(async () => {
  other = http.createServer((req, res) => {
    seenByOther.push({ url: req.url, headers: req.headers });
    res.setHeader('content-type', 'text/html');
    res.end('<!doctype html><title>other</title><img src="/pic.png">');
  });
  await new Promise((r) => other.listen(0, '127.0.0.1', r));
  prog = await startProgram(`http://127.0.0.1:${other.address().port}`);
  pageUrl = prog.pageUrl;
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  other?.close();
  await prog?.stop();
});

// A raw request, so that Host and Origin can be anything a hostile page could send.
function request(url, { method = 'GET', headers = {}, body } = {}) {
  return new Promise((resolve, reject) => {
    const req = http.request(url, { method, headers }, (res) => {
      let text = '';
      res.setEncoding('utf8');
      res.on('data', (d) => { text += d; });
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body: text }));
    });
    req.on('error', reject);
    if (body) req.write(body);
    req.end();
  });
}

test('the first line is the address alone, on loopback, with the secret', () => {
  assert.equal(prog.firstLine, pageUrl);
  assert.match(pageUrl, /^http:\/\/127\.0\.0\.1:\d+\/[0-9a-f]{32}\/index\.html$/);
});

test('the page loads and mounts in Chromium, outside the desktop host', async () => {
  const page = await browser.newPage();
  const failures = [];
  page.on('pageerror', (e) => failures.push(e.message));
  page.on('requestfailed', (r) => failures.push(`${r.url()} ${r.failure()?.errorText}`));
  // Page modules arrive one page at a time; the shell, its libraries and modules must all load.
  page.on('response', (r) => {
    if (r.status() >= 400 && !new URL(r.url()).pathname.includes('/pages/')) failures.push(`${r.url()} ${r.status()}`);
  });
  const response = await page.goto(pageUrl);
  assert.equal(response.status(), 200);
  assert.match(await response.text(), /<title>Aqualith<\/title>/);
  await page.waitForFunction(() => document.getElementById('app')?.childElementCount > 0);
  const state = await page.evaluate(async () => {
    const host = await import('./lib/host.js');
    return {
      desktop: host.isDesktopHost(),
      // Outside the host both wrappers do nothing and answer nothing.
      set: await host.setWindowSize(710, 738),
      size: await host.getWindowSize(),
    };
  });
  assert.deepEqual(state, { desktop: false, set: undefined, size: undefined });
  assert.deepEqual(failures, []);
  await page.close();
});

// The host sets no content policy today; the page must still run under one
// that forbids eval, as a packer may otherwise rely on it.
test('the packed page and the page from its modules both reach the login form without eval', async () => {
  const base = pageUrl.replace(/index\.html$/, '');
  for (const [file, scripts, sheets] of [
    ['index.html', ['app.js', 'lib/bridge.js'], ['styles/app.css']],
    ['modules.html', null, ['styles/global.css', 'styles/components.css', 'styles/login.css']],
  ]) {
    const context = await browser.newContext();
    const page = await context.newPage();
    const failures = [];
    const requested = [];
    page.on('pageerror', (e) => failures.push(e.message));
    page.on('request', (r) => requested.push({ path: r.url().replace(base, ''), type: r.resourceType() }));
    await page.addInitScript(() => {
      window.__violations = [];
      document.addEventListener('securitypolicyviolation', (e) => window.__violations.push(e.violatedDirective));
    });
    await page.route(`${base}${file}*`, async (route) => {
      const response = await route.fetch();
      await route.fulfill({ response, headers: { ...response.headers(),
        'content-security-policy': "default-src 'self'; script-src 'self' 'unsafe-inline'; img-src 'self' data:" } });
    });
    await page.goto(`${base}${file}#/pages/login/login`);
    await page.locator('.login-page[data-ready] .login-form').waitFor();
    assert.deepEqual(await page.evaluate(() => window.__violations), [], file);
    assert.deepEqual(failures, [], file);
    const of = (type) => requested.filter((r) => r.type === type).map((r) => r.path).sort();
    // The shared event worker starts on its own time, beside the page's scripts.
    if (scripts) assert.deepEqual(of('script').filter((p) => p !== 'lib/events-worker.js'), scripts, file);
    assert.deepEqual(of('stylesheet'), sheets.sort(), file);
    await context.close();
  }
});

test('invoke round-trips over HTTP, refusals included', async () => {
  const page = await browser.newPage();
  await page.goto(`${pageUrl}#/pages/login/login`);
  const out = await page.evaluate(async () => {
    const { invoke } = await import('./lib/bridge.js');
    const info = await invoke('app.info');
    const refused = await invoke('process.relaunch').then(() => 'resolved', (e) => e.message);
    const opener = await invoke('opener.openUrl', { url: 'https://example.com' }).then(() => 'resolved', (e) => e.message);
    return { info, refused, opener };
  });
  assert.equal(out.info.version, '1.3.4');
  assert.equal(out.info.versionCode, 18);
  assert.equal(out.info.desktop, false);
  assert.equal(out.refused, 'process.relaunch not allowed');
  // No window and no opener in browser mode: the page opens links in a tab itself.
  assert.equal(out.opener, 'unknown command: opener.openUrl');
  await page.close();
});

test('requests without the secret, or from another Host or Origin, are refused', async () => {
  const url = new URL(pageUrl);
  const origin = url.origin;
  const secretPath = url.pathname;
  const cases = [
    { what: 'printed address', path: secretPath, headers: {}, status: 200 },
    { what: 'same path without the secret', path: '/index.html', headers: {}, status: 403 },
    { what: 'foreign Origin', path: secretPath, headers: { Origin: 'http://evil.example' }, status: 403 },
    { what: 'foreign Host', path: secretPath, headers: { Host: `evil.example:${url.port}` }, status: 403 },
    { what: 'invoke without the secret', path: '/__bridge/invoke', method: 'POST', body: '{"command":"app.info"}', headers: { 'content-type': 'application/json' }, status: 403 },
    { what: 'missing asset', path: secretPath.replace('index.html', 'nope.js'), headers: {}, status: 404 },
  ];
  for (const c of cases) {
    const r = await request(origin + c.path, { method: c.method, headers: c.headers, body: c.body });
    assert.equal(r.status, c.status, c.what);
  }
});

test('a page of another origin in the browser cannot reach the bridge', async () => {
  // A second loopback server plays the hostile site; it knows the address but not the cookie.
  const evil = http.createServer((req, res) => {
    res.setHeader('content-type', 'text/html');
    res.end('<!doctype html><title>evil</title>');
  });
  await new Promise((r) => evil.listen(0, '127.0.0.1', r));
  const page = await browser.newPage();
  await page.goto(pageUrl);  // the victim has the app open, so its cookie exists
  await page.goto(`http://127.0.0.1:${evil.address().port}/`);
  const target = new URL(pageUrl).origin;
  const status = await page.evaluate(async (t) => {
    try {
      const r = await fetch(`${t}/__bridge/invoke`, {
        method: 'POST', credentials: 'include', mode: 'cors',
        headers: { 'content-type': 'text/plain' }, body: '{"command":"app.info"}',
      });
      return r.status;
    } catch (e) {
      return 'blocked';
    }
  }, target);
  assert.notEqual(status, 200);
  await page.close();
  evil.close();
});

const secretOf = () => new URL(pageUrl).pathname.split('/')[1];

test('no other server on 127.0.0.1 ever receives the secret', async () => {
  const context = await browser.newContext();
  const page = await context.newPage();
  await page.goto(pageUrl);
  await page.waitForFunction(() => document.getElementById('app')?.childElementCount > 0);
  const otherUrl = `http://127.0.0.1:${other.address().port}`;
  // A picture of the service in the page, a link followed from it, and the
  // other server's own page calling itself with everything the browser holds.
  await page.evaluate((u) => {
    const img = document.createElement('img');
    img.src = `${u}/apis/images/update_bg_top.png`;
    document.body.append(img);
  }, otherUrl);
  await page.evaluate((u) => { location.href = `${u}/followed`; }, otherUrl);
  await page.waitForURL(`${otherUrl}/followed`);
  await page.evaluate(() => fetch('/again', { credentials: 'include' }).then((r) => r.text()));
  const secret = secretOf();
  assert.ok(seenByOther.some((r) => r.url === '/apis/images/update_bg_top.png'), 'the picture was asked for');
  assert.ok(seenByOther.some((r) => r.url === '/again'));
  for (const r of seenByOther) assert.ok(!JSON.stringify(r).includes(secret), JSON.stringify(r));
  for (const c of await context.cookies()) assert.ok(!c.value.includes(secret), c.name);
  await context.close();
});

test('eight tabs work side by side, each with its own page state', async () => {
  const context = await browser.newContext();
  const tabs = [];
  for (let i = 0; i < 8; i++) {
    const tab = await context.newPage();
    await tab.goto(`${pageUrl}#/pages/login/login`);
    tabs.push(tab);
  }
  // Every tab calls in and hears events: an option changed in one reaches all.
  const heard = tabs.map((tab) => tab.evaluate(async () => {
    const { invoke, on, eventsReady } = await import('./lib/bridge.js');
    await eventsReady();
    const info = await invoke('app.info');
    return new Promise((resolve) => {
      const off = on('options:changed', (o) => { off(); resolve({ version: info.version, places: o.decimalPlaces }); });
      window.__aqHeard = true;
    });
  }));
  await Promise.all(tabs.map((tab) => tab.waitForFunction(() => window.__aqHeard === true)));
  await tabs[0].evaluate(async () => {
    const { invoke } = await import('./lib/bridge.js');
    await invoke('options.set', { key: 'decimalPlaces', value: 5 });
  });
  const all = await Promise.race([
    Promise.all(heard),
    new Promise((_, reject) => setTimeout(() => reject(new Error('a tab did not answer')), 20000)),
  ]);
  assert.deepEqual(all, tabs.map(() => ({ version: '1.3.4', places: 5 })));

  // A tool page opened in one tab survives another tab starting afresh.
  const open = await tabs[1].evaluate(async () => {
    const { invoke } = await import('./lib/bridge.js');
    return (await invoke('tool.open', { toolId: 1001 })).page;
  });
  await tabs[2].evaluate(async () => {
    const { invoke } = await import('./lib/bridge.js');
    await invoke('tool.closeAll');
    await invoke('workArea.clear');
  });
  const view = await tabs[1].evaluate(async (handle) => {
    const { invoke } = await import('./lib/bridge.js');
    return invoke('tool.view', { page: handle }).then((r) => r.view?.id ?? r.id, (e) => e.message);
  }, open);
  assert.equal(view, 1001);
  await context.close();
});

function rssKb(pid) {
  const status = readFileSync(`/proc/${pid}/status`, 'utf8');
  return Number(/VmRSS:\s+(\d+)/.exec(status)[1]);
}

test('a huge request without the secret is refused before its body is read', async () => {
  const before = rssKb(prog.child.pid);
  const port = new URL(pageUrl).port;
  const chunk = Buffer.alloc(1 << 20, 0x61);
  const result = await new Promise((resolve, reject) => {
    const req = http.request({ host: '127.0.0.1', port, method: 'POST', path: '/__bridge/invoke',
      headers: { 'content-type': 'application/json', 'content-length': String(300 << 20) } });
    let sent = 0;
    let answered = false;
    req.on('response', (res) => { answered = true; res.resume(); resolve({ status: res.statusCode, sent }); });
    req.on('error', (e) => { if (!answered) reject(e); });
    const pump = () => {
      while (!answered && sent < (300 << 20)) {
        sent += chunk.length;
        if (!req.write(chunk)) return req.once('drain', pump);
      }
    };
    pump();
  });
  assert.equal(result.status, 403);
  assert.ok(result.sent < (300 << 20), `all ${result.sent} bytes were taken before the answer`);
  const grown = rssKb(prog.child.pid) - before;
  assert.ok(grown < 32 * 1024, `the program grew by ${grown} kB`);
});

test('a failure of the exchange itself reaches the page in Chinese', async () => {
  const page = await browser.newPage();
  await page.goto(`${pageUrl}#/pages/login/login`);
  const text = await page.evaluate(async () => {
    const { invoke } = await import('./lib/bridge.js');
    return invoke('app.info', { big: 'x'.repeat(33 << 20) }).then(() => 'resolved', (e) => e.message);
  });
  assert.equal(text, '内容过大，程序无法接收');
  await page.close();
});
