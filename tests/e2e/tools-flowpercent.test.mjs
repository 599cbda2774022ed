// Tools 1006 and 3003 end to end: the fixture table typed in the browser, the
// worked examples calculated by the program against the real service's tables.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  page, current, field, openTool, type, calculate, bookText, useGuestSession,
} from './tool-session.mjs';

useGuestSession();

test('1006: a dormitory with WC flush valves, the valves counted at 1.2 L/s', async () => {
  await openTool(1006);
  const names = await current().locator('.tool-table tbody tr td:first-child').allTextContents();
  assert.equal(names[3], '大便器：冲洗水箱');
  assert.equal(names[5], '大便器：自闭式冲洗阀');
  assert.equal(await field('FFlow5').inputValue(), '1.20');
  assert.equal(await field('FPersent5').inputValue(), '2');

  // 10 × 0.10 × 50 % + max(2 × 1.20 × 2 %, 1.2) = 1.7 L/s
  await type('FNum3', '10');
  await type('FPersent3', '50');
  await type('FNum5', '2');
  await calculate('S_设计秒流量_ls', '1.70');
  // DN40 (41.3 mm) would run at 1.27 m/s, over 1.2; DN50 (52.7 mm) at 0.78.
  assert.equal(await field('S_最优管径').inputValue(), 'DN50');
  assert.equal(await field('S_平均流速_ms').inputValue(), '0.78');
  const text = await bookText();
  assert.doesNotMatch(text, /<--/);
  assert.match(text, /qv = 1\.20 L\/s/);

  // Another building type lists its own fixtures, every count back to 0.
  await page.click('.page-layer.current [data-action="calc"]');
  await field('I_建筑类型id').selectOption('8');
  await page.waitForFunction(() => document.querySelector('.page-layer.current .tool-table tbody tr td')?.textContent === '厨房：洗涤盆(池)');
  assert.equal(await field('FNum0').inputValue(), '0');
});

test('3003: the worked example, then one water closet', async () => {
  await openTool(3003);
  // (10, 0.25, 80) + water closet (4, 1.50, 30) + (6, 0.15, 100) = 4.7 L/s
  const names = await current().locator('.tool-table tbody tr td:first-child').allTextContents();
  assert.deepEqual([names[0], names[2], names[4]], ['洗脸盆', '无间隔淋浴器', '大便器：冲洗水箱']);
  await type('FNum0', '10');
  await type('FPersent0', '80');
  await type('FNum4', '4');
  await type('FPersent4', '30');
  await type('FNum2', '6');
  await calculate('S_设计秒流量_ls', '4.70');
  // PVC-U De90 carries 3.73 L/s half full at 26 ‰, De110 6.61; stack type 2 above 4.0 L/s: 160, 6.4.
  assert.equal(await field('S_横管管径').inputValue(), 'De110');
  assert.equal(await field('S_横管排水能力_ls').inputValue(), '6.61');
  assert.equal(await field('S_立管管径').inputValue(), 'De160');
  assert.equal(await field('S_立管排水能力_ls').inputValue(), '6.40');
  assert.doesNotMatch(await bookText(), /<--/);

  await page.click('.page-layer.current [data-action="calc"]');
  await type('FNum0', '0');
  await type('FNum2', '0');
  await type('FNum4', '1');
  await calculate('S_设计秒流量_ls', '1.50');
  // One water closet: its drain is never below De110.
  assert.equal(await field('S_横管管径').inputValue(), 'De110');
  assert.equal(await field('S_立管管径').inputValue(), 'De110');
});
