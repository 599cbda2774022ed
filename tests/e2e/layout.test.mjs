// The main page as laid out for daily use: the strip of open pages and their
// return after a reload, the catalog search, row tables in narrow windows,
// readable widths in a wide one, toasts, and the colour scheme chosen in the
// options. The program in browser mode against the real service, in headless
// Chromium, entered as a guest.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { current, field, openTool, page, useGuestSession } from './tool-session.mjs';
import { enterAsGuest } from './service-helpers.mjs';

useGuestSession();

const stripIds = () => page.$$eval('.page-strip-item', (els) => els.map((e) => Number(e.dataset.page)));
const layerIds = () => page.$$eval('.page-layer', (els) => els.map((e) => Number(e.dataset.page)));

// How many lines an element's text takes, from the boxes of its characters.
const lineCounts = (locator) => locator.evaluateAll((els) => els.map((el) => {
  const tops = new Set();
  const walker = document.createTreeWalker(el, NodeFilter.SHOW_TEXT);
  for (let n = walker.nextNode(); n; n = walker.nextNode()) {
    for (let i = 0; i < n.length; i += 1) {
      const r = document.createRange();
      r.setStart(n, i);
      r.setEnd(n, i + 1);
      const box = r.getClientRects()[0];
      if (box && box.width > 0 && n.data[i].trim()) tops.add(Math.round(box.top));
    }
  }
  return tops.size;
}));

// Characters on each line of an element's text.
const charsPerLine = (locator) => locator.evaluate((el) => {
  const lines = new Map();
  const walker = document.createTreeWalker(el, NodeFilter.SHOW_TEXT);
  for (let n = walker.nextNode(); n; n = walker.nextNode()) {
    for (let i = 0; i < n.length; i += 1) {
      const r = document.createRange();
      r.setStart(n, i);
      r.setEnd(n, i + 1);
      const box = r.getClientRects()[0];
      if (box && n.data[i].trim()) lines.set(Math.round(box.top), (lines.get(Math.round(box.top)) || 0) + 1);
    }
  }
  return [...lines.values()];
});

describe('open pages', () => {
  test('the strip shows the open pages, switches without reordering, and they come back after a reload', async () => {
    await current().locator('.tool-item[data-tool="1001"][data-ready="true"]').waitFor({ timeout: 30000 });
    assert.equal(await page.locator('.page-strip').count(), 0, 'one page needs no strip');
    await openTool(1004);
    await openTool(3001);
    await page.click('.menu-icon[data-menu="4"]');
    await page.locator('.page-layer.current[data-page="4"]').waitFor();
    assert.deepEqual(await stripIds(), [1001, 1004, 3001, 4]);
    assert.equal(await page.locator('.page-strip-item.current').getAttribute('data-page'), '4');

    await page.click('.page-strip-item[data-page="1004"]');
    await page.locator('.page-layer.current[data-page="1004"]').waitFor();
    assert.deepEqual(await stripIds(), [1001, 1004, 3001, 4], 'the strip keeps the order');
    assert.deepEqual(await layerIds(), [1001, 1004, 3001, 4]);
    await field('S_用水定额_lpd').fill('260');

    await page.reload();
    await enterAsGuest(page, { first: false });
    await page.locator('.page-layer.current[data-page="1004"] .tool-item[data-ready="true"]').waitFor({ timeout: 30000 });
    assert.deepEqual(await layerIds(), [1001, 1004, 3001, 4]);
    assert.deepEqual(await stripIds(), [1001, 1004, 3001, 4]);
  });

  test('a page pushed out by the tenth is named in a toast', async () => {
    await page.setViewportSize({ width: 1000, height: 738 });
    await current().locator('.tool-item[data-tool="1001"][data-ready="true"]').waitFor({ timeout: 30000 });
    for (const id of [1002, 1003, 1004, 1005, 1006, 1007, 1008, 1009]) {
      await page.click(`.catalog-entry[data-tool="${id}"]`);
      await page.locator(`.page-layer.current[data-page="${id}"]`).waitFor();
    }
    await page.click('.catalog-entry[data-tool="2001"]');
    // Read the moment it shows (the new tool's own messages may follow): a long
    // message spreads over balanced lines, none holding a single character.
    const perLine = await (await page.waitForFunction(() => {
      const el = [...document.querySelectorAll('.my-toast-text')].find((e) => e.textContent.includes('已关闭最久未用的页面'));
      if (!el) return null;
      const lines = new Map();
      const walker = document.createTreeWalker(el, NodeFilter.SHOW_TEXT);
      for (let n = walker.nextNode(); n; n = walker.nextNode()) {
        for (let i = 0; i < n.length; i += 1) {
          const r = document.createRange();
          r.setStart(n, i);
          r.setEnd(n, i + 1);
          const box = r.getClientRects()[0];
          if (box && n.data[i].trim()) lines.set(Math.round(box.top), (lines.get(Math.round(box.top)) || 0) + 1);
        }
      }
      return { text: el.textContent, lines: [...lines.values()] };
    }, null, { timeout: 10000 })).jsonValue();
    assert.equal(perLine.text, '已关闭最久未用的页面：生活给水管水力详算');
    assert.ok(perLine.lines.every((n) => n > 1), `characters per line ${perLine.lines}`);
    assert.equal((await stripIds()).length, 9);
    assert.ok(!(await stripIds()).includes(1001));
  });
});

