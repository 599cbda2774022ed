// Writes the screenshots of books that leave the program into docs/screenshots:
// node tests/e2e/book-screenshots.mjs
//   book-1001-light.png  the book on screen with its save and print actions (browser mode)
//   book-1004-pdf.png    the first page of a 1004 book saved as PDF, with a project header
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { launchBrowser, startProgram, startService } from './harness.mjs';
import { confirmWhatsNew, enterAsGuest } from './service-helpers.mjs';

const root = path.resolve(import.meta.dirname, '../..');
const out = path.join(root, 'docs/screenshots');
const binDir = process.env.AQ_BIN_DIR || path.join(root, 'build-debug/bin');

const svc = await startService();
const prog = await startProgram(svc.url);
const browser = await launchBrowser();
try {
  const page = await browser.newPage({ viewport: { width: 710, height: 738 }, colorScheme: 'light' });
  await page.goto(prog.pageUrl);
  await enterAsGuest(page);
  await confirmWhatsNew(page);
  await page.locator('.page-layer.current[data-page="1001"] .tool-item[data-ready="true"]').waitFor({ timeout: 30000 });
  await page.click('.page-layer.current [data-action="calc"]');
  await page.locator('.page-layer.current .tool-item[data-computed="true"]').waitFor({ timeout: 15000 });
  await page.click('.page-layer.current [data-action="book"]');
  await page.locator('.page-layer.current .tool-book-actions').waitFor();
  await page.waitForTimeout(300);
  await page.screenshot({ path: path.join(out, 'book-1001-light.png') });
  await page.close();
} finally {
  await browser.close();
  await prog.stop();
  await svc.stop();
}

const dir = mkdtempSync(path.join(tmpdir(), 'aq-book-shot-'));
try {
  const pdf = path.join(dir, 'book.pdf');
  const households = [['200', '3.5', '4', '10'], ['180', '3.5', '3', '24'], ['150', '3', '2.5', '16']];
  const actions = households.flatMap(([q, m, ng, n]) => [
    `set S_用水定额_lpd=${q}`, `set S_户均人数=${m}`, `set S_户均当量=${ng}`, 'set S_时变化系数kh=2.5',
    'set S_用水小时_h=24', `set S_相同户数=${n}`, 'add']);
  execFileSync(path.join(binDir, 'aqualith-calc'), [
    'tool', '1004', ...[...actions, 'calc'].flatMap((a) => ['--do', a]), '--book-pdf', pdf, '--book-header',
    JSON.stringify({ project: '滨江花园3#楼', number: 'BJ-2026-03', designer: '张工', checker: '李工', date: '2026-12-16' }),
  ], { stdio: ['ignore', 'ignore', 'inherit'] });
  execFileSync('pdftoppm', ['-r', '80', '-png', '-f', '1', '-singlefile', pdf, path.join(out, 'book-1004-pdf')]);
} finally {
  rmSync(dir, { recursive: true, force: true });
}
