// Starts the real service (--dev) and the program in browser mode on loopback,
// each with its own temporary data, and drives headless Chromium against them.
import { execFile, spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { createInterface } from 'node:readline';
import { after, before } from 'node:test';
import { chromium } from 'playwright-core';

const BIN = process.env.AQ_BIN_DIR || path.resolve(import.meta.dirname, '../../build-debug/bin');

export const CHROMIUM_ARGS = ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync'];

// Runs a program until stopped; resolves with the first stdout line that matches, and the
// first line it printed at all.
function startProcess(file, args, env, pattern, what) {
  const child = spawn(file, args, { env: { ...process.env, ASAN_OPTIONS: 'detect_leaks=0', ...env }, stdio: ['ignore', 'pipe', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (d) => { stderr = (stderr + d).slice(-4000); });
  const lines = createInterface({ input: child.stdout });
  let firstLine;
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`${what} did not start:\n${stderr}`)), 30000);
    child.on('exit', (code) => reject(new Error(`${what} exited with ${code}:\n${stderr}`)));
    lines.on('line', (line) => {
      firstLine ??= line;
      const m = pattern.exec(line);
      if (m) {
        clearTimeout(timer);
        resolve({ child, match: m, firstLine });
      }
    });
  });
}

// SIGTERM, then SIGKILL after 5 s; resolves once the child has exited.
export async function stop(child) {
  if (!child || child.exitCode !== null) return;
  const exited = new Promise((r) => child.once('exit', r));
  child.kill('SIGTERM');
  const t = setTimeout(() => child.kill('SIGKILL'), 5000);
  await exited;
  clearTimeout(t);
}

// `files`: the service's static folder (pages, images, releases, notes) when not the shipped one.
export async function startService({ files } = {}) {
  const dir = mkdtempSync(path.join(tmpdir(), 'aq-e2e-gw-'));
  const { child, match } = await startProcess(path.join(BIN, 'aqualith-gateway'),
    ['--dev', '--quiet', '--listen', '127.0.0.1:0', '--db', path.join(dir, 'service.db'),
      ...(files ? ['--files', files] : [])], {},
    /listening on (http:\/\/127\.0\.0\.1:\d+)/, 'aqualith-gateway');
  const url = match[1];
  const dbPath = path.join(dir, 'service.db');
  return {
    url,
    dbPath,
    // The service's staff command line on the same database ("staff reply 3 text").
    staff(...args) {
      return new Promise((resolve, reject) => {
        execFile(path.join(BIN, 'aqualith-gateway'), ['--db', dbPath, 'staff', ...args],
          { env: { ...process.env, ASAN_OPTIONS: 'detect_leaks=0' } },
          (error, stdout, stderr) => (error ? reject(new Error(`staff ${args.join(' ')}: ${stderr}`)) : resolve(stdout)));
      });
    },
    // The last SMS code sent to a phone, read from the service's outbox.
    async sms(phone) {
      const r = await fetch(`${url}/dev/sms?phone=${encodeURIComponent(phone)}`);
      if (!r.ok) throw new Error(`no SMS for ${phone}: ${r.status}`);
      return (await r.text()).trim();
    },
    async captcha() {
      const r = await fetch(`${url}/dev/captcha`);
      if (!r.ok) throw new Error(`no captcha: ${r.status}`);
      return (await r.text()).trim();
    },
    // Moves the service's clock on, past its per-phone SMS gap for instance.
    async advanceClock(seconds) {
      const r = await fetch(`${url}/dev/clock`, { method: 'POST', body: new URLSearchParams({ advance: String(seconds) }) });
      if (!r.ok) throw new Error(`clock not moved: ${r.status}`);
    },
    async stop() {
      await stop(child);
      rmSync(dir, { recursive: true, force: true });
    },
  };
}

// One program in browser mode with its own user data folder ("one machine").
// `env`: further settings of the program (update key, install folder).
export async function startProgram(serviceUrl, dataDir, env = {}) {
  const own = !dataDir;
  const dir = dataDir || mkdtempSync(path.join(tmpdir(), 'aq-e2e-data-'));
  const { child, match, firstLine } = await startProcess(path.join(BIN, 'aqualith'), ['--serve', '--port', '0'],
    { AQUALITH_SERVICE_URL: serviceUrl, XDG_DATA_HOME: dir, ...env },
    /^(http:\/\/127\.0\.0\.1:\d+\/\S+)$/, 'aqualith --serve');
  return {
    pageUrl: match[1],
    firstLine,
    dataDir: dir,
    child,
    async stop() {
      await stop(child);
      if (own) rmSync(dir, { recursive: true, force: true });
    },
  };
}

export function launchBrowser() {
  return chromium.launch({ executablePath: '/usr/bin/chromium', args: CHROMIUM_ARGS });
}

export function randomPhone() {
  return `139${String(Math.floor(Math.random() * 1e8)).padStart(8, '0')}`;
}

// One browser for a whole test file; `browser` is set once `before` has run.
export function useBrowser() {
  const shared = { browser: null };
  before(async () => {
    shared.browser = await launchBrowser();
  });
  after(async () => {
    await shared.browser?.close();
  });
  return shared;
}

// One service and one browser for a whole test file; the members are set once `before` has run.
// `files` as for startService, filled by `prepare` first: the file's own `before` hooks run
// alongside this one, not ahead of it.
export function useServiceAndBrowser({ files, prepare } = {}) {
  const shared = { svc: null, browser: null };
  before(async () => {
    await prepare?.();
    shared.svc = await startService({ files });
    shared.browser = await launchBrowser();
  });
  after(async () => {
    await shared.browser?.close();
    await shared.svc?.stop();
  });
  return shared;
}
