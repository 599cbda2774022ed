// Invitations end to end: a guest sees the public invitation, logs in through
// the code row, copies the personal invitation, and sees a friend who
// registered with the code.
import { afterEach, beforeEach, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { randomPhone, startProgram, useServiceAndBrowser } from './harness.mjs';
import {
  confirmAlert, confirmWhatsNew, enterAsGuest, openMenuPage, registerThroughLogin, toast,
} from './service-helpers.mjs';

const shared = useServiceAndBrowser();
let prog;
let context;
let page;

beforeEach(async () => {
  prog = await startProgram(shared.svc.url);
  context = await shared.browser.newContext({ viewport: { width: 710, height: 738 } });
  await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: new URL(prog.pageUrl).origin });
  page = await context.newPage();
  page.on('pageerror', (e) => console.error('page error:', e.message));
});
afterEach(async () => {
  await context?.close();
  await prog?.stop();
});

// A friend registering on another machine through the login page, with the invitation code.
async function friendRegisters(code) {
  const other = await startProgram(shared.svc.url);
  const there = await (await shared.browser.newContext({ viewport: { width: 710, height: 738 } })).newPage();
  try {
    await there.goto(other.pageUrl);
    const phone = randomPhone();
    await registerThroughLogin(there, shared.svc, phone, 'friend-2026', { inviteCode: ` ${code} ` });
    return phone;
  } finally {
    await there.context().close();
    await other.stop();
  }
}

const yq = () => page.locator('.page-layer.current[data-page="3"] .yq-page');
const clipboard = () => page.evaluate(() => navigator.clipboard.readText());

describe('invitations', () => {
  test('from the public invitation through the login to a friend on the list', async () => {
    await page.goto(prog.pageUrl);
    await enterAsGuest(page);
    await confirmWhatsNew(page);
    await openMenuPage(page, 3);
    await page.locator('.page-layer.current .yq-page[data-logged-in="false"]').waitFor();
    assert.equal(await yq().locator('.yq-code').textContent(), '未登录');
    assert.equal(await yq().locator('.yq-link').inputValue(), shared.svc.url);
    assert.equal(await yq().locator('.yq-link').isDisabled(), true);
    assert.equal(await yq().locator('.yq-empty').textContent(), '登录后显示');
    await yq().locator('.yq-copy').click();
    await toast(page, '邀请已复制，请发送给您的朋友');
    assert.equal(await clipboard(), `发现超好用的Aqualith！快速通道：${shared.svc.url} 支持多平台，专业计算一键搞定～`);

    await yq().locator('.yq-row.login-offer').click();
    await confirmAlert(page, '登录后才能获取您的邀请码，现在登录吗？');
    const phone = randomPhone();
    await registerThroughLogin(page, shared.svc, phone);
    await page.locator('.page-layer.current .yq-page[data-logged-in="true"]').waitFor({ timeout: 10000 });
    const code = await yq().locator('.yq-code').textContent();
    assert.match(code, /^\S+$/);
    const link = await yq().locator('.yq-link').inputValue();
    assert.ok(link.includes(code), link);
    assert.equal(await yq().locator('.yq-count').textContent(), '0');
    assert.equal(await yq().locator('.yq-empty').textContent(), '没有更多数据');
    await yq().locator('.yq-copy').click();
    await toast(page, '邀请已复制，请发送给您的朋友');
    assert.ok((await clipboard()).includes(`链接：${link} 邀请码：${code}`));

    const friend = await friendRegisters(code);
    await page.click('.page-layer.current .title-refresh');
    await page.waitForFunction(() => document.querySelector('.page-layer.current .yq-count')?.textContent === '1');
    const cells = yq().locator('.yq-table tbody tr').first().locator('td');
    assert.equal(await cells.nth(0).textContent(), `用户${friend.slice(-4)}`);
    assert.match(await cells.nth(1).textContent(), /^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$/);

    // A narrow window shows only the date.
    await page.setViewportSize({ width: 500, height: 738 });
    await page.waitForFunction(() => /^\d{4}-\d\d-\d\d$/.test(
      document.querySelector('.page-layer.current .yq-table tbody td:nth-child(2)')?.textContent ?? ''));
  });
});
