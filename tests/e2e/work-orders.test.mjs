// Work orders end to end: the program in browser mode, the real service on
// loopback, headless Chromium; staff answer through the service's command line.
import { after, afterEach, before, beforeEach, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { launchBrowser, randomPhone, startProgram, startService } from './harness.mjs';
import { confirmAlert, confirmWhatsNew, openMenuPage, registerThroughLogin, toast } from './service-helpers.mjs';

const PICTURE = readFileSync(path.resolve(import.meta.dirname, '../../web/static/images/GDAdmin.png'));
let svc;
let browser;
let prog;
let page;
let files;

before(async () => {
  svc = await startService();
  browser = await launchBrowser();
  files = mkdtempSync(path.join(tmpdir(), 'aq-e2e-pictures-'));
  writeFileSync(path.join(files, '泵房.png'), PICTURE);
  writeFileSync(path.join(files, 'notes.txt'), 'not a picture');
});
after(async () => {
  await browser?.close();
  await svc?.stop();
  rmSync(files, { recursive: true, force: true });
});
beforeEach(async () => {
  prog = await startProgram(svc.url);
  page = await browser.newPage({ viewport: { width: 710, height: 738 } });
  page.on('pageerror', (e) => console.error('page error:', e.message));
});
afterEach(async () => {
  await page?.close();
  await prog?.stop();
});

const gd = () => page.locator('.page-layer.current[data-page="2"] .gd-page');

async function choosePicture(name) {
  const [chooser] = await Promise.all([page.waitForEvent('filechooser'), gd().locator('.gd-upload').click()]);
  await chooser.setFiles(path.join(files, name));
}

async function openWorkOrders(tab) {
  await openMenuPage(page, 2);
  await page.locator(`.page-layer.current[data-page="2"] .gd-page[data-loaded][data-tab="${tab}"]`).waitFor({ timeout: 10000 });
}

describe('work orders', () => {
  test('a user opens an order with a picture, staff answer, the user replies and closes it', async () => {
    const phone = randomPhone();
    await page.goto(prog.pageUrl);
    await registerThroughLogin(page, svc, phone);
    await confirmWhatsNew(page);
    await openWorkOrders('new');

    assert.deepEqual(await gd().locator('select[name=GDType] option').allTextContents(),
      ['功能需求', '计算问题', '使用咨询', '账号问题', '其他']);
    assert.equal(await gd().locator('select[name=GDType]').inputValue(), '功能需求');
    await gd().locator('.gd-tab[data-tab=detail]').click();
    await gd().locator('.gd-notice', { hasText: '暂无处理中的工单！' }).waitFor();
    await gd().locator('.gd-tab[data-tab=new]').click();

    await gd().locator('input[name=GDTitle]').pressSequentially('水泵 扬程');
    assert.equal(await gd().locator('input[name=GDTitle]').inputValue(), '水泵扬程');
    await gd().locator('select[name=GDType]').selectOption('计算问题');
    await gd().locator('textarea[name=GDcenter]').fill('第一行\n\n第二行   末尾');

    await choosePicture('notes.txt');
    await toast(page, '附件只能是PNG、JPEG、GIF或WebP图片');
    assert.equal(await gd().locator('.gd-attachment').count(), 0);
    await choosePicture('泵房.png');
    await gd().locator('.gd-attachment-label', { hasText: ' 附件：泵房.png' }).waitFor();

    await gd().locator('.gd-submit').click();
    await confirmAlert(page, '工单已提交，客服会尽快回复您', { single: true });
    await page.locator('.page-layer.current .gd-page[data-tab="detail"]').waitFor();
    assert.equal(await gd().locator('.gd-state').textContent(), '等待回复');
    assert.equal(await gd().locator('.gd-order-title').textContent(), '水泵扬程');
    const first = gd().locator('.gd-message').first();
    assert.equal(await first.locator('.gd-message-content').evaluate((e) => e.firstChild.textContent),
      '第一行\n\n第二行 末尾');
    await first.locator('.gd-has-attachment', { hasText: '含有附件' }).waitFor();

    const list = await svc.staff('list');
    const gid = list.split('\n').find((l) => l.includes(phone)).split('\t')[0];
    await svc.staff('reply', gid, '请提供管径\n和流量');
    await page.click('.page-layer.current .title-refresh');
    await page.locator('.page-layer.current .gd-message.admin').waitFor({ timeout: 10000 });
    assert.equal(await gd().locator('.gd-state').textContent(), '有新消息');
    const answer = gd().locator('.gd-message.admin');
    assert.equal(await answer.locator('.gd-name').textContent(), '软件客服');
    assert.equal(await answer.locator('.gd-message-content').textContent(), '请提供管径\n和流量');
    assert.match(await answer.locator('.gd-avatar').getAttribute('src'), /GDAdmin\.png$/);

    await gd().locator('textarea[name=GDReplyContent]').fill('DN50\n2 L/s');
    await gd().locator('.gd-reply').click();
    await toast(page, '回复成功');
    await page.waitForFunction(() => document.querySelectorAll('.page-layer.current .gd-message').length === 3);
    const mine = gd().locator('.gd-message').last();
    assert.equal(await mine.locator('.gd-name').textContent(), `用户${phone.slice(-4)}`);
    assert.match(await mine.locator('.gd-time').textContent(), /^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$/);
    assert.equal(await mine.locator('.gd-message-content').textContent(), 'DN50\n2 L/s');
    assert.equal(await gd().locator('textarea[name=GDReplyContent]').inputValue(), '');

    await gd().locator('.gd-close').click();
    await confirmAlert(page, '确定要关闭当前工单吗？');
    await toast(page, '工单已关闭');
    await page.locator('.page-layer.current .gd-page[data-tab="new"]').waitFor({ timeout: 5000 });
    assert.equal(await gd().locator('.gd-notice').count(), 0);
    assert.match(await svc.staff('list'), /no open work orders/);
  });

  test('a staff answer lights the dot on "工单系统" until the answer has been read', async () => {
    const phone = randomPhone();
    await page.goto(prog.pageUrl);
    await registerThroughLogin(page, svc, phone);
    await confirmWhatsNew(page);
    await openWorkOrders('new');
    await gd().locator('input[name=GDTitle]').fill('红点');
    await gd().locator('textarea[name=GDcenter]').fill('有回复时提醒我');
    await gd().locator('.gd-submit').click();
    await confirmAlert(page, '工单已提交，客服会尽快回复您', { single: true });
    const gid = (await svc.staff('list')).split('\n').find((l) => l.includes(phone)).split('\t')[0];
    await svc.staff('reply', gid, '已经收到');

    // The same user on another machine, where the work-order page is not open.
    const other = await startProgram(svc.url);
    const context = await page.context().browser().newContext({ viewport: { width: 710, height: 738 } });
    try {
      const there = await context.newPage();
      await there.goto(other.pageUrl);
      await there.locator('.login-page[data-ready]').waitFor();
      await there.fill('input[name=phone]', phone);
      await there.fill('input[name=password]', 'water-2026');
      await there.setChecked('input[name=agreement]', true);
      await there.click('.login-main');
      await confirmWhatsNew(there);
      await there.locator('.menu-icon[data-menu="2"] .red-dot').waitFor({ timeout: 10000 });
      assert.equal(await there.locator('.menu-icon[data-menu="3"] .red-dot').count(), 0);
      await openMenuPage(there, 2);
      await there.locator('.page-layer.current .gd-page[data-loaded][data-tab="detail"]').waitFor({ timeout: 10000 });
      await there.locator('.menu-icon .red-dot').waitFor({ state: 'detached', timeout: 10000 });
    } finally {
      await context.close();
      await other.stop();
    }
  });

  test('a guest keeps the typed order across the login, without the picture', async () => {
    await page.goto(prog.pageUrl);
    await page.locator('.login-skip').click();
    await page.locator('.popup-agree').click();
    await confirmWhatsNew(page);
    await openMenuPage(page, 2);
    await page.locator('.page-layer.current .gd-page[data-loaded]').waitFor({ timeout: 10000 });
    // A guest is asked to log in, not told that a login has expired.
    await gd().locator('.gd-guest', { hasText: '登录后即可提交工单、查看客服的回复' }).waitFor();
    assert.deepEqual(await gd().locator('select[name=GDType] option').allTextContents(), ['功能需求']);
    assert.equal(await page.locator('.my-toast', { hasText: '登录' }).count(), 0);
    await gd().locator('input[name=GDTitle]').fill('登录前的工单');
    await gd().locator('select[name=GDType]').selectOption('使用咨询').catch(() => {});
    await gd().locator('textarea[name=GDcenter]').fill('内容\n第二行');
    await choosePicture('泵房.png');
    await gd().locator('.gd-attachment').waitFor();
    await gd().locator('.gd-submit').click();
    await confirmAlert(page, '提交工单需要登录用户！现在登录吗？');

    await registerThroughLogin(page, svc, randomPhone());
    await page.locator('.page-layer.current[data-page="2"] .gd-page[data-loaded][data-tab="new"]').waitFor({ timeout: 10000 });
    await page.waitForFunction(() => document.querySelector('.page-layer.current input[name=GDTitle]')?.value === '登录前的工单');
    assert.equal(await gd().locator('textarea[name=GDcenter]').inputValue(), '内容\n第二行');
    assert.equal(await gd().locator('.gd-attachment').count(), 0);

    await gd().locator('.gd-submit').click();
    await confirmAlert(page, '工单已提交，客服会尽快回复您', { single: true });
    await page.locator('.page-layer.current .gd-page[data-tab="detail"]').waitFor();
    await gd().locator('.gd-tab[data-tab=new]').click();
    await gd().locator('.gd-notice', { hasText: '请关闭已有工单后，再发起新的工单！' }).waitFor();
  });
});
