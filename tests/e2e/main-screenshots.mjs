// Writes docs/screenshots/main-{light,dark}-{wide,narrow}.png: tool 1001
// calculated, from the running program (browser mode) and service:
// node tests/e2e/main-screenshots.mjs
import path from 'node:path';
import { launchBrowser, startProgram, startService } from './harness.mjs';
import { enterAsGuest } from './service-helpers.mjs';

const out = path.resolve(import.meta.dirname, '../../docs/screenshots');
const svc = await startService();
const prog = await startProgram(svc.url);
const browser = await launchBrowser();
const sizes = { wide: { width: 710, height: 738 }, narrow: { width: 420, height: 738 } };
try {
  let first = true;
  for (const scheme of ['light', 'dark']) {
    for (const [layout, viewport] of Object.entries(sizes)) {
      const page = await browser.newPage({ viewport, colorScheme: scheme });
      await page.goto(prog.pageUrl);
      await enterAsGuest(page, { first });
      if (first) {
        await page.locator('.whats-new-card').waitFor({ timeout: 10000 });
        await page.click('.whats-new-confirm');
        first = false;
      }
      if (layout === 'narrow') await page.click('.catalog-entry[data-tool="1001"]');
      await page.locator('.page-layer.current .tool-item[data-ready="true"]').waitFor({ timeout: 15000 });
      await page.click('.page-layer.current [data-action="calc"]');
      await page.waitForTimeout(500);
      await page.screenshot({ path: path.join(out, `main-${scheme}-${layout}.png`) });
      await page.close();
    }
  }
} finally {
  await browser.close();
  await prog.stop();
  await svc.stop();
}
