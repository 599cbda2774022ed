// Updates end to end: the program in browser mode against the real service on
// loopback, in headless Chromium. Releases are signed with a key made by the
// real minisign for this run; the program gets its public half as its setting.
import { after, afterEach, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { cpSync, existsSync, mkdirSync, mkdtempSync, readFileSync, readlinkSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { startProgram, useServiceAndBrowser } from './harness.mjs';

const ROOT = path.resolve(import.meta.dirname, '../..');
const DAY = 24 * 3600 * 1000;
const work = mkdtempSync(path.join(tmpdir(), 'aq-e2e-update-'));
const files = path.join(work, 'files');
let prog;
let page;
let key;

// The store's text encoding, for the plain ASCII names and values used here.
const encode = (text) => Buffer.from(text, 'utf8').toString('base64url');
const decode = (text) => Buffer.from(text, 'base64url').toString('utf8');

// Writes cache entries into a program's local store, as a machine that has
// run before would hold them (the program must not be running).
function primeStore(dataDir, entries) {
  const dir = path.join(dataDir, 'aqualith');
  mkdirSync(dir, { recursive: true });
  const sql = ['CREATE TABLE IF NOT EXISTS kv (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL) WITHOUT ROWID;'];
  for (const [name, data] of Object.entries(entries)) {
    const value = encode(JSON.stringify({ data, ver: 18, save: Date.now() }));
    sql.push(`INSERT OR REPLACE INTO kv VALUES ('${encode(name)}', '${value}');`);
  }
  execFileSync('sqlite3', [path.join(dir, 'store.db'), sql.join('\n')]);
}

function readCache(dataDir, name) {
  const out = execFileSync('sqlite3', [path.join(dataDir, 'aqualith', 'store.db'),
    `SELECT value FROM kv WHERE key = '${encode(name)}';`]).toString().trim();
  return out ? JSON.parse(decode(out)).data : undefined;
}

// A release tree whose program only records that it was started, and with what.
function buildPackage(name, version) {
  const tree = path.join(work, `tree-${version}`);
  mkdirSync(path.join(tree, 'bin'), { recursive: true });
  mkdirSync(path.join(tree, 'share/aqualith'), { recursive: true });
  writeFileSync(path.join(tree, 'bin/aqualith'),
    '#!/bin/sh\nprintf \'%s\\n\' "$@" > "$(dirname "$0")/../started"\n', { mode: 0o755 });
  writeFileSync(path.join(tree, 'share/aqualith/VERSION'), `${version}\n`);
  // Enough bytes for the download to arrive in several chunks.
  writeFileSync(path.join(tree, 'share/aqualith/data.bin'), Buffer.alloc(3 << 20, 7));
  const file = path.join(work, name);
  execFileSync('tar', ['-czf', file, '-C', tree, '.']);
  return file;
}

// Signed for release 1.4.0 as it is published: the comment names version and file.
function sign(file) {
  execFileSync('minisign', ['-S', '-s', key.sec, '-m', file, '-x', `${file}.minisig`,
    '-t', 'version:1.4.0\tfile:aqualith-1.4.0.tar.gz']);
  return readFileSync(`${file}.minisig`).toString('base64');
}

function publish(packageFile, signature) {
  cpSync(packageFile, path.join(files, 'releases', 'aqualith-1.4.0.tar.gz'));
  writeFileSync(path.join(files, 'releases', 'manifest.json'), JSON.stringify({
    version: '1.4.0',
    version_code: 19,
    notes: '新增三个工具\n修复若干问题',
    pub_date: '2026-12-10T08:00:00Z',
    platforms: { 'linux-x86_64': { url: '/apis/releases/aqualith-1.4.0.tar.gz', signature } },
  }));
}

// The service starts on a signed release published first.
const shared = useServiceAndBrowser({
  files,
  prepare: () => {
    cpSync(path.join(ROOT, 'data/service'), files, { recursive: true });
    key = { pub: path.join(work, 'key.pub'), sec: path.join(work, 'key.sec') };
    execFileSync('minisign', ['-G', '-W', '-f', '-p', key.pub, '-s', key.sec]);
    key.setting = readFileSync(key.pub).toString('base64');
    const pkg = buildPackage('good.tar.gz', '1.4.0');
    publish(pkg, sign(pkg));
  },
});
after(() => rmSync(work, { recursive: true, force: true }));
afterEach(async () => {
  await page?.context().close();
  page = null;
  await prog?.stop();
  prog = null;
});

// `withKey` false: a program built without the key that checks packages.
async function start(dataDir, installDir, { withKey = true } = {}) {
  prog = await startProgram(shared.svc.url, dataDir,
    { AQUALITH_UPDATE_PUBKEY: withKey ? key.setting : '', AQUALITH_INSTALL_DIR: installDir });
  const context = await shared.browser.newContext({ viewport: { width: 710, height: 738 } });
  page = await context.newPage();
  page.on('pageerror', (e) => console.error('page error:', e.message));
  await page.goto(prog.pageUrl);
  await page.locator('.login-skip').click();
  // The agreement is asked for once per machine.
  const agree = page.locator('.popup-agree');
  await Promise.race([agree.waitFor(), page.locator('.main-page').waitFor()]);
  if (await agree.count()) await agree.click();
  await page.locator('.main-page').waitFor();
  // Set once the main page has cleared its work area at mount, so clicks from now on stay.
  await page.waitForFunction(() => document.title === 'Aqualith(1.3.4)');
}

async function restart(dataDir, installDir) {
  await page.context().close();
  await prog.stop();
  await start(dataDir, installDir);
}

const machine = () => {
  const dir = path.join(work, `machine-${Math.random().toString(36).slice(2)}`);
  mkdirSync(dir);
  return { data: path.join(dir, 'data'), install: path.join(dir, 'install') };
};

// The automatic check runs 3 s after the main page shows; give it time to have come.
const quietFor = (ms) => page.waitForTimeout(ms);

describe('automatic check', () => {
  test('not in the start that shows the notes, nor on the first check; then when due, and not for a dismissed version', async () => {
    const m = machine();
    await start(m.data, m.install);
    await page.locator('.whats-new-card').waitFor({ timeout: 10000 });
    await quietFor(4500);
    assert.equal(await page.locator('.update-card').count(), 0, 'no check in the start that shows the notes');
    await page.click('.whats-new-confirm');

    await restart(m.data, m.install);
    await quietFor(4500);
    assert.equal(await page.locator('.update-card').count(), 0, 'the first check only records the time');
    await prog.stop();
    const first = readCache(m.data, 'lastCheckTime');
    assert.ok(Math.abs(first - Date.now()) < 60000, `lastCheckTime ${first}`);

    primeStore(m.data, { lastCheckTime: Date.now() - 7 * DAY - 60000 });
    await restart(m.data, m.install);
    await page.locator('.update-card').waitFor({ timeout: 10000 });
    assert.equal(await page.locator('.update-memo').innerText(), '新增三个工具\n修复若干问题');
    assert.match(await page.locator('.update-card').innerText(), /新版升级[\s\S]*更新日志/);
    // The version offered is named, and the caption lies under the picture, not over it.
    assert.match(await page.locator('.update-version').innerText(), /1\.4\.0/);
    const [picture, caption] = await Promise.all(['.update-top-picture', '.update-caption']
      .map((s) => page.locator(s).boundingBox()));
    assert.ok(caption.y >= picture.y + picture.height, `caption at ${caption.y}, picture ends at ${picture.y + picture.height}`);
    await page.click('.update-close');
    await page.locator('.update-card').waitFor({ state: 'detached' });
    await prog.stop();
    assert.equal(readCache(m.data, 'canceledVersion'), '1.4.0');
    assert.ok(readCache(m.data, 'lastCheckTime') > first);

    primeStore(m.data, { lastCheckTime: Date.now() - 8 * DAY });
    await restart(m.data, m.install);
    await quietFor(4500);
    assert.equal(await page.locator('.update-card').count(), 0, 'the dismissed version is not offered again');
  });
});

describe('manual check', () => {
  test('"检查更新" offers a dismissed version again, and says so when there is nothing newer', async () => {
    const m = machine();
    primeStore(m.data, { haveShowWhatsNew: true, lastCheckTime: Date.now(), canceledVersion: '1.4.0' });
    await start(m.data, m.install);
    await page.click('.menu-icon[data-menu="4"]');
    await page.click('[data-action="checkUpdate"]');
    await page.locator('.update-card').waitFor({ timeout: 10000 });
    // Escape closes without marking the version as dismissed again; the check itself was recorded.
    await page.keyboard.press('Escape');
    await page.locator('.update-card').waitFor({ state: 'detached' });

    const manifest = path.join(files, 'releases', 'manifest.json');
    const published = readFileSync(manifest);
    writeFileSync(manifest, JSON.stringify({ ...JSON.parse(published), version: '1.3.4', version_code: 18 }));
    try {
      await page.waitForTimeout(600);
      await page.click('[data-action="checkUpdate"]');
      await page.locator('.my-toast', { hasText: '当前已是最新版本' }).waitFor({ timeout: 10000 });
      assert.equal(await page.locator('.update-card').count(), 0);
    } finally {
      writeFileSync(manifest, published);
    }
  });
});

describe('no key', () => {
  test('without a key to check packages no version is offered', async () => {
    const m = machine();
    primeStore(m.data, { haveShowWhatsNew: true, lastCheckTime: Date.now() - 8 * DAY });
    await start(m.data, m.install, { withKey: false });
    await quietFor(4500);
    assert.equal(await page.locator('.update-card').count(), 0, 'the automatic check stays quiet');
    await page.click('.menu-icon[data-menu="4"]');
    await page.click('[data-action="checkUpdate"]');
    await page.locator('.my-toast', { hasText: '发现新版本，但本程序无法校验升级包，请到官网下载安装' }).waitFor({ timeout: 10000 });
    assert.equal(await page.locator('.update-card').count(), 0);
  });
});

describe('install', () => {
  // A machine whose notes were seen and whose last check is eight days old.
  async function offered() {
    const m = machine();
    primeStore(m.data, { haveShowWhatsNew: true, lastCheckTime: Date.now() - 8 * DAY });
    await start(m.data, m.install);
    await page.locator('.update-card').waitFor({ timeout: 10000 });
    // Every footer text the dialog shows, however briefly.
    await page.evaluate(() => {
      window.seenFooter = [];
      const footer = document.querySelector('.update-footer');
      new MutationObserver(() => window.seenFooter.push(footer.innerText)).observe(footer,
        { subtree: true, childList: true, characterData: true });
    });
    return m;
  }

  test('"立即升级" downloads with progress, verifies, installs and hands over to the new version', async () => {
    const m = await offered();
    const exited = new Promise((resolve) => prog.child.once('exit', (code) => resolve(code)));
    await page.click('.update-now');
    assert.equal(await exited, 0, 'the program ends with status 0');
    const seen = await page.evaluate(() => window.seenFooter);
    const bytes = seen.filter((t) => t.includes('升级包下载中，请稍后'));
    assert.ok(bytes.length > 0, seen.join(' | '));
    const size = readFileSync(path.join(files, 'releases', 'aqualith-1.4.0.tar.gz')).length;
    assert.ok(bytes.every((t) => t.includes(`/${size}B)`)), bytes.join(' | '));
    assert.ok(seen.some((t) => t.includes('正在安装……')), seen.join(' | '));

    assert.equal(readlinkSync(path.join(m.install, 'current')), 'versions/1.4.0');
    assert.equal(readFileSync(path.join(m.install, 'current/share/aqualith/VERSION'), 'utf8'), '1.4.0\n');
    // The new program was started with this run's arguments.
    const started = path.join(m.install, 'current/started');
    for (let i = 0; i < 50 && !existsSync(started); i += 1) await new Promise((r) => setTimeout(r, 100));
    assert.equal(readFileSync(started, 'utf8'), '--serve\n--port\n0\n');
  });

  test('a package whose signature fails is not installed and the old version keeps running', async () => {
    const other = buildPackage('other.tar.gz', '6.6.6');
    publish(path.join(work, 'good.tar.gz'), sign(other));
    try {
      const m = await offered();
      await page.click('.update-now');
      await page.locator('.alert-box', { hasText: '升级包签名验证失败！' }).waitFor({ timeout: 15000 });
      assert.equal(await page.locator('.update-card').count(), 0);
      assert.equal(await page.locator('.alert-cancel').count(), 0, 'the alert has no close button');
      await page.click('.alert-confirm');
      assert.equal(existsSync(path.join(m.install, 'current')), false);
      assert.equal(prog.child.exitCode, null);
      await page.click('.catalog-entry[data-tool="3001"]');
      await page.locator('.page-layer.current[data-page="3001"] .tool-item[data-ready="true"]').waitFor({ timeout: 15000 });
      // Closing on a failure marks the version as dismissed.
      await page.context().close();
      await prog.stop();
      assert.equal(readCache(m.data, 'canceledVersion'), '1.4.0');
    } finally {
      const good = path.join(work, 'good.tar.gz');
      publish(good, sign(good));
    }
  });
});
