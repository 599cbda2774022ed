// The book saved as Word and PDF from browser mode: downloads in headless
// Chromium, read back with python-docx and pdftotext.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { page, current, openTool, bookText, toast, useGuestSession } from './tool-session.mjs';

useGuestSession();

const readDocx = path.resolve('tests/unit/book/read_docx.py');
const squeeze = (s) => s.replace(/[\s\u3000]+/g, '');

async function downloadOf(action, dir) {
  const [download] = await Promise.all([
    page.waitForEvent('download', { timeout: 30000 }),
    current().locator(`[data-action="${action}"]`).click(),
  ]);
  const file = path.join(dir, download.suggestedFilename());
  await download.saveAs(file);
  return { name: download.suggestedFilename(), file };
}

test('1001: the book on screen downloads as a Word document and a PDF holding its lines', async () => {
  const dir = mkdtempSync(path.join(tmpdir(), 'aq-book-e2e-'));
  try {
    await openTool(1001);
    await current().locator('.tool-item[data-computed="true"]').waitFor({ timeout: 15000 });
    const book = await bookText();
    const lines = book.split('\n').filter((l) => l.trim());

    const docx = await downloadOf('save-docx', dir);
    assert.equal(docx.name, '生活给水管水力详算.docx');
    const read = JSON.parse(execFileSync('/usr/bin/python3', [readDocx, docx.file], { encoding: 'utf8' }));
    assert.match(read.header[1], /^设计：　　校对：　　日期：\d{4}-\d{2}-\d{2}$/);
    const paragraphs = read.body.filter((b) => b.p).map((b) => b.p);
    assert.deepEqual(paragraphs, lines);

    const pdf = await downloadOf('save-pdf', dir);
    assert.equal(pdf.name, '生活给水管水力详算.pdf');
    const text = squeeze(execFileSync('pdftotext', ['-raw', '-enc', 'UTF-8', pdf.file, '-'], { encoding: 'utf8' }));
    let at = 0;
    for (const line of lines) {
      const found = text.indexOf(squeeze(line), at);
      assert.notEqual(found, -1, `missing: ${line}`);
      at = found;
    }
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});

test('1004: with nothing calculated there is no file, only the toast', async () => {
  await openTool(1004);
  await page.click('.page-layer.current [data-action="book"]');
  await current().locator('.tool-item[data-book-page="true"]').waitFor();
  let downloads = 0;
  page.on('download', () => { downloads += 1; });
  await current().locator('[data-action="save-pdf"]').click();
  await toast('请先完成计算');
  assert.equal(downloads, 0);
});
