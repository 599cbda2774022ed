// What the tools' end-to-end tests share: one service for the file, a fresh
// program per test entered as a guest, and the tool frame read by data-key.
// `page` is a live binding: importers see each test's own page.
import { afterEach, beforeEach } from 'node:test';
import { startProgram, useServiceAndBrowser } from './harness.mjs';
import { confirmWhatsNew, enterAsGuest, toast as toastOn } from './service-helpers.mjs';

export let page;
let prog;
let context;

// Call once at the top of a test file.
export function useGuestSession() {
  const shared = useServiceAndBrowser();
  beforeEach(async () => {
    prog = await startProgram(shared.svc.url);
    context = await shared.browser.newContext({ viewport: { width: 710, height: 738 } });
    page = await context.newPage();
    page.on('pageerror', (e) => console.error('page error:', e.message));
    await page.goto(prog.pageUrl);
    await enterAsGuest(page);
    await confirmWhatsNew(page);
  });
  afterEach(async () => {
    await context?.close();
    await prog?.stop();
  });
}

export const current = () => page.locator('.page-layer.current');
export const field = (key) => current().locator(`[data-key="${key}"]`);
export const read = (key) => field(key).inputValue();

export async function openTool(id) {
  await page.click(`.catalog-entry[data-tool="${id}"]`);
  await page.locator(`.page-layer.current[data-page="${id}"] .tool-item[data-ready="true"]`).waitFor({ timeout: 30000 });
}

// The core answers asynchronously: wait for a field to show a value.
export async function waitForValue(key, value) {
  await page.waitForFunction(([k, v]) => document.querySelector(`.page-layer.current [data-key="${k}"]`)?.value === v,
    [key, value], { timeout: 30000 });
}

// Types into a field, leaves it, and waits until the core's answer shows the value.
export async function type(key, value) {
  await field(key).fill(value);
  await field(key).blur();
  await waitForValue(key, value);
}

export async function calculate(resultKey, expected) {
  await page.click('.page-layer.current [data-action="calc"]');
  await waitForValue(resultKey, expected);
}

export const toast = (text) => toastOn(page, text);

export const tableRows = () => current().locator('.tool-table tbody tr')
  .evaluateAll((trs) => trs.map((tr) => [...tr.querySelectorAll('td')].map((td) => td.textContent.trim())));

// Adds the row the entry fields describe and waits for the table to show it.
export async function addRow(fields) {
  const before = (await tableRows()).length;
  for (const [key, value] of Object.entries(fields)) await type(key, value);
  await current().locator('.tool-row-button', { hasText: '添 加' }).click();
  await page.waitForFunction((n) => document.querySelectorAll('.page-layer.current .tool-table tbody tr').length === n,
    before + 1);
}

export async function bookText() {
  await page.click('.page-layer.current [data-action="book"]');
  await page.waitForFunction(() => (document.querySelector('.page-layer.current .tool-book')?.textContent || '').trim().length > 0);
  return current().locator('.tool-book').textContent();
}
