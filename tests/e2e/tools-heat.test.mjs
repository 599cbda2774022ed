// Tools 1009 (pneumatic supply equipment) and 2001 (hot-water hourly heat)
// calculated in the browser, entered as a guest, and read back.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  page, current, field, read, openTool, waitForValue, bookText, useGuestSession,
} from './tool-session.mjs';

useGuestSession();

test('1009 calculates its defaults on opening and follows the tank type', async () => {
  await openTool(1009);
  await waitForValue('S_气压水罐总容积_m3', '11.98');
  assert.equal(await read('S_气压设备最大时供水量_m3h'), '34.22');
  assert.equal(await read('S_气压水罐最低工作压力P1'), '0.47');
  assert.equal(await read('S_气压水罐最高工作压力P2'), '0.57');
  assert.equal(await read('S_气压水罐起始压力P0'), '0.44');
  assert.equal(await read('S_气压水罐平均工作压力'), '0.52');
  assert.equal(await read('S_气压水罐调节容积_m3'), '1.71');
  assert.equal(await field('S_气压水罐容积系数').isDisabled(), true);

  // A horizontal make-up-air tank: β 1.25, so V = 1.25 × 1.7112 / 0.15.
  await field('I_气压罐id').selectOption('5');
  await waitForValue('S_气压水罐容积系数', '1.25');
  await page.click('.page-layer.current [data-action="calc"]');
  await waitForValue('S_气压水罐总容积_m3', '14.26');
  assert.equal(await read('S_气压水罐起始压力P0'), '0.36');

  const book = await bookText();
  assert.doesNotMatch(book, /<--/);
  assert.match(book, /V = 1\.25 × 1\.7112 \/ \(1 - 0\.85\) = 14\.26 m³/);
});

test('2001 adds a row of the default use type and sums its heat', async () => {
  await openTool(2001);
  // The norm fields fill once the tables have arrived.
  await waitForValue('S_最高日热水用水定额', '80');
  assert.equal(await field('S_最高日热水用水定额').getAttribute('placeholder'), '40~80');
  await current().locator('.tool-row-button', { hasText: '添 加' }).click();
  await current().locator('.tool-table tbody tr').first().waitFor();
  await page.click('.page-layer.current [data-action="calc"]');
  // 10 × 80 × 4.187 × 56 × 0.983191 × 1.15 / 24 × 4.80, with ρ at 60 °C and
  // the Kh of ten users, below the table's 100.
  await waitForValue('S_设计小时耗热量_kjh', '42417.66');
  assert.equal(await read('S_设计小时耗热量_wh'), '11782.68');
  assert.equal(await read('S_设计小时热水量_lh'), '160.00');

  const book = await bookText();
  assert.doesNotMatch(book, /<--/);
  assert.match(book, /热水密度 ρr = 983\.191 kg\/m³ = 0\.983191 kg\/L/);
});
