// The login page end to end: the program in browser mode, the real service on
// loopback, headless Chromium. Captcha texts and SMS codes come from the
// service's loopback-only dev endpoints.
import { beforeEach, afterEach, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { randomPhone, startProgram, useServiceAndBrowser } from './harness.mjs';
import { toast as toastOn } from './service-helpers.mjs';

const MAIN_HASH = '#/pages/index/index';
const shared = useServiceAndBrowser();
let prog;
let page;

beforeEach(async () => {
  prog = await startProgram(shared.svc.url);
  page = await shared.browser.newPage({ viewport: { width: 528, height: 585 } });
  page.on('pageerror', (e) => console.error('page error:', e.message));
});
afterEach(async () => {
  await page?.close();
  await prog?.stop();
});

async function openLogin() {
  await page.goto(prog.pageUrl);
  await page.locator('.login-page[data-ready]').waitFor();
  await page.waitForFunction(() => document.title === '登录');
}

const toast = (text) => toastOn(page, text);

async function fill(fields) {
  for (const [name, value] of Object.entries(fields)) await page.fill(`input[name=${name}]`, value);
}

async function agree(on = true) {
  await page.setChecked('input[name=agreement]', on);
}

// Waits out the shared throttle so that the next submit is not dropped.
const pastThrottle = () => page.waitForTimeout(600);

async function captchaPicture() {
  const img = page.locator('img.login-captcha');
  await page.waitForFunction(() => document.querySelector('img.login-captcha')?.src.startsWith('data:image/'));
  return img.getAttribute('src');
}

async function expectMainPage() {
  await page.waitForFunction((h) => location.hash === h, MAIN_HASH, { timeout: 10000 });
  await page.locator('.login-page').waitFor({ state: 'detached' });
  // The route's title, or the one the main page sets when it has mounted.
  assert.match(await page.title(), /^Aqualith(\(1\.3\.4\))?$/);
}

async function register(phone, password) {
  // The SMS countdown runs on a clock the test can move.
  await page.clock.install();
  await openLogin();
  await page.click('.login-mode-link');
  await page.waitForFunction(() => document.title === '注册');
  assert.equal(await page.textContent('.login-main'), '注册&登录');
  await captchaPicture();
  await fill({ phone, password, captcha: await shared.svc.captcha() });
  await agree();
  await page.click('.login-sms');
  await toast('验证码已发送');
  await page.waitForFunction(() => /^(60|59|58) 秒$/.test(document.querySelector('.login-sms').textContent));
  assert.equal(await page.isDisabled('.login-sms'), true);
  await page.clock.runFor(61000);
  assert.equal(await page.textContent('.login-sms'), '发送验证码');
  assert.equal(await page.isDisabled('.login-sms'), false);
  await fill({ smsCode: await shared.svc.sms(phone) });
  await pastThrottle();
  await page.click('.login-main');
  await expectMainPage();
}

describe('login page', () => {
  test('a new user registers with captcha and SMS code, then logs in on another machine', async () => {
    const phone = randomPhone();
    await register(phone, 'water-2026');

    await page.close();
    await prog.stop();
    prog = await startProgram(shared.svc.url);
    page = await shared.browser.newPage({ viewport: { width: 528, height: 585 } });
    await openLogin();
    assert.equal(await page.locator('input[name=captcha]').count(), 0);
    assert.equal(await page.locator('input[name=smsCode]').count(), 0);
    await fill({ phone, password: 'water-2026' });
    await agree();
    await page.press('input[name=phone]', 'Enter');
    await toast('登录成功');
    await expectMainPage();
  });

  test('a forgotten password is reset with captcha and SMS code, then the new one logs in', async () => {
    const phone = randomPhone();
    await register(phone, 'water-2026');
    await page.close();
    await prog.stop();
    prog = await startProgram(shared.svc.url);
    page = await shared.browser.newPage({ viewport: { width: 528, height: 585 } });

    await openLogin();
    await page.click('.login-forgot');
    await page.waitForFunction(() => document.title === '重置密码');
    assert.equal(await page.textContent('.login-main'), '重置密码');
    assert.equal(await page.textContent('.login-mode-link'), '注册', 'the mode link keeps its label');
    await captchaPicture();
    await fill({ phone, password: 'new-pass-2026', captcha: await shared.svc.captcha() });
    await agree();
    await shared.svc.advanceClock(61);
    await page.click('.login-sms');
    await toast('验证码已发送');
    await fill({ smsCode: await shared.svc.sms(phone) });
    await pastThrottle();
    await page.click('.login-main');
    await toast('密码重置成功');
    await page.waitForFunction(() => document.title === '登录', null, { timeout: 5000 });
    assert.equal(await page.inputValue('input[name=password]'), '');
    assert.equal(await page.locator('input[name=smsCode]').count(), 0);

    await fill({ password: 'water-2026' });
    await pastThrottle();
    await page.click('.login-main');
    await toast('手机号码或密码不正确');
    await fill({ password: 'new-pass-2026' });
    await pastThrottle();
    await page.click('.login-main');
    await expectMainPage();
  });

  test('a wrong password is refused (1); after the service asks (101) the captcha row stays for the day', async () => {
    const phone = randomPhone();
    await openLogin();
    await fill({ phone, password: 'wrong-pass1' });
    await agree();
    // The service asks for a captcha after a few refusals; how many is its own policy.
    const seen = [];
    for (let i = 0; i < 10 && seen.at(-1) !== '请输入图形验证码'; i++) {
      await page.locator('.my-toast').waitFor({ state: 'detached' });
      await page.click('.login-main');
      await page.locator('.my-toast:not(:has(.my-toast-spinner))').waitFor();
      seen.push(await page.textContent('.my-toast'));
      if (seen.at(-1) !== '请输入图形验证码') assert.equal(await page.locator('input[name=captcha]').count(), 0);
    }
    assert.equal(seen.at(-1), '请输入图形验证码');
    assert.ok(seen.length > 1);
    assert.ok(seen.slice(0, -1).every((t) => t === '手机号码或密码不正确'), seen.join(' / '));
    await page.locator('input[name=captcha]').waitFor();
    const first = await captchaPicture();

    // A refusal with the captcha row shown loads a new picture.
    await fill({ captcha: '0000' });
    await pastThrottle();
    await page.click('.login-main');
    await page.waitForFunction((old) => {
      const src = document.querySelector('img.login-captcha')?.src;
      return src && src !== old && src.startsWith('data:image/');
    }, first);
    assert.ok(await page.isVisible('.my-toast'));
    // The wrong answer goes with the old picture.
    assert.equal(await page.inputValue('input[name=captcha]'), '');

    // Remembered in the local store: a reopened page asks again.
    await page.reload();
    await page.locator('.login-page').waitFor();
    await page.locator('input[name=captcha]').waitFor();
    await captchaPicture();
  });

  test('the input check stops at the first failing rule with its message', async () => {
    await openLogin();
    const loginCases = [
      [{ phone: '1380013800', password: 'abcd1234' }, true, '手机号码不正确'],
      [{ phone: '23800138000', password: 'abcd1234' }, true, '手机号码不正确'],
      [{ phone: '13800138000', password: 'abc1234' }, true, '密码不能小于8位'],
      [{ phone: '13800138000', password: 'abcd 1234' }, true, '密码只能由A-Za-z0-9`~!?@#$%^&*-_组成'],
      [{ phone: '13800138000', password: 'abcd密码1234' }, true, '密码只能由A-Za-z0-9`~!?@#$%^&*-_组成'],
      [{ phone: '13800138000', password: 'abcd1234' }, false, '请阅读和勾选协议和政策'],
    ];
    for (const [fields, agreed, message] of loginCases) {
      await fill(fields);
      await agree(agreed);
      await page.click('.login-main');
      await toast(message);
    }
    // The password field itself stops at 20 characters.
    await fill({ password: 'a'.repeat(25) });
    assert.equal((await page.inputValue('input[name=password]')).length, 20);

    await page.click('.login-mode-link');
    await page.locator('input[name=smsCode]').waitFor();
    const registerCases = [
      [{ phone: '13800138000', password: 'abcd1234', captcha: '12', smsCode: '' }, '.login-main', true, '图形验证码不正确'],
      [{ captcha: '1234', smsCode: '12' }, '.login-main', true, '手机验证码不正确'],
      // Sending the code does not look at the code field.
      [{ smsCode: '' }, '.login-sms', false, '请阅读和勾选协议和政策'],
    ];
    for (const [fields, button, agreed, message] of registerCases) {
      await fill(fields);
      await agree(agreed);
      await page.click(button);
      await toast(message);
    }
  });

  test('"跳过" needs the agreement once; afterwards it goes straight to the main page', async () => {
    await openLogin();
    await page.click('.login-skip');
    await page.locator('.popup-card', { hasText: '用户协议与隐私政策' }).waitFor();
    await page.click('.popup-disagree');
    await page.locator('.popup-card').waitFor({ state: 'detached' });
    assert.equal(await page.title(), '登录');

    await page.click('.login-skip');
    await page.click('.popup-agree');
    await expectMainPage();

    // A guest is not logged in: the next start shows the login page again.
    await page.goto('about:blank');
    await page.goto(prog.pageUrl);
    await openLogin();
    await page.click('.login-skip');
    await expectMainPage();
  });

  test('the last phone is prefilled until the clear icon forgets it', async () => {
    const phone = randomPhone();
    await openLogin();
    assert.equal(await page.inputValue('input[name=phone]'), '');
    await fill({ phone: ` ${phone} `, password: 'wrong-pass1' });
    await agree();
    await page.click('.login-main');
    await toast('手机号码或密码不正确');

    await page.reload();
    await openLogin();
    await page.waitForFunction((p) => document.querySelector('input[name=phone]').value === p, phone);
    await page.click('[data-icon=clear]');
    assert.equal(await page.inputValue('input[name=phone]'), '');

    await page.reload();
    await openLogin();
    assert.equal(await page.inputValue('input[name=phone]'), '');
  });
});