describe('catalog search', () => {
  test('title, category, number and pinyin initials; blanks around are ignored; a miss says so', async () => {
    await current().locator('.tool-item[data-ready="true"]').waitFor({ timeout: 30000 });
    const supply = [1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008, 1009, 1010];
    const cases = [
      ['  排水 ', [3001, 3002, 3003]],
      ['给水', supply],
      ['gs', supply],
      ['RS', [2001]],
      ['3002', [3002]],
      ['当量法', [1005, 3002]],
      ['消防栓', []],
      ['雨水', [4001, 4002]],
      ['扬程', [1101]],
      ['', [...supply, 2001, 3001, 3002, 3003, 4001, 4002, 5001, 6001, 1101]],
    ];
    for (const [text, ids] of cases) {
      await page.fill('.search-input', text);
      await page.waitForFunction((want) => JSON.stringify([...document.querySelectorAll('.catalog-entry')]
        .map((e) => Number(e.dataset.tool))) === want, JSON.stringify(ids), { timeout: 5000 })
        .catch(async () => {
          const got = await page.$$eval('.catalog-entry', (els) => els.map((e) => Number(e.dataset.tool)));
          assert.fail(`"${text}": ${JSON.stringify(got)}`);
        });
      const empty = page.locator('.catalog-empty');
      if (ids.length === 0) assert.equal(await empty.textContent(), '没有找到匹配的计算工具');
      else assert.equal(await empty.count(), 0);
    }
  });
});

describe('widths', () => {
  for (const width of [710, 600]) {
    test(`at ${width} px the twelve columns of 2001 scroll sideways and no cell breaks`, async () => {
      await page.setViewportSize({ width, height: 738 });
      if (width <= 600) {
        // The narrow layout keeps the work area on screen; Escape brings the catalog.
        await page.locator('.main-page.narrow').waitFor();
        await page.keyboard.press('Escape');
        await page.locator('.main-page[data-pane="0"]').waitFor();
      }
      await openTool(2001);
      const add = current().locator('.tool-row-button', { hasText: '添' });
      await add.first().click();
      await current().locator('.tool-table tbody tr').first().waitFor();
      const box = current().locator('.tool-table-scroll, .tool-table-box').first();
      const [scrollW, clientW] = await box.evaluate((el) => [el.scrollWidth, el.clientWidth]);
      assert.ok(scrollW > clientW, `the table scrolls: ${scrollW} > ${clientW}`);
      const heads = await lineCounts(current().locator('.tool-table th'));
      assert.ok(heads.every((n) => n === 1), `headers on one line: ${heads}`);
      const cells = await lineCounts(current().locator('.tool-table td'));
      assert.ok(cells.every((n) => n <= 1), `cells on one line: ${cells}`);
    });
  }

  test('at 1920 x 1080 forms and buttons keep a readable width', async () => {
    await page.setViewportSize({ width: 1920, height: 1080 });
    await current().locator('.tool-item[data-tool="1001"][data-ready="true"]').waitFor({ timeout: 30000 });
    const bodies = await current().locator('.tool-section-body').evaluateAll((els) => els.map((e) => e.getBoundingClientRect().width));
    assert.ok(bodies.every((w) => w <= 960), `form widths ${bodies}`);
    const [calc, book] = await Promise.all(['calc', 'book'].map((a) => current().locator(`[data-action="${a}"]`).boundingBox()));
    assert.ok(Math.abs(calc.x - book.x) <= 960, `buttons ${book.x} .. ${calc.x}`);
  });
});

