// The update dialog's counters and texts, from the host's download events.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  bytesLine, failureText, initialProgress, percentText, progressStep,
} from '../../web/components/update-dialog/update-progress.js';

const run = (events) => events.reduce(progressStep, initialProgress());

test('a sized download counts bytes and rounds the percentage, then shows the text 100%', () => {
  let s = run([{ event: 'Started', data: { contentLength: 3000 } }]);
  assert.equal(s.downloading, true);
  assert.equal(percentText(s), '0%');
  s = run([{ event: 'Started', data: { contentLength: 3000 } }, { event: 'Progress', data: { chunkLength: 1000 } },
    { event: 'Progress', data: { chunkLength: 15 } }]);
  assert.equal(s.received, 1015);
  assert.equal(percentText(s), '34%');
  assert.equal(bytesLine(s), '升级包下载中，请稍后(1015/3000B)');
  s = progressStep(s, { event: 'Finished', data: {} });
  assert.deepEqual([s.percent, s.downloaded, s.installing, s.downloading], ['100%', true, true, false]);
  assert.equal(percentText(s), '100%');
});

test('without a total the percentage has no number and the bytes still count', () => {
  const s = run([{ event: 'Started', data: {} }, { event: 'Progress', data: { chunkLength: 512 } },
    { event: 'Progress', data: { chunkLength: 512 } }]);
  assert.equal(percentText(s), '');
  assert.equal(s.received, 1024);
  assert.equal(bytesLine(s), '升级包下载中，请稍后(1024/未知B)');
});

test('the signature failure is shown in Chinese, other failures as they are', () => {
  assert.equal(failureText(new Error('The signature verification failed')), '升级包签名验证失败！');
  assert.equal(failureText(new Error('升级包下载失败：HTTP错误 404：页面未找到')), '升级包下载失败：HTTP错误 404：页面未找到');
  assert.equal(failureText('process.relaunch not allowed'), 'process.relaunch not allowed');
});
