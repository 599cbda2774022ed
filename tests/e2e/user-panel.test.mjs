// The user panel of a logged-in user end to end: log out, and a refresh by
// hand after the service stopped accepting the login. The program in browser
// mode against the real service on loopback, in headless Chromium.
import { afterEach, beforeEach, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { randomPhone, startProgram, startService, useBrowser } from './harness.mjs';

const shared = useBrowser();
let svc;
let prog;
let page;

// A service of its own per test: one of them moves its clock on.
beforeEach(async () => {
  svc = await startService();
  prog = await startProgram(svc.url);
  page = await shared.browser.newPage({ viewport: { width: 710, height: 738 } });
  page.on('pageerror', (e) => console.error('page error:', e.message));
});
afterEach(async () => {
  await page?.close();
  await prog?.stop();
  await svc?.stop();
});

const user = () => page.evaluate(async () => {
  const { invoke } = await import('./lib/bridge.js');
  return invoke('main.user');
});

async function registerAndEnter() {
  const phone = randomPhone();
  await page.goto(prog.pageUrl);
  await page.locator('.login-page[data-ready]').waitFor();
  await page.click('.login-mode-link');
  await page.waitForFunction(() => document.querySelector('img.login-captcha')?.src.startsWith('data:image/'));
  await page.fill('input[name=phone]', phone);
  await page.fill('input[name=password]', 'water-2026');
  await page.fill('input[name=captcha]', await svc.captcha());
  await page.setChecked('input[name=agreement]', true);
  await page.click('.login-sms');
  await page.locator('.my-toast', { hasText: '验证码已发送' }).waitFor({ timeout: 10000 });
  await page.fill('input[name=smsCode]', await svc.sms(phone));
  await page.waitForTimeout(600);  // past the shared throttle
  await page.click('.login-main');
  await page.locator('.main-page').waitFor({ timeout: 10000 });
  await page.locator('.whats-new-card').waitFor({ timeout: 10000 });
  await page.click('.whats-new-confirm');
  assert.equal((await user()).loggedIn, true);
  return phone;
}

async function openPanel() {
  await page.click('.avatar');
  await page.locator('.user-panel').waitFor();
}

describe('logged-in user', () => {
  test('logging out shows the service message, then the login page 1500 ms later with the account cleared', async () => {
    const phone = await registerAndEnter();
    await openPanel();
    assert.match(await page.locator('.user-panel').innerText(), new RegExp(phone));
    await page.click('.user-panel-button', { hasText: '退出登录' });
    await page.locator('.alert-box', { hasText: '准备退出当前登录账号，继续吗？' }).waitFor();
    await page.click('.alert-confirm');
    await page.locator('.my-toast').waitFor({ timeout: 10000 });
    const shownAt = Date.now();
    await page.waitForFunction(() => document.title === '登录', null, { timeout: 10000 });
    assert.ok(Date.now() - shownAt >= 1200, 'the login page waits for the toast');
    const u = await user();
    assert.equal(u.loggedIn, false);
    assert.equal(u.userName, '');
    // As a guest the panel offers to log in.
    await page.locator('.login-skip').click();
    // The agreement is asked for once per machine.
    const agree = page.locator('.popup-agree');
    await Promise.race([agree.waitFor(), page.locator('.main-page').waitFor()]);
    if (await agree.count()) await agree.click();
    await page.locator('.main-page').waitFor();
    await openPanel();
    await page.locator('.user-panel-button', { hasText: '立即登录' }).waitFor();
  });

  // Past the refresh token's life the service answers 103.
  async function refreshAfterExpiry() {
    await registerAndEnter();
    await svc.advanceClock(31 * 24 * 3600);
    await page.waitForTimeout(1100);  // past the shared throttle of the silent refresh at mount
    await openPanel();
    await page.click('.user-panel-refresh');
    await page.locator('.alert-box', { hasText: '登录已失效，是否重新登录？' }).waitFor({ timeout: 10000 });
    assert.equal(await page.locator('.user-panel').count(), 0, 'the panel closes');
  }

  test('a refresh by hand answered with 103, closed: the page stays and the account is cleared', async () => {
    await refreshAfterExpiry();
    await page.click('.alert-cancel');
    await page.waitForFunction(async () => {
      const { invoke } = await import('./lib/bridge.js');
      return !(await invoke('main.user')).loggedIn;
    });
    assert.equal(await page.title(), 'Aqualith(1.3.4)', 'still the main page');
    await openPanel();
    await page.locator('.user-panel', { hasText: '未登录' }).waitFor();
  });

  test('a refresh by hand answered with 103, confirmed: the login page with the account cleared', async () => {
    await refreshAfterExpiry();
    await page.click('.alert-confirm');
    await page.waitForFunction(() => document.title === '登录', null, { timeout: 10000 });
    assert.equal((await user()).loggedIn, false);
  });
});
