// Tools 1001, 1002 and 1003 in the browser: the program in browser mode against the
// real service on loopback, entered as a guest.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  page, current, field, read, openTool, waitForValue, toast, tableRows, bookText, useGuestSession,
} from './tool-session.mjs';

useGuestSession();

test('1001: a velocity out of range is marked until a failed calculation empties it', async () => {
  await openTool(1001);
  await current().locator('.tool-item[data-computed="true"]').waitFor({ timeout: 15000 });
  const velocity = field('S_平均流速_ms');
  await field('S_流量_tmp').fill('100');
  await page.click('.page-layer.current [data-action="calc"]');
  await page.waitForFunction(() => document.querySelector('.page-layer.current .tool-result[data-key="S_平均流速_ms"]')?.classList.contains('error'));
  assert.notEqual(await velocity.inputValue(), '');

  await field('S_流量_tmp').fill('');
  await page.click('.page-layer.current [data-action="calc"]');
  await toast('流量不能为空');
  await page.waitForFunction(() => document.querySelector('.page-layer.current .tool-result[data-key="S_平均流速_ms"]')?.value === '');
  assert.equal(await velocity.evaluate((e) => e.classList.contains('error')), false);
});

test('1002: the batch table of the worked example, by listed diameters', async () => {
  await openTool(1002);
  await current().locator('.tool-item[data-computed="true"]').waitFor({ timeout: 15000 });
  // A C-140 material with DN15 … DN150; listed diameters give the worked example's sizes.
  await field('I_管材id').selectOption('3');
  await waitForValue('S_海澄威廉系数', '140');
  await current().locator('.checkbox-single', { hasText: '按内径计算' }).click();
  await field('S_流量_tmp').fill('10');
  await field('S_管长_m').fill('100');
  await page.click('.page-layer.current [data-action="calc"]');
  // The default material shows seven rows too: wait for this example's first velocity.
  await page.waitForFunction(() => document.querySelector('.page-layer.current .tool-table tbody tr td:last-child')?.textContent === '7.96');
  assert.deepEqual(await tableRows(), [
    ['×  DN40', '1.87', '7.96'],
    ['×  DN50', '0.63', '5.09'],
    ['×  DN65', '0.18', '3.01'],
    ['×  DN80', '0.064', '1.99'],
    ['√  DN100', '0.022', '1.27'],
    ['√  DN125', '0.0073', '0.81'],
    ['√  DN150', '0.003', '0.57'],
  ]);
  assert.deepEqual(await current().locator('.tool-table th').allTextContents(), ['管径', '全部水损MPa', '流速m/s']);
  assert.equal(await current().locator('.tool-mark.good').first().evaluate((e) => getComputedStyle(e).color), 'rgb(0, 150, 136)');
  assert.match(await current().locator('.tool-description').innerText(), /DN≥80,v≤1\.8m\/s/);

  const text = await bookText();
  assert.doesNotMatch(text, /<--/);
  assert.match(text, /DN100：v = 1\.27 m\/s，h = 0\.022 MPa，满足流速要求：是/);

  // A flow too large for every diameter empties the table.
  await page.click('.page-layer.current [data-action="calc"]');
  await field('S_流量_tmp').fill('900');
  await page.click('.page-layer.current [data-action="calc"]');
  await toast('出错：没有找到合适的管径！');
  await page.waitForFunction(() => document.querySelectorAll('.page-layer.current .tool-table tbody tr').length === 0);
});

test('1003: fittings listed, summed, deleted', async () => {
  await openTool(1003);
  await waitForValue('S_折算管长_m_tmp', '0.3');
  // 12.7 mm elbow: 0.6 m, three of them; 31.8 mm elbow: 1.2 m, two.
  await field('I_管径id_tmp').selectOption('2');
  await waitForValue('S_折算管长_m_tmp', '0.6');
  await field('S_管件数量_tmp').fill('3');
  await current().locator('.btn-danger', { hasText: '添 加' }).click();
  await toast('添加成功');
  await field('I_管径id_tmp').selectOption('5');
  await waitForValue('S_折算管长_m_tmp', '1.2');
  await field('S_管件数量_tmp').fill('2');
  await current().locator('.btn-danger', { hasText: '添 加' }).click();
  await page.waitForFunction(() => document.querySelectorAll('.page-layer.current .tool-table tbody tr').length === 2);
  assert.deepEqual(await tableRows(), [
    ['90°标准弯头(12.7)无凹口螺纹', '0.6', '3', '删除'],
    ['90°标准弯头(31.8)无凹口螺纹', '1.2', '2', '删除'],
  ]);

  await page.click('.page-layer.current [data-action="calc"]');
  await waitForValue('S_总折算管长_m', '4.20');
  assert.match(await bookText(), /L = 0\.6×3\+1\.2×2 = 4\.20 m/);

  // The half value for recessed threads, then deleting the first row.
  await page.click('.page-layer.current [data-action="calc"]');
  await field('I_管径id_tmp').selectOption('6');
  await field('I_连接id_tmp').selectOption('2');
  await waitForValue('S_折算管长_m_tmp', '0.75');
  await current().locator('.tool-link.danger').first().click();
  await toast('删除成功');
  await page.waitForFunction(() => document.querySelectorAll('.page-layer.current .tool-table tbody tr').length === 1);
  assert.deepEqual(await tableRows(), [['90°标准弯头(31.8)无凹口螺纹', '1.2', '2', '删除']]);
  // The old total stays on screen, greyed as out of date, until a calculation;
  // the book calculates first, so it never adds up rows that are gone.
  await current().locator('.tool-item[data-stale="true"]').waitFor({ timeout: 10000 });
  assert.equal(await read('S_总折算管长_m'), '4.20');
  assert.equal(await field('S_总折算管长_m').evaluate((e) => getComputedStyle(e).color), 'rgb(168, 171, 178)');
  assert.match(await bookText(), /L = 1\.2×2 = 2\.40 m/);
  await page.click('.page-layer.current [data-action="calc"]');
  await waitForValue('S_总折算管长_m', '2.40');
  await current().locator('.tool-item[data-stale="false"]').waitFor({ timeout: 10000 });
  assert.notEqual(await field('S_总折算管长_m').evaluate((e) => getComputedStyle(e).color), 'rgb(168, 171, 178)');
});
