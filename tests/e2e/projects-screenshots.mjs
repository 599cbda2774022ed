// Writes the screenshots of a project carried across chained tools into
// docs/screenshots, from the running program (browser mode) and service:
// node tests/e2e/projects-screenshots.mjs
//   projects-panel-light.png  the project panel with a project of three cases
//   chain-linked-light.png    1001 fed the design flow of 1004: "已关联：…"
//   chain-stale-light.png     the same page once 1004 changed: out of date, "更新"
//   project-book-pdf.png      a page of the project's book saved as PDF
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { launchBrowser, startProgram, startService } from './harness.mjs';
import { confirmWhatsNew, enterAsGuest } from './service-helpers.mjs';

const root = path.resolve(import.meta.dirname, '../..');
const out = path.join(root, 'docs/screenshots');
// The page of the book shown: the first page of the 1001 case, after the contents and 1004's pages.
const bookPage = process.env.AQ_BOOK_PAGE || '3';

const dir = mkdtempSync(path.join(tmpdir(), 'aq-projects-shot-'));
const svc = await startService();
const prog = await startProgram(svc.url);
const browser = await launchBrowser();
try {
  const page = await browser.newPage({ viewport: { width: 710, height: 738 }, colorScheme: 'light', acceptDownloads: true });
  const shot = async (name) => {
    await page.waitForTimeout(300);
    await page.screenshot({ path: path.join(out, name) });
  };
  const current = () => page.locator('.page-layer.current');
  const field = (key) => current().locator(`[data-key="${key}"]`);
  const panel = () => page.locator('.project-panel');
  const waitForValue = (key, value) => page.waitForFunction(
    ([k, v]) => document.querySelector(`.page-layer.current [data-key="${k}"]`)?.value === v, [key, value],
    { timeout: 30000 });
  const type = async (key, value) => {
    await field(key).fill(value);
    await field(key).blur();
    await waitForValue(key, value);
  };
  const open = async (id) => {
    await page.click(`.catalog-entry[data-tool="${id}"]`);
    await page.locator(`.page-layer.current[data-page="${id}"] .tool-item[data-ready="true"]`).waitFor({ timeout: 30000 });
  };
  const calculate = async () => {
    await page.click('.page-layer.current [data-action="calc"]');
    await current().locator('.tool-item[data-computed="true"][data-stale="false"]').waitFor({ timeout: 15000 });
  };
  const saveCase = async (name) => {
    await current().locator('[data-action="projects"]').click();
    await panel().getByLabel('案例名称').fill(name);
    await panel().locator('[data-action="save-case"]').click();
    await panel().locator('tr[data-case]', { hasText: name }).waitFor();
    await page.keyboard.press('Escape');
    await panel().waitFor({ state: 'detached' });
  };

  await page.goto(prog.pageUrl);
  await enterAsGuest(page);
  await confirmWhatsNew(page);

  // 1004: 24 households of one kind.
  await open(1004);
  await type('S_用水定额_lpd', '200');
  await type('S_时变化系数kh', '2.5');
  await type('S_相同户数', '24');
  await current().locator('.tool-row-button', { hasText: '添 加' }).click();
  await current().locator('.tool-table tbody tr').first().waitFor();
  await calculate();

  await current().locator('[data-action="projects"]').click();
  await panel().getByRole('button', { name: '新建项目' }).click();
  for (const [key, value] of [['name', '滨江花园3#楼'], ['number', 'BJ-2026-03'], ['designer', '张工'],
    ['checker', '李工'], ['date', '2026-12-16']]) {
    await panel().locator(`[data-field="${key}"]`).fill(value);
  }
  await panel().locator('[data-action="save-project"]').click();
  await panel().getByText('编号：BJ-2026-03').waitFor();
  await page.keyboard.press('Escape');
  await panel().waitFor({ state: 'detached' });
  await saveCase('3#楼 住宅给水设计秒流量');

  // Its design flow sent into 1001, which calculates the riser on it.
  await current().locator('[data-feed="1001"]').click();
  await page.locator('.page-layer.current[data-page="1001"] .tool-item[data-ready="true"]').waitFor({ timeout: 30000 });
  await current().locator('.tool-link-note', { hasText: '已关联：1004' }).waitFor();
  await type('S_管长_m', '36');
  await calculate();
  await saveCase('3#楼 给水立管JL-1');
  await shot('chain-linked-light.png');

  // A drainage pipe checked against a design flow, the third case.
  await open(3001);
  await type('S_设计秒流量_ls', '2.5');
  await calculate();
  await saveCase('地下室排水横管');
  await current().locator('[data-action="projects"]').click();
  await panel().locator('tr[data-case]').nth(2).waitFor();
  await shot('projects-panel-light.png');

  // The project's book, downloaded as PDF; one of its pages rendered.
  const [book] = await Promise.all([page.waitForEvent('download', { timeout: 120000 }),
    panel().locator('[data-action="book-pdf"]').click()]);
  const pdf = path.join(dir, 'book.pdf');
  await book.saveAs(pdf);
  execFileSync('pdftoppm', ['-r', '80', '-png', '-f', bookPage, '-l', bookPage, '-singlefile', pdf,
    path.join(out, 'project-book-pdf')]);
  await page.keyboard.press('Escape');
  await panel().waitFor({ state: 'detached' });

  // 1004 changes: 1001 is out of date with its source.
  await page.click('.catalog-entry[data-tool="1004"]');
  await current().locator('.tool-row-button', { hasText: '添 加' }).click();
  await current().locator('.tool-table tbody tr').nth(1).waitFor();
  await calculate();
  await page.click('.catalog-entry[data-tool="1001"]');
  await current().locator('.tool-link-note[data-out-of-date="true"]').waitFor();
  await shot('chain-stale-light.png');
  await page.close();
} finally {
  await browser.close();
  await prog.stop();
  await svc.stop();
  rmSync(dir, { recursive: true, force: true });
}
