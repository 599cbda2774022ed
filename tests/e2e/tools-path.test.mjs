// Tool 1010 (the most unfavourable supply path) in the browser, entered as a
// guest: opened from the catalog, three segments added, the table and the book.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  page, read, openTool, calculate, tableRows, addRow, bookText, useGuestSession,
} from './tool-session.mjs';

useGuestSession();

test('1010: three segments from the outlet, their pipes and losses, the start pressure and the book', async () => {
  await page.fill('.search-input', '最不利');
  await page.waitForFunction(() => document.querySelectorAll('.catalog-entry').length === 1);
  await openTool(1010);
  for (const [length, ng] of [['3', '4'], ['3', '8'], ['12.5', '40']]) {
    await addRow({ S_tmp管段长度_m: length, S_tmp管段当量: ng });
  }
  // 15 m + ΣH 1.526 m + 1.01972 m + 10.1972 m = 27.74 m
  await calculate('S_起点所需压力_m', '27.74');
  assert.equal(await read('S_起点所需压力'), '0.27');
  assert.deepEqual(await tableRows(), [
    ['1-2', '3', '4', '0.41', 'DN25', '0.70', '0.4693', '1.83', '1.83', '删除'],
    ['2-3', '3', '8', '0.59', 'DN25', '1.00', '0.9126', '3.56', '5.39', '删除'],
    ['3-4', '12.5', '40', '1.38', 'DN40', '1.03', '0.5893', '9.58', '14.96', '删除'],
  ]);

  const book = await bookText();
  assert.doesNotMatch(book, /<--/);
  assert.match(book, /3-4 {2}12\.5 {2}40 {2}1\.38 {2}DN40 {2}1\.03 {2}0\.5893 {2}9\.58 {2}14\.96/);
  assert.match(book, /H = H1 \+ H2 \+ H3 \+ H4 = 15 \+ 1\.526 \+ 1\.01972 \+ 10\.1972/);
});
