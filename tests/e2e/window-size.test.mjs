// The remembered window size on the desktop: a user logs in (browser mode,
// real service), turns the option on, then the desktop program under Xvfb is
// resized by the X server as a window manager would and started again.
import { after, before, test } from 'node:test';
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { randomPhone, startProgram, stop, useServiceAndBrowser } from './harness.mjs';
import { confirmWhatsNew, registerThroughLogin } from './service-helpers.mjs';

const BIN = process.env.AQ_BIN_DIR || path.resolve(import.meta.dirname, '../../build-debug/bin');

const shared = useServiceAndBrowser();
let dataDir;

before(() => {
  dataDir = mkdtempSync(path.join(tmpdir(), 'aq-e2e-window-'));
});
after(() => {
  if (dataDir) rmSync(dataDir, { recursive: true, force: true });
});

function startDesktop() {
  const child = spawn(path.join(BIN, 'aqualith'), [], {
    env: {
      ...process.env,
      AQUALITH_SERVICE_URL: shared.svc.url,
      XDG_DATA_HOME: dataDir,
      ASAN_OPTIONS: 'detect_leaks=0',
      LIBGL_ALWAYS_SOFTWARE: '1',
      WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS: '1',
      WEBKIT_DISABLE_DMABUF_RENDERER: '1',
      WEBKIT_DISABLE_COMPOSITING_MODE: '1',
      NO_AT_BRIDGE: '1',
    },
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  let stderr = '';
  child.stderr.on('data', (d) => { stderr = (stderr + d).slice(-4000); });
  return {
    child,
    get stderr() { return stderr; },
    stop: () => stop(child),
  };
}

// The program's top-level window as the X server sees it: id, size, whether mapped.
function xWindow() {
  const tree = execFileSync('xwininfo', ['-root', '-tree'], { encoding: 'utf8' });
  const line = tree.split('\n').find((l) => l.includes('"Aqualith（'));
  if (!line) return null;
  const [id] = line.trim().split(/\s+/);
  const info = execFileSync('xwininfo', ['-id', id], { encoding: 'utf8' });
  return {
    id,
    w: Number(/Width: (\d+)/.exec(info)[1]),
    h: Number(/Height: (\d+)/.exec(info)[1]),
    viewable: info.includes('IsViewable'),
  };
}

async function waitForWindow(desk, check, what) {
  let last = null;
  for (let i = 0; i < 300; i++) {
    if (desk.child.exitCode !== null) throw new Error(`aqualith exited with ${desk.child.exitCode}:\n${desk.stderr}`);
    last = xWindow();
    if (last && last.viewable && check(last)) return last;
    await sleep(100);
  }
  throw new Error(`${what}: last seen ${JSON.stringify(last)}\n${desk.stderr}`);
}

test('with the option on, the desktop window opens at the size it was last given', async () => {
  const prog = await startProgram(shared.svc.url, dataDir);
  const page = await shared.browser.newPage({ viewport: { width: 710, height: 738 } });
  try {
    await page.goto(prog.pageUrl);
    await registerThroughLogin(page, shared.svc, randomPhone());
    await confirmWhatsNew(page);
    await page.evaluate(async () => {
      const { invoke } = await import('./lib/bridge.js');
      await invoke('options.set', { key: 'autoRestoreFormSize', value: true });
    });
  } finally {
    await page.close();
    await prog.stop();
  }

  let desk = startDesktop();
  try {
    const first = await waitForWindow(desk, (w) => w.w === 710 && w.h === 738, 'the main window did not open at 710x738');
    // What a window manager does when the user drags the border.
    execFileSync('xdotool', ['windowsize', first.id, '820', '640']);
    await waitForWindow(desk, (w) => w.w === 820 && w.h === 640, 'the window did not take the new size');
    await sleep(2000);  // the page's resize handler stores the size
  } finally {
    await desk.stop();
  }

  desk = startDesktop();
  try {
    await waitForWindow(desk, (w) => w.w === 820 && w.h === 640, 'the window did not reopen at 820x640');
  } finally {
    await desk.stop();
  }
});