describe('toasts', () => {
  test('a toast fits its text and does not cover the field that has the focus', async () => {
    await current().locator('.tool-item[data-tool="1001"][data-ready="true"]').waitFor({ timeout: 30000 });
    await field('S_流量_tmp').fill('');
    // The field lying where the work-area toast appears (50 px above the middle) has the focus.
    const key = await page.evaluate(() => {
      const area = document.querySelector('.work-area').getBoundingClientRect();
      const y = area.top + area.height / 2 - 50;
      const fields = [...document.querySelectorAll('.page-layer.current input.tool-input:not(.tool-result)')];
      fields.sort((a, b) => {
        const d = (el) => Math.abs((el.getBoundingClientRect().top + el.getBoundingClientRect().bottom) / 2 - y);
        return d(a) - d(b);
      });
      return fields[0].dataset.key;
    });
    const typed = field(key);
    await typed.focus();
    await typed.press('Enter');
    const shown = page.locator('.my-toast');
    await shown.waitFor();
    const perLine = await charsPerLine(shown.locator('.my-toast-text'));
    assert.ok(perLine.every((n) => n > 1), `characters per line ${perLine}`);
    const [t, f] = await Promise.all([shown.boundingBox(), typed.boundingBox()]);
    const apart = t.y >= f.y + f.height || t.y + t.height <= f.y || t.x >= f.x + f.width || t.x + t.width <= f.x;
    assert.ok(apart, `toast ${JSON.stringify(t)} over ${key} ${JSON.stringify(f)}`);
    // It takes no clicks from what lies under it.
    assert.equal(await shown.evaluate((el) => getComputedStyle(el).pointerEvents), 'none');
  });
});

describe('colour scheme', () => {
  test('light, dark or the system\'s, chosen in the options and kept', async () => {
    await current().locator('.tool-item[data-ready="true"]').waitFor({ timeout: 30000 });
    await page.emulateMedia({ colorScheme: 'light' });
    const scheme = () => page.evaluate(() => [document.documentElement.classList.contains('theme-dark') ? 'dark' : 'light',
      getComputedStyle(document.body).backgroundColor]);
    assert.deepEqual(await scheme(), ['light', 'rgb(248, 248, 248)']);
    await page.click('.menu-icon[data-menu="4"]');
    const select = page.locator('.page-layer.current select[data-key="theme"]');
    await select.waitFor();
    assert.equal(await select.inputValue(), 'system');
    await select.selectOption('dark');
    await page.waitForFunction(() => document.documentElement.classList.contains('theme-dark'));
    assert.deepEqual(await scheme(), ['dark', 'rgb(24, 24, 24)']);

    // Kept for the next start; the login page of a guest shows it too.
    await page.reload();
    await page.locator('.login-page[data-ready]').waitFor();
    await page.waitForFunction(() => document.documentElement.classList.contains('theme-dark'));
    await enterAsGuest(page, { first: false });

    await page.click('.menu-icon[data-menu="4"]');
    await page.locator('.page-layer.current select[data-key="theme"]').selectOption('system');
    await page.waitForFunction(() => !document.documentElement.classList.contains('theme-dark'));
    await page.emulateMedia({ colorScheme: 'dark' });
    await page.waitForFunction(() => document.documentElement.classList.contains('theme-dark'));
    await page.locator('.page-layer.current select[data-key="theme"]').selectOption('light');
    await page.waitForFunction(() => !document.documentElement.classList.contains('theme-dark'));
  });
});
