// The main page end to end: the program in browser mode against the real
// service on loopback, in headless Chromium, entered as a guest.
import { afterEach, beforeEach, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { startProgram, useServiceAndBrowser } from './harness.mjs';
import { enterAsGuest, toast as toastOn } from './service-helpers.mjs';

const shared = useServiceAndBrowser();
let prog;
let context;
let page;

beforeEach(async () => {
  prog = await startProgram(shared.svc.url);
});
afterEach(async () => {
  await context?.close();
  await prog?.stop();
});

async function openAsGuest(width = 710, height = 738) {
  context = await shared.browser.newContext({ viewport: { width, height } });
  await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: new URL(prog.pageUrl).origin });
  page = await context.newPage();
  page.on('pageerror', (e) => console.error('page error:', e.message));
  await page.goto(prog.pageUrl);
  await enterAsGuest(page);
}

// The what's-new notes come first on a fresh install; confirming records them.
async function confirmWhatsNew() {
  await page.locator('.whats-new-card').waitFor({ timeout: 10000 });
  await page.click('.whats-new-confirm');
  await page.locator('.whats-new-card').waitFor({ state: 'detached' });
}

const current = () => page.locator('.page-layer.current');
const field = (key) => current().locator(`[data-key="${key}"]`);

const toast = (text) => toastOn(page, text);

async function openTool(id) {
  await page.click(`.catalog-entry[data-tool="${id}"]`);
  await page.locator(`.page-layer.current[data-page="${id}"] .tool-item[data-ready="true"]`).waitFor({ timeout: 15000 });
}

async function pageOrder() {
  return page.$$eval('.page-layer', (els) => els.map((e) => Number(e.dataset.page)));
}

