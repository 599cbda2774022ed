// Steps the end-to-end tests share: entering as a guest, a new account registered
// through the login page, the what's-new notes and the menu pages of the main window.
import assert from 'node:assert/strict';

export async function toast(page, text) {
  await page.locator('.my-toast', { hasText: text }).waitFor({ timeout: 10000 });
}

// On the login page: register `phone` with the captcha and SMS code the
// service's dev endpoints reveal, and `inviteCode` when given; ends on the main page.
export async function registerThroughLogin(page, svc, phone, password = 'water-2026', { inviteCode } = {}) {
  await page.locator('.login-page[data-ready]').waitFor();
  await page.click('.login-mode-link');
  await page.waitForFunction(() => document.title === '注册');
  await page.waitForFunction(() => document.querySelector('img.login-captcha')?.src.startsWith('data:image/'));
  await page.fill('input[name=phone]', phone);
  await page.fill('input[name=password]', password);
  await page.fill('input[name=captcha]', await svc.captcha());
  await page.setChecked('input[name=agreement]', true);
  await page.click('.login-sms');
  await toast(page, '验证码已发送');
  await page.fill('input[name=smsCode]', await svc.sms(phone));
  if (inviteCode !== undefined) await page.fill('input[name=inviteCode]', inviteCode);
  await page.waitForTimeout(600);  // past the shared throttle
  await page.click('.login-main');
  await page.locator('.main-page').waitFor({ timeout: 30000 });
}

// On the login page: skip as a guest, agreeing to the terms the first time on a machine.
export async function enterAsGuest(page, { first = true } = {}) {
  await page.locator('.login-skip').click();
  if (first) await page.locator('.popup-agree').click();
  await page.locator('.main-page').waitFor();
}

// The what's-new notes of a fresh install, confirmed when they come.
export async function confirmWhatsNew(page) {
  await page.locator('.whats-new-card').waitFor({ timeout: 10000 });
  await page.click('.whats-new-confirm');
  await page.locator('.whats-new-card').waitFor({ state: 'detached' });
}

export async function openMenuPage(page, id) {
  await page.click(`.menu-icon[data-menu="${id}"]`);
  await page.locator(`.page-layer.current[data-page="${id}"]`).waitFor();
}

// Confirms the open alert dialog, checking its text.
export async function confirmAlert(page, content, { single = false } = {}) {
  const box = page.locator('.alert-box');
  await box.waitFor({ timeout: 10000 }).catch(async (e) => {
    // A toast in its place says why (a refused request, a timeout).
    const shown = await page.locator('.my-toast').allTextContents().catch(() => []);
    throw new Error(`no alert "${content}"; toasts: ${JSON.stringify(shown)}\n${e.message}`);
  });
  assert.equal(await box.locator('.alert-content').textContent(), content);
  assert.equal(await box.locator('.alert-cancel').count(), single ? 0 : 1);
  await box.locator('.alert-confirm').click();
  await box.waitFor({ state: 'detached' });
}
