// Undo and redo on a tool page, projects with saved cases (saved, reopened,
// renamed, copied, deleted, exported and imported again), and a result sent
// from one tool into another, in the browser as a guest.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFile, writeFile, mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import {
  page, current, field, read, openTool, waitForValue, type, toast, useGuestSession,
} from './tool-session.mjs';

useGuestSession();

const button = (action) => current().locator(`[data-action="${action}"]`);
const panel = () => page.locator('.project-panel');

test('undo and redo of form edits: Ctrl+Z, Ctrl+Y and the buttons', async () => {
  await openTool(1001);
  assert.equal(await button('undo').isDisabled(), true);
  await type('S_管长_m', '33');
  await page.click('.page-layer.current [data-action="calc"]');
  await type('S_管长_m', '55');
  await current().locator('.tool-item[data-stale="true"]').waitFor();

  await page.keyboard.press('Control+z');
  await waitForValue('S_管长_m', '33');
  // The calculated form comes back with its results current.
  await current().locator('.tool-item[data-stale="false"]').waitFor();
  await page.keyboard.press('Control+y');
  await waitForValue('S_管长_m', '55');
  await button('undo').click();
  await waitForValue('S_管长_m', '33');
  await button('redo').click();
  await waitForValue('S_管长_m', '55');
  assert.equal(await button('redo').isDisabled(), true);

  // Ctrl+Z in a field undoes the form, not only the field's own text.
  const flow = await read('S_流量_tmp');
  await field('S_流量_tmp').fill('40');
  await waitForValue('S_流量_tmp', '40');
  await field('S_流量_tmp').focus();
  await page.keyboard.press('Control+z');
  await waitForValue('S_流量_tmp', flow);
});

test('a project: a case saved, reopened exactly, renamed, copied, deleted, exported and imported', async () => {
  const dir = await mkdtemp(join(tmpdir(), 'aq-projects-'));
  try {
    await openTool(1001);
    await type('S_管长_m', '42');
    await page.click('.page-layer.current [data-action="calc"]');
    await page.waitForFunction(() => document.querySelector('.page-layer.current .tool-item')?.dataset.stale === 'false');
    const speed = await read('S_平均流速_ms');

    await button('projects').click();
    await panel().getByText('还没有项目，请先新建项目。').waitFor();
    await panel().getByRole('button', { name: '新建项目' }).click();
    for (const [key, value] of [['name', '3#楼给排水'], ['number', 'GPS-017'], ['designer', '张工'], ['checker', '李工'], ['date', '2026-12-16']]) {
      await panel().locator(`[data-field="${key}"]`).fill(value);
    }
    await panel().locator('[data-action="save-project"]').click();
    await toast('项目已创建');
    await panel().getByText('编号：GPS-017').waitFor();
    // The panel lies wholly in view, none of it under the catalog beside the page.
    assert.deepEqual(await panel().evaluate((el) => {
      const r = el.getBoundingClientRect();
      return [[r.left + 2, r.top + 2], [r.right - 2, r.top + 2], [r.left + 2, r.bottom - 2], [r.right - 2, r.bottom - 2]]
        .map(([x, y]) => el.contains(document.elementFromPoint(x, y)));
    }), [true, true, true, true]);
    await panel().getByLabel('案例名称').fill('3#楼 立管JL-1');
    await panel().locator('[data-action="save-case"]').click();
    await toast('已保存为案例');
    await panel().locator('tr[data-case]', { hasText: '3#楼 立管JL-1' }).waitFor();
    // A second case of the same name is refused in Chinese.
    await panel().getByLabel('案例名称').fill('3#楼 立管JL-1');
    await panel().locator('[data-action="save-case"]').click();
    await toast('已有同名案例：3#楼 立管JL-1');
    await page.keyboard.press('Escape');
    await panel().waitFor({ state: 'detached' });

    await type('S_管长_m', '77');
    await page.click('.page-layer.current [data-action="calc"]');
    await button('projects').click();
    await panel().locator('tr[data-case] [data-action="open"]').click();
    await waitForValue('S_管长_m', '42');
    assert.equal(await read('S_平均流速_ms'), speed);
    await current().locator('.tool-case', { hasText: '案例：3#楼 立管JL-1' }).waitFor();

    await button('projects').click();
    await panel().locator('[data-action="rename"]').click();
    await panel().getByLabel('新名称').fill('3#楼 立管JL-2');
    await panel().locator('[data-action="rename-ok"]').click();
    await panel().locator('tr[data-case]', { hasText: '3#楼 立管JL-2' }).waitFor();
    await panel().locator('[data-action="duplicate"]').click();
    await panel().locator('tr[data-case]', { hasText: '3#楼 立管JL-2（副本）' }).waitFor();
    await panel().locator('tr[data-case]', { hasText: '（副本）' }).locator('[data-action="remove"]').click();
    await page.locator('.alert-confirm').click();
    await panel().locator('tr[data-case]', { hasText: '（副本）' }).waitFor({ state: 'detached' });
    assert.equal(await panel().locator('tr[data-case]').count(), 1);

    const [download] = await Promise.all([page.waitForEvent('download'), panel().getByRole('button', { name: '导出' }).click()]);
    assert.equal(download.suggestedFilename(), '3#楼给排水.aqualith.json');
    const saved = join(dir, 'project.json');
    await download.saveAs(saved);
    const exported = JSON.parse(await readFile(saved, 'utf8'));
    assert.equal(exported.project.checker, '李工');
    assert.equal(exported.cases[0].state.S_管长_m, '42');

    const upload = panel().locator('input[type="file"]');
    const bad = join(dir, 'bad.json');
    await writeFile(bad, '{"format":"aqualith-project",');
    await upload.setInputFiles(bad);
    await toast('无法导入：文件不是有效的JSON');
    await upload.setInputFiles(saved);
    await toast('项目已导入');
    // The list is read again after the toast.
    await panel().getByLabel('选择项目').locator('option').nth(1).waitFor({ state: 'attached' });
    assert.equal(await panel().getByLabel('选择项目').locator('option').count(), 2);
    await panel().locator('tr[data-case]', { hasText: '3#楼 立管JL-2' }).waitFor();

    // The project's cases as one book, downloaded.
    const [book] = await Promise.all([page.waitForEvent('download', { timeout: 60000 }),
      panel().locator('[data-action="book-pdf"]').click()]);
    assert.equal(book.suggestedFilename(), '3#楼给排水计算书.pdf');
    const pdf = join(dir, 'book.pdf');
    await book.saveAs(pdf);
    assert.equal((await readFile(pdf)).subarray(0, 5).toString('latin1'), '%PDF-');
  } finally {
    await rm(dir, { recursive: true, force: true });
  }
});

