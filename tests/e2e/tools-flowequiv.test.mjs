// Tools 1005 (public building, equivalent method) and 3002 (drainage,
// equivalent method) calculated in the browser, entered as a guest.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  page, current, field, read, openTool, waitForValue, bookText, useGuestSession,
} from './tool-session.mjs';

useGuestSession();

test('1005: the default row, the flow bounded by the rated sum, and the equivalents panel', async () => {
  await openTool(1005);
  assert.equal(await field('S_tmp建筑系数').inputValue(), '1.2');
  await field('I_tmp建筑类型id').selectOption('10');
  await waitForValue('S_tmp建筑系数', '3.0');
  await field('I_tmp建筑类型id').selectOption('1');
  await waitForValue('S_tmp建筑系数', '1.2');

  await current().locator('.tool-row-button', { hasText: '添 加' }).click();
  await current().locator('.tool-table tbody tr').first().waitFor();
  assert.match(await current().locator('.tool-table tbody tr').first().innerText(), /幼儿园、托儿所、养老院[\s\S]*是/);
  // The pipe rows come after the row table.
  assert.equal(await field('I_管材id').count(), 1);
  await page.click('.page-layer.current [data-action="calc"]');
  // q2 = 0.56 + 1.20 is capped by 0.2 × 5.5 = 1.1 L/s, which is below the
  // largest fixture's 1.2 L/s: the design flow.
  await waitForValue('S_设计秒流量_ls', '1.20');
  assert.match(await read('S_最优管径'), /^DN\d+$/);

  const book = await bookText();
  assert.doesNotMatch(book, /<--/);
  assert.match(book, /q2 = q1 \+ 1\.20 = 0\.56 \+ 1\.20 = 1\.76 L\/s/);
  assert.match(book, /qg = max\(qmax, min\(q2, Qsum\)\) = 1\.20 L\/s/);

  // Back to the parameters; the panel writes into the segment's equivalents.
  await page.click('.page-layer.current [data-action="calc"]');
  await current().locator('.tool-input-wrap:has([data-key="S_tmp管段当量"]) .tool-input-suffix').click();
  await field('FNum0').fill('2');
  await field('FNum3').fill('2');
  await current().locator('button', { hasText: '确 定' }).click();
  // 2 × 1.00 + 2 × 0.75
  await waitForValue('S_tmp管段当量', '3.50');
});

test('3002: the worked examples, the building-use choice and the stack', async () => {
  await openTool(3002);
  await waitForValue('S_设计秒流量_ls', '1.82');
  // 1.82 L/s fits De75, but the largest fixture (1.5 L/s) is a water closet.
  assert.equal(await read('S_横管管径'), 'De110');
  assert.equal(await read('S_立管管径'), 'De110');
  assert.equal(await read('S_立管排水能力_ls'), '4.00');
  assert.equal(await current().locator('.tool-description').innerText(), '管段连接大便器，横管、立管按最小管径De110选取');

  await field('I_建筑物用途id').locator('input[value="2"]').check();
  await waitForValue('S_建筑α值', '2.0');
  assert.equal(await field('S_建筑α值').getAttribute('placeholder'), '2.0~2.5');
  await field('S_管段当量').fill('100');
  await page.click('.page-layer.current [data-action="calc"]');
  await waitForValue('S_设计秒流量_ls', '3.90');
  assert.equal(await read('S_立管管径'), 'De110');
  assert.equal(await read('S_立管排水能力_ls'), '4.00');

  const book = await bookText();
  assert.doesNotMatch(book, /<--/);
  assert.match(book, /立管管径 De110，最大设计排水能力 4\.00 L\/s/);
});
