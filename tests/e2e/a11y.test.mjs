// Accessibility of the daily screens, checked by axe-core in headless
// Chromium against the real program and service: no serious or critical
// violation on the login page, a tool, its book, the options, the work
// orders and the invitations, in the light and the dark scheme.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { startProgram, useServiceAndBrowser } from './harness.mjs';
import { confirmWhatsNew, enterAsGuest, openMenuPage } from './service-helpers.mjs';

const AXE = createRequire(import.meta.url).resolve('axe-core/axe.min.js');
const shared = useServiceAndBrowser();

async function violations(page) {
  if (!(await page.evaluate(() => Boolean(window.axe)))) await page.addScriptTag({ path: AXE });
  // Let the page settle (slides, the toast of an arriving table) before it is read.
  await page.waitForTimeout(400);
  const found = await page.evaluate(async () => {
    const r = await window.axe.run(document, { resultTypes: ['violations'] });
    return r.violations.map((v) => ({
      id: v.id, impact: v.impact, help: v.help, nodes: v.nodes.slice(0, 5).map((n) => `${n.target.join(' ')}: ${n.failureSummary}`),
    }));
  });
  return found.filter((v) => v.impact === 'serious' || v.impact === 'critical');
}

async function expectClean(page, screen) {
  const bad = await violations(page);
  assert.deepEqual(bad, [], `${screen}:\n${JSON.stringify(bad, null, 2)}`);
}

describe('axe-core', () => {
  for (const scheme of ['light', 'dark']) {
    test(`the daily screens in the ${scheme} scheme`, async () => {
      const prog = await startProgram(shared.svc.url);
      const context = await shared.browser.newContext({ viewport: { width: 710, height: 738 }, colorScheme: scheme });
      try {
        const page = await context.newPage();
        page.on('pageerror', (e) => console.error('page error:', e.message));
        await page.goto(prog.pageUrl);
        await page.locator('.login-page[data-ready]').waitFor();
        await expectClean(page, 'login');
        await page.click('.login-mode-link');
        await page.waitForFunction(() => document.title === '注册');
        await expectClean(page, 'register');

        await enterAsGuest(page);
        await confirmWhatsNew(page);
        const tool = page.locator('.page-layer.current .tool-item[data-tool="1001"][data-ready="true"]');
        await tool.waitFor({ timeout: 30000 });
        await page.click('.page-layer.current [data-action="calc"]');
        await page.locator('.page-layer.current .tool-item[data-computed="true"]').waitFor();
        await expectClean(page, 'tool 1001');
        await page.click('.page-layer.current [data-action="book"]');
        await page.locator('.page-layer.current .tool-item[data-book-page="true"]').waitFor();
        await page.waitForFunction(() => (document.querySelector('.page-layer.current .tool-book')?.textContent || '').length > 0);
        await expectClean(page, 'book of 1001');

        await openMenuPage(page, 4);
        await page.locator('.page-layer.current .options-page[data-ready]').waitFor();
        await expectClean(page, 'options');
        await openMenuPage(page, 2);
        await page.locator('.page-layer.current .gd-page[data-loaded]').waitFor({ timeout: 10000 });
        await expectClean(page, 'work orders');
        await openMenuPage(page, 3);
        await page.locator('.page-layer.current .yq-page').waitFor();
        await expectClean(page, 'invitations');
      } finally {
        await context.close();
        await prog.stop();
      }
    });
  }
});
