// Writes the screenshots of the daily-use screens into docs/screenshots, from
// the running program (browser mode) and service:
// node tests/e2e/daily-screenshots.mjs
//   register-invite-light.png  registration with the optional invitation code
//   strip-light.png            the strip of open pages in a 1000 px window
//   search-empty-light.png     a search that finds nothing
//   table-2001-600.png         the twelve columns of 2001 at 600 px, scrolling sideways
//   wide-1920-light.png        tool 1001 in a 1920 x 1080 window
//   options-dark.png           the options with the colour scheme chosen dark
//   work-orders-guest-light.png a guest on the work-order page
//   update-dialog-light.png    the update dialog with the version offered
import { execFileSync } from 'node:child_process';
import { cpSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { launchBrowser, startProgram, startService } from './harness.mjs';
import { confirmWhatsNew, enterAsGuest, openMenuPage } from './service-helpers.mjs';

const root = path.resolve(import.meta.dirname, '../..');
const out = path.join(root, 'docs/screenshots');
const work = mkdtempSync(path.join(tmpdir(), 'aq-shots-'));
// A service that offers version 1.4.0, and a program holding a key to check it with.
const files = path.join(work, 'service');
cpSync(path.join(root, 'data/service'), files, { recursive: true });
const manifest = path.join(files, 'releases', 'manifest.json');
writeFileSync(manifest, JSON.stringify({ ...JSON.parse(readFileSync(manifest)), version: '1.4.0', version_code: 19,
  notes: '新增雨水和消火栓计算工具\n计算书可导出为文本文件\n修复若干问题' }));
execFileSync('minisign', ['-G', '-W', '-f', '-p', path.join(work, 'key.pub'), '-s', path.join(work, 'key.sec')]);
const key = readFileSync(path.join(work, 'key.pub')).toString('base64');

const svc = await startService({ files });
const prog = await startProgram(svc.url, undefined, { AQUALITH_UPDATE_PUBKEY: key });
const browser = await launchBrowser();
const shot = (page, name) => page.screenshot({ path: path.join(out, name) });
try {
  let page = await browser.newPage({ viewport: { width: 710, height: 738 }, colorScheme: 'light' });
  await page.goto(prog.pageUrl);
  await page.locator('.login-page[data-ready]').waitFor();
  await page.click('.login-mode-link');
  await page.waitForFunction(() => document.querySelector('img.login-captcha')?.src.startsWith('data:image/'));
  await page.fill('input[name=phone]', '13912345678');
  await page.fill('input[name=inviteCode]', 'K7Q2M9');
  await shot(page, 'register-invite-light.png');
  await page.click('.login-mode-link');
  await enterAsGuest(page);
  await confirmWhatsNew(page);
  await page.locator('.page-layer.current .tool-item[data-ready="true"]').waitFor({ timeout: 30000 });

  await openMenuPage(page, 2);
  await page.locator('.page-layer.current .gd-page[data-loaded]').waitFor({ timeout: 10000 });
  await page.waitForTimeout(300);
  await shot(page, 'work-orders-guest-light.png');

  await page.setViewportSize({ width: 1000, height: 738 });
  for (const id of [1004, 3001]) {
    await page.click(`.catalog-entry[data-tool="${id}"]`);
    await page.locator(`.page-layer.current[data-page="${id}"] .tool-item[data-ready="true"]`).waitFor({ timeout: 30000 });
  }
  await page.click('.page-strip-item[data-page="1001"]');
  await page.locator('.page-layer.current[data-page="1001"]').waitFor();
  await page.click('.page-layer.current [data-action="calc"]');
  await page.waitForTimeout(400);
  await shot(page, 'strip-light.png');

  await page.fill('.search-input', '消防栓');
  await page.locator('.catalog-empty').waitFor();
  await shot(page, 'search-empty-light.png');
  await page.click('.search-clear');

  await page.setViewportSize({ width: 1920, height: 1080 });
  await page.waitForTimeout(400);
  await shot(page, 'wide-1920-light.png');

  await page.setViewportSize({ width: 710, height: 738 });
  await page.click('.menu-icon[data-menu="4"]');
  await page.locator('.page-layer.current .options-page[data-ready]').waitFor();
  await page.click('[data-action="checkUpdate"]');
  await page.locator('.update-card').waitFor({ timeout: 10000 });
  await page.waitForTimeout(400);
  await shot(page, 'update-dialog-light.png');
  await page.keyboard.press('Escape');
  await page.locator('.page-layer.current select[data-key="theme"]').selectOption('dark');
  await page.waitForTimeout(300);
  await shot(page, 'options-dark.png');
  await page.locator('.page-layer.current select[data-key="theme"]').selectOption('system');
  await page.close();

  page = await browser.newPage({ viewport: { width: 600, height: 738 }, colorScheme: 'light' });
  await page.goto(prog.pageUrl);
  await enterAsGuest(page, { first: false });
  await page.locator('.main-page.narrow').waitFor();
  await page.click('.catalog-entry[data-tool="2001"]');
  await page.locator('.page-layer.current[data-page="2001"] .tool-item[data-ready="true"]').waitFor({ timeout: 30000 });
  const add = page.locator('.page-layer.current .tool-row-button', { hasText: '添' }).first();
  await add.click();
  await add.click();
  await page.locator('.page-layer.current .tool-table tbody tr').nth(1).waitFor();
  await page.locator('.page-layer.current .tool-table').first().scrollIntoViewIfNeeded();
  await page.waitForTimeout(300);
  await shot(page, 'table-2001-600.png');
  await page.close();
} finally {
  await browser.close();
  await prog.stop();
  await svc.stop();
  rmSync(work, { recursive: true, force: true });
}
