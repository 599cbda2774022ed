// The options panel end to end: the program in browser mode against the real
// service on loopback, in headless Chromium. Accounts are registered through
// the login page with the captcha and SMS code read from the service's dev endpoints.
import { afterEach, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { randomPhone, startProgram, useServiceAndBrowser } from './harness.mjs';
import { enterAsGuest } from './service-helpers.mjs';

const shared = useServiceAndBrowser();
const running = [];

afterEach(async () => {
  while (running.length) {
    const { context, prog } = running.pop();
    await context.close();
    await prog.stop();
  }
});

// One machine: its own program and data folder, one browser page on it.
async function machine() {
  const prog = await startProgram(shared.svc.url);
  const context = await shared.browser.newContext({ viewport: { width: 710, height: 738 } });
  const page = await context.newPage();
  page.on('pageerror', (e) => console.error('page error:', e.message));
  running.push({ context, prog });
  await page.goto(prog.pageUrl);
  await page.locator('.login-page[data-ready]').waitFor();
  return page;
}

async function confirmWhatsNew(page) {
  await page.locator('.whats-new-card').waitFor({ timeout: 10000 });
  await page.click('.whats-new-confirm');
  await page.locator('.whats-new-card').waitFor({ state: 'detached' });
}


async function register(page, phone, password) {
  await page.clock.install();
  await page.click('.login-mode-link');
  await page.waitForFunction(() => document.title === '注册');
  await page.waitForFunction(() => document.querySelector('img.login-captcha')?.src.startsWith('data:image/'));
  await page.fill('input[name=phone]', phone);
  await page.fill('input[name=password]', password);
  await page.fill('input[name=captcha]', await shared.svc.captcha());
  await page.setChecked('input[name=agreement]', true);
  await page.click('.login-sms');
  await page.locator('.my-toast', { hasText: '验证码已发送' }).waitFor({ timeout: 10000 });
  await page.fill('input[name=smsCode]', await shared.svc.sms(phone));
  await page.waitForTimeout(600);  // past the shared throttle
  await page.click('.login-main');
  await page.locator('.main-page').waitFor({ timeout: 10000 });
}

async function logIn(page, phone, password) {
  await page.fill('input[name=phone]', phone);
  await page.fill('input[name=password]', password);
  await page.setChecked('input[name=agreement]', true);
  await page.press('input[name=phone]', 'Enter');
  await page.locator('.main-page').waitFor({ timeout: 10000 });
}

const layer = (page, id) => page.locator(`.page-layer[data-page="${id}"]`);
const panel = (page) => layer(page, 4).locator('.options-page[data-ready]');
const row = (page, key) => panel(page).locator(`[data-row="${key}"]`);
const speed = (page) => layer(page, 1001).locator('[data-key="S_平均流速_ms"]');

async function tool1001(page) {
  await layer(page, 1001).locator('.tool-item[data-computed="true"]').waitFor({ timeout: 15000 });
}

async function openPanel(page) {
  await page.click('.menu-icon[data-menu="4"]');
  await page.locator('.page-layer.current[data-page="4"] .options-page[data-ready]').waitFor({ timeout: 10000 });
}

async function leavePanel(page) {
  await page.click('.catalog-entry[data-tool="1001"]');
  await page.locator('.page-layer.current[data-page="1001"]').waitFor();
}

async function numberBox(page, key) {
  return Number(await row(page, key).locator('.number-box-field').inputValue());
}

// Waits until the shown result has `n` decimals.
async function decimalsOf1001(page, n) {
  await page.waitForFunction((places) => {
    const v = document.querySelector('.page-layer[data-page="1001"] [data-key="S_平均流速_ms"]')?.value || '';
    return /^\d+\.\d+$/.test(v) && v.split('.')[1].length === places;
  }, n, { timeout: 10000 });
}

describe('options panel', () => {
  test('a precision option re-renders the open tool; the number boxes keep to 0–9', async () => {
    const page = await machine();
    await enterAsGuest(page);
    await confirmWhatsNew(page);
    await tool1001(page);
    await decimalsOf1001(page, 2);

    await openPanel(page);
    assert.equal(await page.locator('.page-layer.current .page-title').innerText(), '设置关于');
    // Outside the desktop host there is no window-size row.
    assert.equal(await row(page, 'autoRestoreFormSize').count(), 0);
    assert.equal(await row(page, 'autoUpdate').count(), 1);
    assert.equal(await panel(page).locator('[data-about="version"]').innerText(), 'Ver 1.3.4');
    // "加群讨论" opens a page the service really serves.
    const [group] = await Promise.all([page.waitForEvent('popup'), panel(page).locator('[data-action="joinGroup"]').click()]);
    await group.waitForLoadState();
    assert.equal(await group.title(), '加入 Aqualith 用户交流群');
    assert.match(await group.locator('body').innerText(), /826457301/);
    await group.close();

    await row(page, 'decimalPlaces').locator('[data-step="1"]').click();
    await page.waitForFunction(() => document.querySelector('[data-row="decimalPlaces"] .number-box-field')?.value === '3');
    // The tool under the panel has already recalculated.
    await decimalsOf1001(page, 3);
    await leavePanel(page);
    assert.match(await speed(page).inputValue(), /^\d+\.\d{3}$/);

    await openPanel(page);
    const field = row(page, 'decimalPlaces').locator('.number-box-field');
    await field.fill('12');
    await field.blur();
    await page.waitForFunction(() => document.querySelector('[data-row="decimalPlaces"] .number-box-field')?.value === '9');
    await row(page, 'decimalPlaces').locator('[data-step="1"]').click();
    await page.waitForTimeout(200);
    assert.equal(await numberBox(page, 'decimalPlaces'), 9);
    await field.fill('abc');
    await field.blur();
    await page.waitForFunction(() => document.querySelector('[data-row="decimalPlaces"] .number-box-field')?.value === '9');
    await decimalsOf1001(page, 9);
    await row(page, 'significantDigits').locator('.number-box-field').fill('-4');
    await row(page, 'significantDigits').locator('.number-box-field').blur();
    await page.waitForFunction(() => document.querySelector('[data-row="significantDigits"] .number-box-field')?.value === '0');
    await row(page, 'significantDigits').locator('[data-step="-1"]').click();
    await page.waitForTimeout(200);
    assert.equal(await numberBox(page, 'significantDigits'), 0);

    // Reset: the next start without a logged-in user brings every default back.
    await page.reload();
    await enterAsGuest(page, { first: false });
    // The pages open before come back, the panel on top.
    await page.locator('.page-layer.current[data-page="4"]').waitFor({ timeout: 10000 });
    await leavePanel(page);
    await tool1001(page);
    await decimalsOf1001(page, 2);
    await openPanel(page);
    assert.equal(await numberBox(page, 'decimalPlaces'), 2);
    assert.equal(await numberBox(page, 'significantDigits'), 2);
  });

  test('a logged-in user\'s options go up from one machine and come down on another', async () => {
    const phone = randomPhone();
    const a = await machine();
    await register(a, phone, 'water-2026');
    await confirmWhatsNew(a);
    await tool1001(a);

    // Machine A: sync on, two decimals more, main pressure unit KPa; leaving the panel syncs.
    await openPanel(a);
    await row(a, 'syncOption').locator('.checkbox-single').click();
    await a.waitForFunction(() => document.querySelector('[data-row="syncOption"] [role=checkbox]')?.getAttribute('aria-checked') === 'true');
    await row(a, 'decimalPlaces').locator('[data-step="1"]').click();
    await a.waitForFunction(() => document.querySelector('[data-row="decimalPlaces"] .number-box-field')?.value === '3');
    await row(a, 'decimalPlaces').locator('[data-step="1"]').click();
    await a.waitForFunction(() => document.querySelector('[data-row="decimalPlaces"] .number-box-field')?.value === '4');
    await row(a, 'pressureMainUnit').locator('select').selectOption('KPa');
    await leavePanel(a);
    await decimalsOf1001(a, 4);

    // Machine B: the same account logs in; it switches sync on and sets six decimals.
    // Its change is newer, so the service keeps B's values.
    const b = await machine();
    await logIn(b, phone, 'water-2026');
    await confirmWhatsNew(b);
    await tool1001(b);
    await openPanel(b);
    assert.equal(await numberBox(b, 'decimalPlaces'), 2, 'B starts from its own options');
    await row(b, 'syncOption').locator('.checkbox-single').click();
    await b.waitForFunction(() => document.querySelector('[data-row="syncOption"] [role=checkbox]')?.getAttribute('aria-checked') === 'true');
    for (let i = 0; i < 4; i += 1) {
      await row(b, 'decimalPlaces').locator('[data-step="1"]').click();
      await b.waitForFunction((v) => document.querySelector('[data-row="decimalPlaces"] .number-box-field')?.value === String(v), 3 + i);
    }
    // B's service copy keeps A's unit, since B sent its own whole record.
    await leavePanel(b);
    await decimalsOf1001(b, 6);

    // A reloads (its main page is taken down and syncs): its older copy gives way to B's.
    await a.reload();
    await a.locator('.main-page').waitFor();
    await tool1001(a);
    await decimalsOf1001(a, 6);
    await openPanel(a);
    assert.equal(await numberBox(a, 'decimalPlaces'), 6);
    assert.equal(await row(a, 'pressureMainUnit').locator('select').inputValue(), 'MPa');
  });
});
