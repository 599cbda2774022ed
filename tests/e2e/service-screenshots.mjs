// Writes docs/screenshots/work-orders-light.png and invite-light.png: a user
// with an answered work order and a friend invited, from the running program
// (browser mode) and service: node tests/e2e/service-screenshots.mjs
import path from 'node:path';
import { launchBrowser, randomPhone, startProgram, startService } from './harness.mjs';
import { confirmAlert, confirmWhatsNew, openMenuPage, registerThroughLogin } from './service-helpers.mjs';

const out = path.resolve(import.meta.dirname, '../../docs/screenshots');
const svc = await startService();
const prog = await startProgram(svc.url);
const browser = await launchBrowser();
try {
  const page = await browser.newPage({ viewport: { width: 710, height: 738 }, colorScheme: 'light' });
  await page.goto(prog.pageUrl);
  const phone = randomPhone();
  await registerThroughLogin(page, svc, phone);
  await confirmWhatsNew(page);

  await openMenuPage(page, 2);
  const gd = page.locator('.page-layer.current .gd-page[data-loaded][data-tab="new"]');
  await gd.waitFor({ timeout: 10000 });
  await gd.locator('input[name=GDTitle]').fill('住宅秒流量结果与手算不一致');
  await gd.locator('select[name=GDType]').selectOption('计算问题');
  await gd.locator('textarea[name=GDcenter]').fill('120户，每户当量4.0，用水定额200L/人·d。\n工具算出的设计秒流量比手算大约5%，请帮忙核对。');
  await gd.locator('.gd-submit').click();
  await confirmAlert(page, '工单已提交，客服会尽快回复您', { single: true });
  const gid = (await svc.staff('list')).split('\n').find((l) => l.includes(phone)).split('\t')[0];
  await svc.staff('reply', gid, '您好，已收到。请确认时变化系数取值，\n工具按规范表格插值取Kh。');
  await page.click('.page-layer.current .title-refresh');
  await page.locator('.page-layer.current .gd-message.admin').waitFor({ timeout: 10000 });
  await page.waitForTimeout(500);
  await page.screenshot({ path: path.join(out, 'work-orders-light.png') });

  await openMenuPage(page, 3);
  await page.locator('.page-layer.current .yq-page[data-logged-in="true"]').waitFor({ timeout: 10000 });
  await page.waitForTimeout(1800);
  await page.screenshot({ path: path.join(out, 'invite-light.png') });
  await page.close();
} finally {
  await browser.close();
  await prog.stop();
  await svc.stop();
}
