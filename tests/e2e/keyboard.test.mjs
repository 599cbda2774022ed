// The keyboard alone: Escape closes the layer on top before it goes back,
// every control is reached and used from the keyboard, and the focus moves
// into a layer and back out of it. The program in browser mode against the
// real service, in headless Chromium, entered as a guest.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { current, field, openTool, page, useGuestSession } from './tool-session.mjs';

useGuestSession();

const focused = () => page.evaluate(() => {
  const el = document.activeElement;
  return el ? `${el.tagName.toLowerCase()}.${[...el.classList].join('.')}${el.dataset.key ? `[${el.dataset.key}]` : ''}` : '';
});

// The focus arrives once the layer has drawn itself: wait for it.
async function focusIs(want) {
  await page.waitForFunction((w) => {
    const el = document.activeElement;
    return el && `${el.tagName.toLowerCase()}.${[...el.classList].join('.')}` === w;
  }, want, { timeout: 5000 }).catch(async () => assert.fail(`focus on ${await focused()}, not ${want}`));
}

describe('layers and Escape', () => {
  test('Escape closes the refresh question and leaves the tool and its form alone', async () => {
    await current().locator('.tool-item[data-tool="1001"][data-ready="true"]').waitFor({ timeout: 30000 });
    await openTool(1004);
    await field('S_用水定额_lpd').fill('222');
    await page.click('.page-layer.current .title-refresh');
    await page.locator('.alert-box', { hasText: '刷新会初始化当前计算，继续吗？' }).waitFor();
    // The focus is in the dialog, on its confirm button.
    await focusIs('button.alert-confirm');
    await page.keyboard.press('Escape');
    await page.locator('.alert-box').waitFor({ state: 'detached' });
    assert.equal(await page.locator('.page-layer.current[data-page="1004"]').count(), 1, 'still on 1004');
    assert.equal(await field('S_用水定额_lpd').inputValue(), '222');
    // ...and back on the button that opened it.
    await focusIs('button.title-button.title-refresh');
    // With no layer left, Escape goes back.
    await page.keyboard.press('Escape');
    await page.locator('.page-layer.current[data-page="1001"]').waitFor();
  });

  test('stacked layers close one by one, the top first', async () => {
    await current().locator('.tool-item[data-ready="true"]').waitFor({ timeout: 30000 });
    await page.locator('.avatar-button').focus();
    await page.keyboard.press('Enter');
    await page.locator('.user-panel').waitFor();
    await focusIs('button.user-panel-button');
    // A guest refreshing by hand is asked to log in: a dialog over the panel.
    await page.locator('.user-panel-refresh').focus();
    await page.keyboard.press('Enter');
    await page.locator('.alert-box', { hasText: '登录后才能刷新用户信息，现在登录吗？' }).waitFor();
    await page.keyboard.press('Escape');
    await page.locator('.alert-box').waitFor({ state: 'detached' });
    assert.equal(await page.locator('.user-panel').count(), 1);
    await page.keyboard.press('Escape');
    await page.locator('.user-panel').waitFor({ state: 'detached' });
    await focusIs('button.avatar-button');
    assert.equal(await page.locator('.page-layer.current[data-page="1001"]').count(), 1);
  });

  test('Escape closes the equivalents panel without taking its counts', async () => {
    await openTool(1005);
    const before = await field('S_tmp管段当量').inputValue();
    await current().locator('.tool-input-suffix').first().click();
    await current().locator('.tool-item-sub').waitFor();
    await current().locator('.tool-panel-row input').nth(1).fill('3');
    await page.keyboard.press('Escape');
    await current().locator('.tool-item-sub').waitFor({ state: 'detached' });
    assert.equal(await page.locator('.page-layer.current[data-page="1005"]').count(), 1);
    assert.equal(await field('S_tmp管段当量').inputValue(), before);
  });
});

describe('keyboard reach', () => {
  test('catalog entries open with Enter; Enter in a field calculates; results are no tab stops', async () => {
    await current().locator('.tool-item[data-ready="true"]').waitFor({ timeout: 30000 });
    await page.locator('.catalog-entry[data-tool="1008"]').focus();
    await page.keyboard.press('Enter');
    await page.locator('.page-layer.current[data-page="1008"] .tool-item[data-ready="true"]').waitFor({ timeout: 30000 });

    await openTool(1001);
    const length = field('S_管长_m');
    await length.fill('50');
    await length.press('Enter');
    await page.locator('.page-layer.current .tool-item[data-computed="true"]').waitFor();
    const loss = await field('S_全部水头损失').inputValue();
    await length.fill('200');
    await length.press('Enter');
    await page.waitForFunction((old) => {
      const v = document.querySelector('.page-layer.current [data-key="S_全部水头损失"]')?.value;
      return v && v !== old;
    }, loss);
    // Tab from the last parameter field skips every result field.
    const stops = [];
    await length.focus();
    for (let i = 0; i < 6; i += 1) {
      await page.keyboard.press('Tab');
      stops.push(await focused());
    }
    assert.ok(stops.every((s) => !s.includes('tool-result')), stops.join(' | '));
    assert.ok(stops.some((s) => s.includes('btn-primary')), stops.join(' | '));
  });

  test('a custom check box takes Space, and the focus ring shows', async () => {
    await current().locator('.tool-item[data-ready="true"]').waitFor({ timeout: 30000 });
    await page.click('.menu-icon[data-menu="4"]');
    const box = page.locator('.page-layer.current .checkbox-single[data-key="showAllVariant"]');
    await box.waitFor();
    const was = await box.getAttribute('aria-checked');
    // Reached with Tab from the check box before it.
    await page.locator('.page-layer.current .checkbox-single[data-key="syncOption"]').focus();
    await page.keyboard.press('Tab');
    await focusIs('label.checkbox-single');
    assert.equal(await page.evaluate(() => document.activeElement.dataset.key), 'showAllVariant');
    const ring = await box.evaluate((el) => getComputedStyle(el).outlineStyle);
    assert.notEqual(ring, 'none');
    await page.keyboard.press(' ');
    await page.waitForFunction(([w]) => document.querySelector('.page-layer.current .checkbox-single[data-key="showAllVariant"]')
      ?.getAttribute('aria-checked') !== w, [was]);
  });
});
