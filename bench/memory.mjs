// Memory of the desktop program with the main page and three tools open,
// beside the bare WebKitGTK window of startup_blank.cpp. A user registers and
// opens the three tools in browser mode against the real service; the desktop
// program then starts on the same data, logged in, and brings them back. Each side is
// measured over its whole process tree (the web and network processes
// included) once it has settled. Needs a display: run under xvfb-run -a.
// Usage: node bench/memory.mjs [BUILD_DIR] [--shot FILE]   (a Release build; default: build)
// --shot: the screen as the program's side is measured, to see what it shows.
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

const root = path.resolve(import.meta.dirname, '..');
const argv = process.argv.slice(2);
const shotAt = argv.indexOf('--shot');
const shot = shotAt >= 0 ? path.resolve(argv.splice(shotAt, 2)[1]) : null;
const build = path.resolve(argv[0] || path.join(root, 'build'));
process.env.AQ_BIN_DIR = path.join(build, 'bin');
const { launchBrowser, randomPhone, startProgram, startService, stop } = await import('../tests/e2e/harness.mjs');
const { confirmWhatsNew, registerThroughLogin } = await import('../tests/e2e/service-helpers.mjs');

const TOOLS = [1001, 1002, 1003];
const SETTLE_MS = 8000;

if (!process.env.DISPLAY) {
  console.error('no display: run under xvfb-run -a');
  process.exit(1);
}

// Both windows start alike: same display, same GPU-less paths.
const windowEnv = {
  ...process.env,
  LIBGL_ALWAYS_SOFTWARE: '1',
  WEBKIT_DISABLE_DMABUF_RENDERER: '1',
  WEBKIT_DISABLE_COMPOSITING_MODE: '1',
  NO_AT_BRIDGE: '1',
  AQUALITH_STARTUP_TRACE: '1',
};

function children(pid) {
  const out = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      // The command name may hold spaces; the parent follows its closing parenthesis.
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (ppid === pid) out.push(Number(entry));
    } catch {
      // gone meanwhile
    }
  }
  return out;
}

// Resident and proportional set sizes in kB, summed over the tree; PSS shares
// the libraries the processes have in common instead of counting them in each.
function treeMemory(pid) {
  const pids = [pid];
  for (let i = 0; i < pids.length; i++) pids.push(...children(pids[i]));
  let rss = 0;
  let pss = 0;
  const names = [];
  for (const p of pids) {
    try {
      const roll = readFileSync(`/proc/${p}/smaps_rollup`, 'utf8');
      rss += Number(/^Rss:\s+(\d+)/m.exec(roll)[1]);
      pss += Number(/^Pss:\s+(\d+)/m.exec(roll)[1]);
      names.push(readFileSync(`/proc/${p}/comm`, 'utf8').trim());
    } catch {
      // gone meanwhile
    }
  }
  return { rss, pss, names };
}

// Starts a window program, waits for its first bridge call and the settling time, measures, ends it.
async function measureWindow(file, args, env, marker, screenshot = null) {
  const child = spawn(file, args, { env, stdio: ['ignore', 'ignore', 'pipe'] });
  let stderr = '';
  const started = new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`${file}: no "${marker}" in 60 s:\n${stderr}`)), 60000);
    child.stderr.on('data', (d) => {
      stderr = (stderr + d).slice(-8000);
      if (stderr.includes(marker)) {
        clearTimeout(timer);
        resolve();
      }
    });
    child.on('exit', (code) => reject(new Error(`${file} exited with ${code}:\n${stderr}`)));
  });
  try {
    await started;
    await sleep(SETTLE_MS);
    const memory = treeMemory(child.pid);
    if (screenshot) execFileSync('import', ['-window', 'root', screenshot]);
    return memory;
  } finally {
    await stop(child);
  }
}

// A user's first start in browser mode: three tools opened, remembered for the next start.
async function prepareData(svc, dataDir) {
  const prog = await startProgram(svc.url, dataDir);
  const browser = await launchBrowser();
  try {
    const page = await browser.newPage({ viewport: { width: 710, height: 738 } });
    await page.goto(prog.pageUrl);
    await registerThroughLogin(page, svc, randomPhone());
    await confirmWhatsNew(page);
    for (const id of TOOLS) {
      await page.click(`.catalog-entry[data-tool="${id}"]`);
      await page.locator(`.page-layer.current[data-page="${id}"] .tool-item[data-ready="true"]`)
        .waitFor({ timeout: 30000 });
    }
  } finally {
    await browser.close();
    await prog.stop();
  }
}

const svc = await startService();
const dataDir = mkdtempSync(path.join(tmpdir(), 'aq-memory-bench-'));
try {
  await prepareData(svc, dataDir);
  const app = await measureWindow(path.join(build, 'bin', 'aqualith'), [],
    { ...windowEnv, AQUALITH_SERVICE_URL: svc.url, XDG_DATA_HOME: dataDir }, 'aqualith: first bridge call', shot);
  const blank = await measureWindow(path.join(build, 'bin', 'aq_startup_blank'), ['--stay'], windowEnv,
    'blank: first bridge call');
  const mb = (kb) => (kb / 1024).toFixed(1);
  console.log('process tree'.padEnd(34), 'RSS MB'.padStart(8), 'PSS MB'.padStart(8), ' processes');
  console.log(`aqualith, main page + ${TOOLS.length} tools`.padEnd(34), mb(app.rss).padStart(8), mb(app.pss).padStart(8),
    ' ' + app.names.join(' '));
  console.log('blank WebKitGTK window'.padEnd(34), mb(blank.rss).padStart(8), mb(blank.pss).padStart(8),
    ' ' + blank.names.join(' '));
  console.log(`memory ratio: RSS ${(app.rss / blank.rss).toFixed(2)}x, PSS ${(app.pss / blank.pss).toFixed(2)}x (goal <= 1.2x)`);
} finally {
  await svc.stop();
  rmSync(dataDir, { recursive: true, force: true });
}