test('a result sent on follows its source: 1007 maximum hourly demand into 1009', async () => {
  await openTool(1007);
  await page.waitForFunction(() => document.querySelector('.page-layer.current [data-key="S_用水小时_h"]')?.value !== '');
  await type('S_最高日用水定额', '200');
  await type('S_用水小时_h', '24');
  await type('S_时变化系数kh', '2.5');
  await type('S_数量', '10');
  await current().locator('.tool-row-button', { hasText: '添 加' }).click();
  await current().locator('.tool-table tbody tr').first().waitFor();
  await page.click('.page-layer.current [data-action="calc"]');
  await waitForValue('S_最大时用水量_m3h', '0.23');

  await current().locator('[data-feed="1009"]').click();
  await page.locator('.page-layer.current[data-page="1009"] .tool-item[data-ready="true"]').waitFor({ timeout: 30000 });
  await waitForValue('S_最大时用水量', '0.23');
  assert.equal(await field('S_最大时用水量单位').inputValue(), '"m3/h"');
  const note = current().locator('.tool-link-note');
  await note.filter({ hasText: '已关联：1007' }).waitFor();
  assert.equal(await note.getAttribute('data-out-of-date'), 'false');

  // The source changes: the receiver is marked out of date, then takes the new value.
  await page.click('.catalog-entry[data-tool="1007"]');
  await current().locator('.tool-row-button', { hasText: '添 加' }).click();
  await page.click('.page-layer.current [data-action="calc"]');
  await waitForValue('S_最大时用水量_m3h', '0.46');
  await page.click('.catalog-entry[data-tool="1009"]');
  await current().locator('.tool-link-note[data-out-of-date="true"]', { hasText: '来源已变为 0.46' }).waitFor();
  await current().locator('.tool-item[data-link-stale="true"]').waitFor();
  await current().locator('.tool-link-note [data-action="pull"]').click();
  await waitForValue('S_最大时用水量', '0.46');
  await current().locator('.tool-link-note[data-out-of-date="false"]').waitFor();
});
