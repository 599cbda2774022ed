// Writes the screenshots of the tool screens changed for daily use into
// docs/screenshots, from the running program (browser mode) and service:
// node tests/e2e/tools-screenshots.mjs
//   tool-1001-light.png   the first screen of 1001: a diameter that suits the default flow
//   hint-1007-light.png   a range hint kept beside a field that holds a value
//   panel-1005-light.png  the equivalents panel of 1005 (supply fixtures)
//   panel-3002-light.png  the equivalents panel of 3002 (drainage fixtures)
import path from 'node:path';
import { launchBrowser, startProgram, startService } from './harness.mjs';
import { confirmWhatsNew, enterAsGuest } from './service-helpers.mjs';

const root = path.resolve(import.meta.dirname, '../..');
const out = path.join(root, 'docs/screenshots');

const svc = await startService();
const prog = await startProgram(svc.url);
const browser = await launchBrowser();
try {
  const page = await browser.newPage({ viewport: { width: 710, height: 738 }, colorScheme: 'light' });
  const shot = async (name) => {
    await page.waitForTimeout(300);
    await page.screenshot({ path: path.join(out, name) });
  };
  const current = () => page.locator('.page-layer.current');
  const open = async (id) => {
    await page.click(`.catalog-entry[data-tool="${id}"]`);
    await page.locator(`.page-layer.current[data-page="${id}"] .tool-item[data-ready="true"]`).waitFor({ timeout: 30000 });
  };
  const openPanel = async (key) => {
    await current().locator(`.tool-input-wrap:has([data-key="${key}"]) .tool-input-suffix`).click();
    await current().locator('[data-key="FNum0"]').waitFor();
  };

  await page.goto(prog.pageUrl);
  await enterAsGuest(page);
  await confirmWhatsNew(page);
  await page.locator('.page-layer.current[data-page="1001"] .tool-item[data-ready="true"]').waitFor({ timeout: 30000 });
  await page.click('.page-layer.current [data-action="calc"]');
  await current().locator('.tool-item[data-computed="true"]').waitFor({ timeout: 15000 });
  await shot('tool-1001-light.png');

  await open(1007);
  await current().locator('[data-key="S_最高日用水定额"]').fill('200');
  await current().locator('[data-hint="S_最高日用水定额"]').waitFor();
  await shot('hint-1007-light.png');

  await open(1005);
  await openPanel('S_tmp管段当量');
  await current().locator('[data-key="FNum0"]').fill('2');
  await shot('panel-1005-light.png');

  await open(3002);
  await openPanel('S_管段当量');
  await current().locator('[data-key="FNum0"]').fill('4');
  await shot('panel-3002-light.png');
  await page.close();
} finally {
  await browser.close();
  await prog.stop();
  await svc.stop();
}
