// The rainwater and hydrant tools in the browser, opened from the catalog: the
// program in browser mode against the real service on loopback, entered as a guest.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  page, current, field, read, openTool, waitForValue, type, calculate, bookText, useGuestSession,
} from './tool-session.mjs';

useGuestSession();

const catalogIds = () => page.$$eval('.catalog-entry', (els) => els.map((e) => Number(e.dataset.tool)));

test('4001: the Beijing preset locks the formula; a side wall and the 50-year check; the book', async () => {
  await page.fill('.search-input', '雨水');
  await page.waitForFunction(() => document.querySelectorAll('.catalog-entry').length === 2);
  assert.deepEqual(await catalogIds(), [4001, 4002]);
  await openTool(4001);
  await current().locator('.tool-item[data-computed="true"]').waitFor({ timeout: 15000 });
  assert.equal(await read('S_设计雨水流量_ls'), '50.61');

  await field('I_暴雨公式id').selectOption('1');
  await page.waitForFunction(() => document.querySelector('.page-layer.current [data-key="S_雨力参数"]')?.disabled);
  for (const key of ['S_雨力参数', 'I_雨力参数形式', 'S_暴雨参数C', 'S_暴雨参数b', 'S_暴雨参数n']) {
    assert.equal(await field(key).isDisabled(), true, key);
  }
  assert.equal(await field('S_屋面面积_m2').isDisabled(), false);

  await type('S_设计重现期_a', '10');
  await type('S_屋面面积_m2', '2400');
  await type('S_侧墙面积_m2', '600');
  await field('I_校核重现期_a').selectOption('50');
  await calculate('S_设计雨水流量_ls', '157.95');
  assert.equal(await read('S_汇水面积_m2'), '2700.00');
  assert.equal(await read('S_校核雨水流量_ls'), '207.39');
  assert.equal(await read('S_溢流设施排水量_ls'), '49.44');
  assert.equal(await current().locator('.tool-description').innerText(), '雨水排水系统与溢流设施的总排水能力不应小于50年重现期的雨水量');

  const book = await bookText();
  assert.doesNotMatch(book, /<--/);
  assert.match(book, /暴雨强度公式：北京（《给水排水设计手册》/);
  assert.match(book, /Fw = F0 \+ Fc \/ 2 = 2400 \+ 600 \/ 2 = 2700 m²/);
  assert.match(book, /50年重现期雨水量 Qc = 207\.39 L\/s，溢流设施排水量 Qyl = 49\.44 L\/s/);
});

test('4002: cast iron sets its slope; hanging pipe, stack and book; a slow pipe is marked, not refused', async () => {
  await openTool(4002);
  await current().locator('.tool-item[data-computed="true"]').waitFor({ timeout: 15000 });
  assert.equal(await read('S_悬吊管管径'), 'De160');
  assert.equal(await read('S_立管管径'), 'De160');

  await field('I_管材id').selectOption('79');
  await waitForValue('S_悬吊管坡度_千分之', '10');
  assert.equal(await read('S_管渠粗糙系数'), '0.013');
  await type('S_设计雨水流量_ls', '20');
  await calculate('S_悬吊管管径', 'DN200');
  assert.equal(await read('S_悬吊管排水能力_ls'), '32.06');
  assert.equal(await read('S_立管最大泄流量_ls'), '60.00');
  const book = await bookText();
  assert.doesNotMatch(book, /<--/);
  assert.match(book, /选用立管 DN200（DN200），最大泄流量 60\.00 L\/s（不小于 Q = 20 L\/s）/);

  await page.click('.page-layer.current [data-action="calc"]');
  await type('S_设计雨水流量_ls', '8');
  await type('S_悬吊管坡度_千分之', '5');
  await calculate('S_悬吊管流速_ms', '0.70');
  assert.match(await field('S_悬吊管流速_ms').getAttribute('class'), /\berror\b/);
  assert.match(await current().locator('.tool-description').innerText(), /^悬吊管流速不满足0\.75m\/s≤v≤10m\/s；悬吊管坡度小于最小设计坡度10‰$/);
});

test('5001: from the catalog, the defaults raised to the code minimum; the 16 mm nozzle raised to 5 L/s; the book', async () => {
  await page.fill('.search-input', '消火栓');
  await page.waitForFunction(() => document.querySelectorAll('.catalog-entry').length === 1);
  assert.deepEqual(await catalogIds(), [5001]);
  await openTool(5001);
  await current().locator('.tool-item[data-computed="true"]').waitFor({ timeout: 15000 });
  assert.equal(await read('S_水枪射流量_ls'), '5.42');
  assert.equal(await read('S_栓口所需压力'), '0.21');
  assert.equal(await read('S_设计栓口动压'), '0.35');
  assert.equal(await current().locator('.tool-description').innerText(), '栓口计算压力小于规范最低动压0.35MPa，按最低动压取值');

  await field('I_水枪id').selectOption('2');
  await calculate('S_水枪射流量_ls', '5.00');
  assert.equal(await read('S_栓口所需压力'), '0.34');
  assert.equal(await current().locator('.tool-description').innerText(),
    '水枪计算射流量小于单支水枪最小流量，按5L/s计算；栓口计算压力小于规范最低动压0.35MPa，按最低动压取值');
  const book = await bookText();
  assert.doesNotMatch(book, /<--/);
  assert.match(book, /qxh 小于单支水枪最小流量，取 qxh = 5/);
  assert.match(book, /栓口计算压力小于规范最低栓口动压，设计栓口动压取 0\.35 MPa/);
  assert.doesNotMatch(book, /栓口计算压力不小于规范最低栓口动压/);
});
