// Writes docs/screenshots/options-light.png: the options panel of the running
// program (browser mode) and service: node tests/e2e/options-screenshots.mjs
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
  await page.click('.menu-icon[data-menu="4"]');
  await page.locator('.page-layer.current .options-page[data-ready]').waitFor({ timeout: 10000 });
  await page.waitForTimeout(500);
  await page.screenshot({ path: path.join(out, 'options-light.png') });
  await page.close();
} finally {
  await browser.close();
  await prog.stop();
  await svc.stop();
}
