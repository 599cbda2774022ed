// The toast and the alert dialog rendered by the real page assets in Chromium,
// served by the program in browser mode.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, startProgram } from './harness.mjs';

let prog;
let browser;
let page;

before(async () => {
  // The page files need no service; the address is never called here.
  prog = await startProgram('http://127.0.0.1:9');
  browser = await launchBrowser();
  page = await browser.newPage({ viewport: { width: 600, height: 500 } });
  await page.goto(prog.pageUrl);
  // A bare stage for one component at a time, beside whatever the entry mounted.
  await page.evaluate(async () => {
    const stage = document.createElement('div');
    stage.id = 'stage';
    stage.style.cssText = 'position:fixed;inset:0;z-index:1000';
    document.body.append(stage);
    const { h, render } = await import('preact');
    const { useEffect } = await import('preact/hooks');
    const toastMod = await import('./components/my-toast.js');
    const alertMod = await import('./components/alert-dialog.js');
    window.calls = [];
    window.open = (url) => { window.calls.push(['open', url]); return null; };
    function ToastHost({ inject }) {
      const toast = toastMod.useMyToast();
      useEffect(() => { window.toast = toast[0]; }, []);
      return h(toastMod.MyToast, {
        toast,
        injectOpenPageByToolid: inject,
        openPageByToolid: (id) => window.calls.push(['page', id]),
        replacePage: (url) => window.calls.push(['replace', url]),
      });
    }
    function AlertHost() {
      const [show, dialog] = alertMod.useAlertDialog();
      useEffect(() => { window.showAlertDialog = show; }, []);
      return h(alertMod.AlertDialog, { dialog });
    }
    // Effects run after the paint: wait until the host has handed out its function.
    const until = async (ready) => { while (!ready()) await new Promise((r) => setTimeout(r, 10)); };
    window.mountToast = async (inject) => {
      render(h(ToastHost, { inject }), stage);
      await until(() => window.toast);
    };
    window.mountAlert = async () => {
      render(h(AlertHost, null), stage);
      await until(() => typeof window.showAlertDialog === 'function');
    };
  });
});
after(async () => {
  await browser?.close();
  await prog?.stop();
});

const calls = () => page.evaluate(() => window.calls.splice(0));

describe('my-toast', () => {
  test('a link to a page hides the toast and opens the page id', async () => {
    await page.evaluate(() => window.mountToast(true));
    await page.evaluate(() => window.toast.show({ title: '请在<a href="/pages/index/index?toolid=4">选项</a>中设置', duration: 60000 }));
    assert.equal(await page.textContent('.my-toast'), '请在选项中设置');
    const link = page.locator('.my-toast-link');
    assert.equal(await link.evaluate((a) => getComputedStyle(a).color), 'rgb(78, 156, 255)');
    await link.click();
    await page.locator('.my-toast').waitFor({ state: 'detached' });
    assert.deepEqual(await calls(), [['page', 4]]);
  });

  test('a web link opens outside; without the main page a page link replaces the page', async () => {
    await page.evaluate(() => window.mountToast(false));
    await page.evaluate(() => window.toast.show({ title: '<a href="https://example.com/help" class="x">帮助</a>', duration: 60000 }));
    await page.click('.my-toast-link');
    await page.evaluate(() => window.toast.show({ title: '<a href="/pages/index/index?toolid=1001">打开</a>', duration: 60000 }));
    await page.click('.my-toast-link');
    assert.deepEqual(await calls(), [['open', 'https://example.com/help'], ['replace', '/pages/index/index?toolid=1001']]);
  });

  test('the mask swallows clicks; placements put the box where they say', async () => {
    await page.evaluate(() => window.mountToast(true));
    await page.evaluate(() => window.toast.show({ title: '加载中...', icon: 'loading', mask: true, position: 'absolute', offsetX: 100, offsetY: 100 }));
    assert.equal(await page.locator('.my-toast-spinner i').count(), 12);
    const box = await page.locator('.my-toast').boundingBox();
    assert.deepEqual([Math.round(box.x), Math.round(box.y)], [100, 100]);
    const top = await page.evaluate(() => document.elementFromPoint(5, 5).className);
    assert.equal(top, 'my-toast-mask');

    await page.evaluate(() => window.toast.show({ title: '居中', position: 'center' }));
    await page.waitForTimeout(350); // the 0.3 s move
    const c = await page.locator('.my-toast').boundingBox();
    assert.ok(Math.abs(c.x + c.width / 2 - 300) < 1.5 && Math.abs(c.y + c.height / 2 - 250) < 1.5, JSON.stringify(c));
    assert.equal(await page.locator('.my-toast-mask').count(), 0);
  });
});

describe('alert dialog', () => {
  test('two buttons run their functions; one button takes the whole row; outside clicks do nothing', async () => {
    await page.evaluate(() => window.mountAlert());
    await page.evaluate(() => window.showAlertDialog({
      type: 'error', content: '确定删除？',
      confirmFunc: () => window.calls.push(['confirm']), closeFunc: () => window.calls.push(['close']),
    }));
    await page.locator('.alert-box').waitFor();
    assert.equal(await page.textContent('.alert-title'), '提示');
    assert.equal(await page.locator('.alert-title').evaluate((e) => getComputedStyle(e).color), 'rgb(221, 82, 77)');
    assert.equal(await page.textContent('.alert-cancel'), '取消');
    await page.mouse.click(5, 5);
    assert.ok(await page.isVisible('.alert-box'));
    await page.click('.alert-cancel');
    await page.locator('.alert-box').waitFor({ state: 'detached' });

    await page.evaluate(() => window.showAlertDialog({ showClose: false, confirmText: '知道了', confirmFunc: () => window.calls.push(['confirm']) }));
    await page.locator('.alert-box').waitFor();
    assert.equal(await page.locator('.alert-cancel').count(), 0);
    const row = await page.locator('.alert-buttons').boundingBox();
    const button = await page.locator('.alert-confirm').boundingBox();
    assert.equal(Math.round(button.width), Math.round(row.width));
    assert.equal(await page.locator('.alert-title').evaluate((e) => getComputedStyle(e).color), 'rgb(240, 173, 78)');
    await page.click('.alert-confirm');
    await page.locator('.alert-box').waitFor({ state: 'detached' });
    assert.deepEqual(await calls(), [['close'], ['confirm']]);
  });
});