describe('wide window', () => {
  test('tool 1001 opens by itself, shows the notes once, and calculates the worked example', async () => {
    await openAsGuest();
    await confirmWhatsNew();
    assert.equal(await page.title(), 'Aqualith(1.3.4)');
    await current().locator('.tool-item[data-tool="1001"][data-ready="true"]').waitFor({ timeout: 15000 });
    assert.deepEqual(await pageOrder(), [1001]);

    // The worked example: C 140, 10 L/s, inner diameter 100 mm, 100 m, 30 %, a DN of at least 80.
    await field('I_管材id').selectOption('2');
    await field('I_管径id').selectOption('8');
    await field('S_海澄威廉系数').fill('140');
    await field('S_管道计算内径_mm').fill('100');
    await field('S_流量_tmp').fill('10');
    await field('S_管长_m').fill('100');
    await page.click('.page-layer.current [data-action="calc"]');
    await page.waitForFunction(() => document.querySelector('.page-layer.current [data-key="S_全部水头损失"]')?.value === '0.022');
    const read = async (key) => field(key).inputValue();
    assert.equal(await read('S_平均流速_ms'), '1.27');
    assert.equal(await read('S_流量_m3h'), '36.00');
    assert.equal(await read('S_沿程水头损失'), '0.017');
    assert.equal(await read('S_局部水头损失'), '0.005');
    assert.equal(await read('S_单位长度水头损失'), '0.000166');
    assert.match(await current().locator('.tool-description').innerText(), /DN≥80,v≤1\.8m\/s/);

    // The book, and the copy button only while it shows.
    assert.equal(await current().locator('.title-copy').isVisible(), false);
    await page.click('.page-layer.current [data-action="book"]');
    await current().locator('.title-copy').waitFor();
    const book = current().locator('.tool-book');
    await page.waitForFunction(() => (document.querySelector('.page-layer.current .tool-book')?.textContent || '').includes('1.27'));
    assert.equal(await current().locator('.title-copy').isVisible(), true);
    await page.click('.page-layer.current .title-copy');
    await toast('复制成功');
    const copied = await page.evaluate(() => navigator.clipboard.readText());
    assert.equal(copied, await book.textContent());

    // The next start does not show the notes again.
    await page.reload();
    await enterAsGuest(page, { first: false });
    await current().locator('.tool-item[data-ready="true"]').waitFor({ timeout: 15000 });
    await page.waitForTimeout(500);
    assert.equal(await page.locator('.whats-new-card').count(), 0);
  });

  test('typing keeps every character and the cursor while the core answers', async () => {
    await openAsGuest();
    await confirmWhatsNew();
    const flow = field('S_流量_tmp');
    await flow.waitFor({ timeout: 15000 });
    await flow.fill('');
    await flow.pressSequentially('12.50', { delay: 5 });
    await flow.press('ArrowLeft');
    await flow.press('ArrowLeft');
    await flow.type('3');
    await page.waitForTimeout(300);
    assert.equal(await flow.inputValue(), '12.350');
    assert.equal(await flow.evaluate((e) => e.selectionStart), 4);
  });

  test('refresh on the parameters page asks, then shows the defaults', async () => {
    await openAsGuest();
    await confirmWhatsNew();
    const length = field('S_管长_m');
    await length.waitFor({ timeout: 15000 });
    await length.fill('55');
    await page.click('.page-layer.current [data-action="calc"]');
    await page.click('.page-layer.current .title-refresh');
    await page.locator('.alert-box', { hasText: '刷新会初始化当前计算，继续吗？' }).waitFor();
    await page.click('.alert-cancel');
    assert.equal(await length.inputValue(), '55');
    await page.click('.page-layer.current .title-refresh');
    await page.click('.alert-confirm');
    await page.waitForFunction(() => document.querySelector('.page-layer.current [data-key="S_管长_m"]')?.value === '100');

    // On the book page, refresh fills the book again.
    await page.click('.page-layer.current [data-action="book"]');
    await page.locator('.page-layer.current .tool-item[data-book-page="true"]').waitFor();
    await current().locator('.title-copy').waitFor();
    await page.click('.page-layer.current .title-refresh');
    await toast('刷新成功');
    await page.waitForFunction(() => (document.querySelector('.page-layer.current .tool-book')?.textContent || '').length > 0);
  });

  test('search shows only the matching category and clearing shows all', async () => {
    await openAsGuest();
    await confirmWhatsNew();
    const categories = (want) => page.waitForFunction((w) => JSON.stringify([...document.querySelectorAll('.catalog-heading')]
      .map((e) => e.textContent)) === w, JSON.stringify(want), { timeout: 5000 });
    await categories(['给水', '热水', '排水', '雨水', '消火栓', '自动喷淋', '水泵']);
    await page.fill('.search-input', '排水');
    await categories(['排水']);
    assert.deepEqual(await page.$$eval('.catalog-entry', (els) => els.map((e) => Number(e.dataset.tool))), [3001, 3002, 3003]);
    await page.fill('.search-input', '没有这个工具');
    await categories([]);
    await page.click('.search-clear');
    await categories(['给水', '热水', '排水', '雨水', '消火栓', '自动喷淋', '水泵']);
  });

  test('tools 1004 and 3001 calculate and give their books', async () => {
    await openAsGuest();
    await confirmWhatsNew();
    for (const id of [1004, 3001]) {
      await openTool(id);
      // Tool 1004 calculates over its rows: the default entry becomes the first row.
      if (id === 1004) {
        await current().locator('.tool-row-button', { hasText: '添 加' }).click();
        await current().locator('.tool-table tbody tr').first().waitFor();
      }
      await page.click('.page-layer.current [data-action="calc"]');
      await page.click('.page-layer.current [data-action="book"]');
      await page.waitForFunction(() => (document.querySelector('.page-layer.current .tool-book')?.textContent || '').trim().length > 0);
      assert.doesNotMatch(await current().locator('.tool-book').textContent(), /<--/);
    }
  });

  test('nine pages stay open; the tenth replaces the one brought forward least recently', async () => {
    await openAsGuest(1000, 738);
    await confirmWhatsNew();
    await current().locator('.tool-item[data-tool="1001"]').waitFor({ timeout: 15000 });
    const ids = [1002, 1003, 1004, 1005, 1006, 1007, 1008, 1009];
    for (const id of ids) {
      await page.click(`.catalog-entry[data-tool="${id}"]`);
      await page.locator(`.page-layer.current[data-page="${id}"]`).waitFor();
    }
    assert.deepEqual(await pageOrder(), [1001, ...ids]);
    // Bring 1001 forward again: 1002 becomes the oldest.
    await page.click('.catalog-entry[data-tool="1001"]');
    await page.locator('.page-layer.current[data-page="1001"]').waitFor();
    await page.click('.catalog-entry[data-tool="2001"]');
    await page.locator('.page-layer.current[data-page="2001"]').waitFor();
    const order = await pageOrder();
    assert.equal(order.length, 9);
    assert.ok(!order.includes(1002));
    assert.equal(order[order.indexOf(1001) + 1], 2001);

    // Back only moves the index: the order stays.
    await page.click('.page-layer.current .title-back');
    await page.locator('.page-layer.current[data-page="1001"]').waitFor();
    assert.deepEqual(await pageOrder(), order);
    const at = order.indexOf(1001);
    await page.keyboard.press('Escape');
    await page.locator(`.page-layer.current[data-page="${order[(at - 1 + order.length) % order.length]}"]`).waitFor();
    assert.deepEqual(await pageOrder(), order);
  });
});

describe('narrow window', () => {
  test('at 600 px the catalog and the work area are two panes; Escape shows the catalog', async () => {
    await openAsGuest(600, 738);
    await confirmWhatsNew();
    assert.equal(await page.locator('.main-page.narrow[data-pane="0"]').count(), 1);
    assert.equal(await page.locator('.page-layer').count(), 0);  // no automatic first page
    await openTool(3001);
    await page.locator('.main-page[data-pane="1"]').waitFor();
    await page.keyboard.press('Escape');
    await page.locator('.main-page[data-pane="0"]').waitFor();
    // Widening past 600 px shows the sidebar and the open pages side by side.
    await page.setViewportSize({ width: 720, height: 738 });
    await page.locator('.main-page.wide').waitFor();
    assert.equal(await page.locator('.page-layer.current[data-page="3001"]').count(), 1);
  });
});

describe('user panel', () => {
  test('a guest sees "未登录" and "立即登录", which goes to the login page', async () => {
    await openAsGuest();
    await confirmWhatsNew();
    await page.click('.avatar');
    await page.locator('.user-panel', { hasText: '未登录' }).waitFor();
    assert.match(await page.locator('.user-panel').innerText(), /未设置昵称/);
    await page.click('.user-panel-refresh');
    await page.locator('.alert-box', { hasText: '登录后才能刷新用户信息，现在登录吗？' }).waitFor();
    await page.click('.alert-cancel');
    await page.click('.user-panel-button', { hasText: '立即登录' });
    await page.waitForFunction(() => document.title === '登录');
  });
});
