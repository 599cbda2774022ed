import { test, describe, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { throttleCall, debounceCall, moveListItem } from '../../web/lib/page-utils.js';

describe('throttleCall', () => {
  beforeEach((t) => t.mock.timers.enable({ apis: ['setTimeout'] }));

  test('leading: runs at once, drops calls within the wait, runs again after', (t) => {
    const calls = [];
    throttleCall(() => calls.push('a'));
    throttleCall(() => calls.push('b'));
    assert.deepEqual(calls, ['a']);
    t.mock.timers.tick(499);
    throttleCall(() => calls.push('c'));
    assert.deepEqual(calls, ['a']);
    t.mock.timers.tick(1);
    throttleCall(() => calls.push('d'));
    assert.deepEqual(calls, ['a', 'd']);
    t.mock.timers.tick(500);
  });

  test('the flag is shared: one feature blocks another for its wait', (t) => {
    const calls = [];
    throttleCall(() => calls.push('login'), 1000);
    t.mock.timers.tick(600);
    throttleCall(() => calls.push('menu'));
    assert.deepEqual(calls, ['login']);
    t.mock.timers.tick(400);
    throttleCall(() => calls.push('menu'));
    assert.deepEqual(calls, ['login', 'menu']);
    t.mock.timers.tick(500);
  });

  test('not leading: runs after the wait, drops calls meanwhile', (t) => {
    const calls = [];
    throttleCall(() => calls.push('a'), 300, false);
    throttleCall(() => calls.push('b'), 300, false);
    assert.deepEqual(calls, []);
    t.mock.timers.tick(300);
    assert.deepEqual(calls, ['a']);
    throttleCall(() => calls.push('c'), 300, true);
    assert.deepEqual(calls, ['a', 'c']);
    t.mock.timers.tick(300);
  });

  test('a throwing function still clears the flag', (t) => {
    assert.throws(() => throttleCall(() => { throw new Error('x'); }));
    t.mock.timers.tick(500);
    let ran = false;
    throttleCall(() => { ran = true; });
    assert.ok(ran);
    t.mock.timers.tick(500);
  });
});

describe('debounceCall', () => {
  beforeEach((t) => t.mock.timers.enable({ apis: ['setTimeout'] }));

  test('trailing: only the last call runs, wait after the last call', (t) => {
    const calls = [];
    debounceCall(() => calls.push(1), 100);
    t.mock.timers.tick(90);
    debounceCall(() => calls.push(2), 100);
    t.mock.timers.tick(90);
    assert.deepEqual(calls, []);
    t.mock.timers.tick(10);
    assert.deepEqual(calls, [2]);
  });

  test('the timer is shared: a call of another feature cancels a pending one', (t) => {
    const calls = [];
    debounceCall(() => calls.push('layout'), 100);
    debounceCall(() => calls.push('search'), 500);
    t.mock.timers.tick(600);
    assert.deepEqual(calls, ['search']);
  });

  test('immediate: runs at once, swallows calls until quiet for the wait', (t) => {
    const calls = [];
    debounceCall(() => calls.push(1), 100, true);
    assert.deepEqual(calls, [1]);
    t.mock.timers.tick(80);
    debounceCall(() => calls.push(2), 100, true);
    t.mock.timers.tick(80);
    debounceCall(() => calls.push(3), 100, true);
    assert.deepEqual(calls, [1]);
    t.mock.timers.tick(100);
    debounceCall(() => calls.push(4), 100, true);
    assert.deepEqual(calls, [1, 4]);
    t.mock.timers.tick(100);
  });
});

describe('moveListItem', () => {
  const cases = [
    { list: [], from: 0, to: 3, want: [] },
    { list: ['a', 'b', 'c'], from: 1, to: 1, want: ['a', 'b', 'c'] },
    { list: ['a', 'b', 'c', 'd'], from: 0, to: 2, want: ['b', 'c', 'a', 'd'] },
    { list: ['a', 'b', 'c', 'd'], from: 3, to: 0, want: ['d', 'a', 'b', 'c'] },
    { list: ['a', 'b', 'c'], from: -1, to: 0, want: ['c', 'a', 'b'] },
    { list: ['a', 'b', 'c'], from: 4, to: -3, want: ['b', 'a', 'c'] },
    { list: ['a', 'b', 'c'], from: 0, to: 3, want: ['a', 'b', 'c'] },
  ];
  for (const c of cases) {
    test(`${JSON.stringify(c.list)} ${c.from}→${c.to}`, () => {
      const before = c.list.slice();
      const got = moveListItem(c.list, c.from, c.to);
      assert.deepEqual(got, c.want);
      assert.deepEqual(c.list, before, 'the input list is left alone');
      assert.notEqual(got, c.list);
    });
  }
});
