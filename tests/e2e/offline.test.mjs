// A first start with the service down: the program in browser mode on a fresh
// data folder, a tool opened on the built-in tables, the one notice shown.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import net from 'node:net';
import { startProgram, useBrowser } from './harness.mjs';
import { enterAsGuest } from './service-helpers.mjs';

// A loopback port nobody listens on.
function deadPort() {
  return new Promise((resolve) => {
    const s = net.createServer().listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

const shared = useBrowser();

test('3001 opens on the built-in data and calculates its worked example without the service', async () => {
  const prog = await startProgram(`http://127.0.0.1:${await deadPort()}`);
  const context = await shared.browser.newContext({ viewport: { width: 710, height: 738 } });
  try {
    const page = await context.newPage();
    const toasts = [];
    await page.exposeFunction('aqSawToast', (t) => toasts.push(t));
    await page.addInitScript(() => {
      // Every text a toast box shows, once per showing.
      new MutationObserver(() => {
        for (const el of document.querySelectorAll('.my-toast')) {
          const text = el.textContent.trim();
          if (text && el.dataset.shown !== text) { el.dataset.shown = text; window.aqSawToast(text); }
        }
      }).observe(document, { childList: true, subtree: true, characterData: true });
    });
    await page.goto(prog.pageUrl);
    await enterAsGuest(page);
    const current = () => page.locator('.page-layer.current');
    const field = (key) => current().locator(`[data-key="${key}"]`);

    await page.click('.catalog-entry[data-tool="3001"]');
    await page.locator('.page-layer.current[data-page="3001"] .tool-item[data-ready="true"]').waitFor({ timeout: 30000 });
    // Said by whichever tool fetched first (1001 opens by itself in a wide window).
    for (let i = 0; i < 100 && !toasts.includes('离线：使用内置数据'); i++) await page.waitForTimeout(100);
    assert.ok(toasts.includes('离线：使用内置数据'), toasts.join(' / '));
    for (const [key, value] of [['S_管道计算内径_mm', '100'], ['S_充满度', '0.5'], ['S_坡度_千分之', '10'], ['S_管渠粗糙系数', '0.009']]) {
      await field(key).fill(value);
      await field(key).blur();
    }
    await page.click('.page-layer.current [data-action="calc"]');
    await page.waitForFunction(() => document.querySelector('.page-layer.current [data-key="S_流量_ls"]')?.value === '3.73');
    assert.equal(await field('S_平均流速_ms').inputValue(), '0.95');

    // A second tool needs no second notice.
    await page.click('.catalog-entry[data-tool="1009"]');
    await page.locator('.page-layer.current[data-page="1009"] .tool-item[data-ready="true"]').waitFor({ timeout: 30000 });
    await page.waitForFunction(() => document.querySelector('.page-layer.current [data-key="S_气压水罐总容积_m3"]')?.value === '11.98');
    assert.equal(toasts.filter((t) => t === '离线：使用内置数据').length, 1, toasts.join(' / '));
    assert.deepEqual(toasts.filter((t) => t.includes('出错')), []);
  } finally {
    await context.close();
    await prog.stop();
  }
});
