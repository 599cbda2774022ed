import { test, describe, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import {
  toastSettings, parseToastTitle, toastLinkAction, toastPlacement, createToastState, alertSettings,
} from '../../web/components/toast-rules.js';

describe('toast state', () => {
  beforeEach((t) => t.mock.timers.enable({ apis: ['setTimeout'] }));

  test('a plain toast hides after its duration (1500 ms by default)', (t) => {
    const toast = createToastState(() => {});
    toast.show({ title: '已保存', mask: true });
    assert.equal(toast.get().visible, true);
    assert.equal(toast.get().mask, true);
    t.mock.timers.tick(1499);
    assert.equal(toast.get().visible, true);
    t.mock.timers.tick(1);
    assert.equal(toast.get().visible, false);
    assert.equal(toast.get().mask, false);
  });

  test('a loading toast stays until hidden, whatever its duration', (t) => {
    const toast = createToastState(() => {});
    toast.show({ title: '登录中...', icon: 'loading', duration: 10 });
    t.mock.timers.tick(60000);
    assert.equal(toast.get().visible, true);
    toast.hide();
    assert.equal(toast.get().visible, false);
  });

  test('a second show replaces the first and gets its full duration', (t) => {
    const toast = createToastState(() => {});
    toast.show({ title: 'first', duration: 1000 });
    t.mock.timers.tick(900);
    toast.show({ title: 'second', duration: 1000 });
    t.mock.timers.tick(200);
    assert.equal(toast.get().visible, true);
    assert.equal(toast.get().settings.title, 'second');
    t.mock.timers.tick(800);
    assert.equal(toast.get().visible, false);
  });

  test('hide meant for a loading toast also hides the message that replaced it', (t) => {
    const toast = createToastState(() => {});
    toast.show({ title: '加载中...', icon: 'loading' });
    toast.show({ title: '失败', duration: 3000 });
    toast.hide();
    assert.equal(toast.get().visible, false);
    t.mock.timers.tick(3000);
    assert.equal(toast.get().visible, false);
  });

  test('each show resets missing members to their defaults', () => {
    const toast = createToastState(() => {});
    toast.show({ title: 'a', position: 'center', mask: true, icon: 'loading' });
    toast.show({ title: 'b' });
    assert.deepEqual(toast.get().settings, toastSettings({ title: 'b' }));
    assert.equal(toast.get().mask, false);
    toast.dispose();
  });
});

describe('toast title link', () => {
  const cases = [
    {
      title: '请先设置<a href="/pages/index/index?toolid=4">选项</a>',
      want: { text1: '请先设置', href: '/pages/index/index?toolid=4', label: '选项', text2: '' },
    },
    {
      title: '<a href="https://example.com/x" target="_blank" class="k">官网</a>查看详情',
      want: { text1: '', href: 'https://example.com/x', label: '官网', text2: '查看详情' },
    },
    { title: '没有链接', want: null },
    { title: '<a class="k" href="/x">属性在前</a>', want: null },
    { title: '<a href=/x>不带引号</a>', want: null },
    { title: '<a href="/x">未闭合', want: null },
  ];
  for (const c of cases) {
    test(c.title, () => assert.deepEqual(parseToastTitle(c.title), c.want));
  }
});

describe('toast link action', () => {
  const cases = [
    ['/pages/index/index?toolid=4', true, { kind: 'page', toolId: 4 }],
    ['/pages/index/index?a=1&toolid=1001', true, { kind: 'page', toolId: 1001 }],
    ['/pages/index/index?toolid=4', false, { kind: 'replace', url: '/pages/index/index?toolid=4' }],
    ['/pages/index/index', true, { kind: 'none' }],
    ['/pages/index/index?toolid=x', false, { kind: 'none' }],
    ['https://example.com/help', true, { kind: 'browser', url: 'https://example.com/help' }],
    ['mailto:a@b.c', false, { kind: 'browser', url: 'mailto:a@b.c' }],
    ['javascript:alert(1)', true, { kind: 'none' }],
    ['file:///etc/passwd', true, { kind: 'none' }],
    ['data:text/html,x', false, { kind: 'none' }],
  ];
  for (const [href, inject, want] of cases) {
    test(`${href} (inject ${inject})`, () => assert.deepEqual(toastLinkAction(href, inject), want));
  }
});

test('placement: offset moves left by offsetX and down by offsetY; absolute is not centred', () => {
  assert.equal(toastPlacement(toastSettings({ offsetX: 10, offsetY: -50 })).transform,
    'translate(calc(-50% - 10px), calc(-50% + -50px))');
  assert.deepEqual(toastPlacement(toastSettings({ position: 'absolute', offsetX: 100, offsetY: 100 })),
    { position: 'fixed', left: '100px', top: '100px', transform: 'none' });
  assert.equal(toastPlacement(toastSettings({ position: 'center', offsetX: 30 })).transform,
    'translate(-50%, -50%)');
});

test('alert settings: caller over defaults, each open starts from the defaults', () => {
  const a = alertSettings({ type: 'error', content: '删除？', showClose: false });
  assert.equal(a.title, '提示');
  assert.equal(a.type, 'error');
  assert.equal(a.confirmText, '确定');
  assert.equal(a.showClose, false);
  assert.equal(alertSettings({ content: 'x' }).type, 'warn');
  assert.equal(alertSettings({ content: 'x' }).showClose, true);
});
