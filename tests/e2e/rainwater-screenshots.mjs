// Writes docs/screenshots/tool-4001-light.png: tool 4001 opened from the
// catalog, the Beijing formula chosen (its fields locked), a roof with a side
// wall checked at 50 years, calculated; from the running program (browser
// mode) and service:
// node tests/e2e/rainwater-screenshots.mjs
import path from 'node:path';
import { launchBrowser, startProgram, startService } from './harness.mjs';
import { confirmWhatsNew, enterAsGuest } from './service-helpers.mjs';

const out = path.resolve(import.meta.dirname, '../../docs/screenshots');
const svc = await startService();
const prog = await startProgram(svc.url);
const browser = await launchBrowser();
try {
  const page = await browser.newPage({ viewport: { width: 710, height: 738 }, colorScheme: 'light' });
  await page.goto(prog.pageUrl);
  await enterAsGuest(page);
  await confirmWhatsNew(page);
  await page.click('.catalog-entry[data-tool="4001"]');
  const tool = page.locator('.page-layer.current[data-page="4001"] .tool-item[data-computed="true"]');
  await tool.waitFor({ timeout: 30000 });
  const field = (key) => page.locator(`.page-layer.current [data-key="${key}"]`);
  await field('I_暴雨公式id').selectOption('1');
  await page.waitForFunction(() => document.querySelector('.page-layer.current [data-key="S_雨力参数"]')?.disabled);
  for (const [key, value] of [['S_设计重现期_a', '10'], ['S_屋面面积_m2', '2400'], ['S_侧墙面积_m2', '600']]) {
    await field(key).fill(value);
    await field(key).blur();
  }
  await field('I_校核重现期_a').selectOption('50');
  await page.click('.page-layer.current [data-action="calc"]');
  await page.waitForFunction(() => document.querySelector('.page-layer.current [data-key="S_设计雨水流量_ls"]')?.value === '157.95',
    null, { timeout: 10000 });
  await page.waitForTimeout(300);
  await page.screenshot({ path: path.join(out, 'tool-4001-light.png') });
  await page.close();
} finally {
  await browser.close();
  await prog.stop();
  await svc.stop();
}
