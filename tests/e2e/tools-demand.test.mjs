// Tools 1007 (highest-day and maximum-hour demand) and 1008 (hydrostatic test
// pressure) in the browser, entered as a guest, with the service's norm table.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  page, current, field, read, openTool, waitForValue, type, toast, tableRows, bookText, useGuestSession,
} from './tool-session.mjs';

useGuestSession();

test('1007: a row from the norm table, the allowance, then the row deleted', async () => {
  await openTool(1007);
  // The norm fields fill from the first use type once the table has arrived.
  await page.waitForFunction(() => document.querySelector('.page-layer.current [data-key="S_用水小时_h"]')?.value !== '');
  assert.ok((await field('I_用水类型id').locator('option').count()) > 0);
  assert.match(await field('S_最高日用水定额').getAttribute('placeholder'), /~/);

  await page.click('.page-layer.current [data-action="calc"]');
  await toast('请先添加用水节点');

  await type('S_最高日用水定额', '200');
  // The range the placeholder gave stays in sight once the field holds a value.
  const hint = current().locator('[data-hint="S_最高日用水定额"]');
  await hint.waitFor();
  assert.equal(await hint.textContent(), await field('S_最高日用水定额').getAttribute('placeholder'));
  await type('S_用水小时_h', '24');
  await type('S_时变化系数kh', '2.5');
  await type('S_数量', '10');
  await current().locator('.tool-row-button', { hasText: '添 加' }).click();
  await toast('添加成功');
  await current().locator('.tool-table tbody tr').first().waitFor();
  const rows = await tableRows();
  assert.equal(rows.length, 1);
  assert.deepEqual([rows[0][2], rows[0][4], rows[0][5], rows[0][6]], ['200', '24', '2.5', '10']);

  // 200 L × 10 = 2 m³/d; over 24 h at Kh 2.5; plus the default 10 %.
  await page.click('.page-layer.current [data-action="calc"]');
  await waitForValue('S_最高日用水量_m3d', '2.20');
  assert.equal(await read('S_最大时用水量_m3h'), '0.23');
  assert.equal(await read('S_平均时用水量_m3h'), '0.092');
  const book = await bookText();
  assert.doesNotMatch(book, /<--/);
  assert.match(book, /Qd = Qd' × \(1 \+ 10%\) = 2 × \(1 \+ 10%\) = 2\.20 m³\/d/);

  await page.click('.page-layer.current [data-action="calc"]');  // back from the book
  await field('I_未预见水量_百分之id').selectOption('12');
  await page.click('.page-layer.current [data-action="calc"]');
  await waitForValue('S_最高日用水量_m3d', '2.24');

  await current().locator('.tool-table tbody tr').first().locator('.tool-link', { hasText: '删除' }).click();
  await toast('删除成功');
  // The toast may come before the view that follows it.
  await current().locator('.tool-table tbody tr').first().waitFor({ state: 'detached' });
  assert.equal((await tableRows()).length, 0);
});

test('1008: ten rows from the default 0.5 MPa, then a working pressure in metres of water', async () => {
  await openTool(1008);
  const pressures = async () => (await tableRows()).map((r) => r[2]);
  await page.waitForFunction(() => document.querySelectorAll('.page-layer.current .tool-table tbody tr').length === 10);
  assert.deepEqual(await pressures(), ['1.40 MPa', '1.00 MPa', '0.80 MPa', '1.40 MPa', '0.75 MPa',
    '1.00 MPa', '1.00 MPa', '0.75 MPa', '0.75 MPa', '0.80 MPa']);

  // 50 mH2O is 0.4903 MPa: the ductile-iron rows double it.
  await field('I_工作压力单位id').selectOption('3');
  await type('S_工作压力', '50');
  await page.click('.page-layer.current [data-action="calc"]');
  await page.waitForFunction(() => document.querySelector('.page-layer.current .tool-table tbody tr:nth-child(2) td:nth-child(3)')?.textContent.trim() === '0.98 MPa');
  const book = await bookText();
  assert.doesNotMatch(book, /<--/);
  assert.match(book, /工作压力换算：P = 50\.00 mH2O = /);
});
