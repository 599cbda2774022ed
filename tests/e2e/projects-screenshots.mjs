// Writes the screenshots of a building's supply path carried across chained
// tools (1004 → 1010 → 1101) into docs/screenshots, from the running program
// (browser mode) and service:
// node tests/e2e/projects-screenshots.mjs
//   projects-panel-light.png  the project panel with the three cases
//   chain-linked-light.png    1010 fed the mean U0 of 1004: "已关联：…"
//   chain-stale-light.png     the same page once 1004 changed: out of date, "更新"
//   project-book-pdf.png      the page of the project's PDF book with the path's segment table
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { launchBrowser, startProgram, startService } from './harness.mjs';
import { confirmWhatsNew, enterAsGuest } from './service-helpers.mjs';

const root = path.resolve(import.meta.dirname, '../..');
const out = path.join(root, 'docs/screenshots');

const dir = mkdtempSync(path.join(tmpdir(), 'aq-projects-shot-'));
const svc = await startService();
const prog = await startProgram(svc.url);
const browser = await launchBrowser();
try {
  const page = await browser.newPage({ viewport: { width: 710, height: 738 }, colorScheme: 'light', acceptDownloads: true });
  const shot = async (name) => {
    await page.locator('.my-toast').waitFor({ state: 'detached', timeout: 10000 });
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
  const feed = async (to) => {
    await current().locator(`[data-feed="${to}"]`).click();
    await page.locator(`.page-layer.current[data-page="${to}"] .tool-item[data-ready="true"]`).waitFor({ timeout: 30000 });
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

  // 1004: twenty households of the default kind, mean U0 1.84 %.
  await open(1004);
  await type('S_相同户数', '20');
  await current().locator('.tool-row-button', { hasText: '添 加' }).click();
  await current().locator('.tool-table tbody tr').first().waitFor();
  await calculate();

  await current().locator('[data-action="projects"]').click();
  await panel().getByRole('button', { name: '新建项目' }).click();
  for (const [key, value] of [['name', '滨江花园1#楼'], ['number', 'BJ-2026-01'], ['designer', '张工'],
    ['checker', '李工'], ['date', '2026-12-16']]) {
    await panel().locator(`[data-field="${key}"]`).fill(value);
  }
  await panel().locator('[data-action="save-project"]').click();
  await panel().getByText('编号：BJ-2026-01').waitFor();
  await page.keyboard.press('Escape');
  await panel().waitFor({ state: 'detached' });
  await saveCase('1#楼 住宅给水设计秒流量');

  // Its mean U0 sent into the supply path, three segments from the outlet.
  await feed(1010);
  await current().locator('.tool-link-note', { hasText: '已关联：1004' }).waitFor();
  for (const [length, ng] of [['3', '4'], ['3', '8'], ['12.5', '40']]) {
    await type('S_tmp管段长度_m', length);
    await type('S_tmp管段当量', ng);
    const rows = await current().locator('.tool-table tbody tr').count();
    await current().locator('.tool-row-button', { hasText: '添 加' }).click();
    await current().locator('.tool-table tbody tr').nth(rows).waitFor();
  }
  await calculate();
  await saveCase('1#楼 给水最不利管路');
  await shot('chain-linked-light.png');

  // The path's start pressure sent into the booster pump.
  await feed(1101);
  await current().locator('.tool-link-note', { hasText: '已关联：1010' }).waitFor();
  await current().locator('.tool-item[data-computed="true"][data-stale="false"]').waitFor({ timeout: 15000 });
  await saveCase('1#楼 生活给水加压泵');
  await current().locator('[data-action="projects"]').click();
  await panel().locator('tr[data-case]').nth(2).waitFor();
  await shot('projects-panel-light.png');

  // The project's book, downloaded as PDF; one of its pages rendered.
  const [book] = await Promise.all([page.waitForEvent('download', { timeout: 120000 }),
    panel().locator('[data-action="book-pdf"]').click()]);
  const pdf = path.join(dir, 'book.pdf');
  await book.saveAs(pdf);
  const pageOf = (text) => {
    const pages = execFileSync('pdftotext', ['-layout', '-enc', 'UTF-8', pdf, '-'], { encoding: 'utf8' }).split('\f');
    const n = pages.findIndex((p) => p.includes(text)) + 1;
    if (!n) throw new Error(`no page of the book holds ${text}`);
    return String(n);
  };
  const bookPage = pageOf('管段计算表');
  execFileSync('pdftoppm', ['-r', '80', '-png', '-f', bookPage, '-l', bookPage, '-singlefile', pdf,
    path.join(out, 'project-book-pdf')]);
  await page.keyboard.press('Escape');
  await panel().waitFor({ state: 'detached' });

  // 1004 gains households of another norm, so its mean U0 moves: the path is out of date.
  await page.click('.catalog-entry[data-tool="1004"]');
  await type('S_用水定额_lpd', '200');
  await current().locator('.tool-row-button', { hasText: '添 加' }).click();
  await current().locator('.tool-table tbody tr').nth(1).waitFor();
  await calculate();
  await page.click('.catalog-entry[data-tool="1010"]');
  await current().locator('.tool-link-note[data-out-of-date="true"]').waitFor();
  await current().locator('.tool-params-scroll').evaluate((el) => el.scrollTo(0, 0));
  await shot('chain-stale-light.png');
  await page.close();
} finally {
  await browser.close();
  await prog.stop();
  await svc.stop();
  rmSync(dir, { recursive: true, force: true });
}
