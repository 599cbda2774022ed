import { test } from 'node:test';
import assert from 'node:assert/strict';
import { nextStack, parseRoute, routeAddress } from '../../web/app/route-rules.js';
import { countdownLabel, loginToast, modeLinkLabel, modeOfLink, MODE_LOGIN, MODE_REGISTER, MODE_RESET } from '../../web/pages/login/login-rules.js';

test('routes by fragment', () => {
  const cases = [
    ['', { path: '/', query: {} }],
    ['#/', { path: '/', query: {} }],
    ['#/pages/login/login', { path: '/pages/login/login', query: {} }],
    ['/pages/login/login?redirectToolId=1001&x=%E7%BB%99', { path: '/pages/login/login', query: { redirectToolId: '1001', x: '给' } }],
    ['#/pages/nowhere', { path: '/', query: {} }],
    ['pages/view/view-web?url=a%zz', { path: '/pages/view/view-web', query: { url: 'a%zz' } }],
  ];
  for (const [address, want] of cases) assert.deepEqual(parseRoute(address), want, address);
  assert.equal(routeAddress(parseRoute('/pages/login/login?redirectToolId=5')), '/pages/login/login?redirectToolId=5');
});

test('navigation kinds on the page stack', () => {
  const a = { path: '/' }, b = { path: '/pages/login/login' }, c = { path: '/pages/view/view-web' };
  assert.deepEqual(nextStack([a, c], 'reLaunch', b), [b]);
  assert.deepEqual(nextStack([b], 'redirectTo', a), [a]);
  assert.deepEqual(nextStack([a], 'navigateTo', c), [a, c]);
  assert.deepEqual(nextStack([a, c], 'navigateBack'), [a]);
  assert.deepEqual(nextStack([a], 'navigateBack'), [a], 'the last page stays');
  assert.deepEqual(nextStack([], 'redirectTo', a), [a]);
});

test('login mode link and SMS countdown labels', () => {
  assert.equal(modeLinkLabel(MODE_LOGIN), '注册');
  assert.equal(modeLinkLabel(MODE_REGISTER), '登录');
  assert.equal(modeLinkLabel(MODE_RESET, '注册'), '注册', 'reset keeps the label');
  assert.equal(modeOfLink('注册'), MODE_REGISTER);
  assert.equal(modeOfLink('登录'), MODE_LOGIN);
  assert.equal(countdownLabel(60), '60 秒');
  assert.equal(countdownLabel(1), '1 秒');
  assert.equal(countdownLabel(0), '发送验证码');
  assert.deepEqual(loginToast({ title: 'x' }), { title: 'x', position: 'offset', offsetY: -100 });
  assert.deepEqual(loginToast({ title: 'x', offsetY: 0 }).offsetY, 0);
});
