// A building's supply path as a project, in the browser as a guest: 1004's mean
// U0 sent into the path (1010), the path's start pressure into the pump (1101),
// each saved as a case, and the project's book saved as Word and PDF, read back.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import {
  page, current, field, read, openTool, waitForValue, type, calculate, toast, addRow, useGuestSession,
} from './tool-session.mjs';

useGuestSession();

const panel = () => page.locator('.project-panel');
const readDocx = resolve('tests/unit/book/read_docx.py');

async function saveCase(name) {
  await current().locator('[data-action="projects"]').click();
  await panel().getByLabel('案例名称').fill(name);
  await panel().locator('[data-action="save-case"]').click();
  await toast('已保存为案例');
  await page.keyboard.press('Escape');
  await panel().waitFor({ state: 'detached' });
}

async function feed(to) {
  await current().locator(`[data-feed="${to}"]`).click();
  await page.locator(`.page-layer.current[data-page="${to}"] .tool-item[data-ready="true"]`).waitFor({ timeout: 30000 });
}

test('a supply path across chained tools: cases saved, the project book as Word and PDF', async () => {
  const dir = await mkdtemp(join(tmpdir(), 'aq-path-project-'));
  try {
    // 1004: twenty households of type 1 (130 L/(人·d), 3.5 persons, 4 Ng, Kh 2.8, 24 h).
    await openTool(1004);
    await type('S_相同户数', '20');
    await current().locator('.tool-row-button', { hasText: '添 加' }).click();
    await current().locator('.tool-table tbody tr').first().waitFor();
    await calculate('S_干管平均出流概率U0_百分之', '1.84');
    // One line per result offered, each with the tools it can go to.
    const offers = current().locator('.tool-feeds');
    assert.deepEqual(await offers.evaluateAll((lines) => lines.map((l) => [l.querySelector('span').textContent,
      [...l.querySelectorAll('[data-feed]')].map((b) => b.dataset.feed)])),
    [['设计秒流量送入：', ['1001', '1002']], ['平均出流概率U0送入：', ['1010']]]);

    await current().locator('[data-action="projects"]').click();
    await panel().getByRole('button', { name: '新建项目' }).click();
    for (const [key, value] of [['name', '1#楼给水'], ['number', 'GS-010'], ['designer', '张工'], ['checker', '李工'], ['date', '2026-12-16']]) {
      await panel().locator(`[data-field="${key}"]`).fill(value);
    }
    await panel().locator('[data-action="save-project"]').click();
    await toast('项目已创建');
    await page.keyboard.press('Escape');
    await saveCase('1#楼 设计秒流量');

    // 1010 takes the mean U0 with its link, then three segments from the outlet.
    await feed(1010);
    await waitForValue('S_平均出流概率U0_百分之', '1.84');
    await current().locator('.tool-link-note', { hasText: '已关联：1004' }).waitFor();
    for (const [length, ng] of [['3', '4'], ['3', '8'], ['12.5', '40']]) {
      await addRow({ S_tmp管段长度_m: length, S_tmp管段当量: ng });
    }
    await calculate('S_起点所需压力_m', '27.68');
    await saveCase('1#楼 最不利管路');

    // 1101 takes the start pressure in metres as the pressure it must deliver.
    await feed(1101);
    await waitForValue('S_最不利点工作压力', '27.68');
    assert.equal(await field('S_最不利点工作压力单位').inputValue(), '"mH2O"');
    await current().locator('.tool-link-note', { hasText: '已关联：1010' }).waitFor();
    // 45 + 8 + 1.01972 + 27.68 − 0
    await waitForValue('S_水泵设计扬程_m', '81.70');
    assert.equal(await read('S_计算扬程'), '0.80');
    await saveCase('1#楼 加压泵');

    await current().locator('[data-action="projects"]').click();
    // The panel reads its cases after it opens.
    await panel().locator('tr[data-case]', { hasText: '1#楼 加压泵' }).waitFor();
    assert.equal(await panel().locator('tr[data-case]').count(), 3);
    const files = {};
    for (const format of ['docx', 'pdf']) {
      const [download] = await Promise.all([page.waitForEvent('download', { timeout: 60000 }),
        panel().locator(`[data-action="book-${format}"]`).click()]);
      files[format] = join(dir, `book.${format}`);
      await download.saveAs(files[format]);
    }
    const docx = JSON.parse(execFileSync('/usr/bin/python3', [readDocx, files.docx], { encoding: 'utf8' }));
    const tables = docx.body.filter((b) => b.table).map((b) => b.table);
    // The path's last segment: 40 Ng at U0 1.84 % need DN40, and the losses add up to 14.32 kPa.
    assert.ok(tables.some((t) => t.some((row) => row.join('|') === '3-4|12.5|40|1.34|DN40|1.00|0.5570|9.05|14.32')),
      JSON.stringify(tables));
    const pdf = execFileSync('pdftotext', ['-raw', '-enc', 'UTF-8', files.pdf, '-'], { encoding: 'utf8' });
    for (const line of ['目录', '住宅生活给水设计秒流量计算书', '给水最不利管路水力计算书', '生活给水加压水泵扬程计算书', 'GS-010']) {
      assert.ok(pdf.includes(line), `missing in the PDF: ${line}`);
    }
  } finally {
    await rm(dir, { recursive: true, force: true });
  }
});
