// `update-dialog`: the offered version's notes, then download with progress
// and install through the host's updater.
import { useEffect, useRef, useState } from 'preact/hooks';
import { html } from 'htm/preact';
import { invoke, on } from '../../lib/bridge.js';
import { useLayer } from '../../lib/layers.js';
import {
  bytesLine, failureText, initialProgress, percentText, percentWidth, progressStep,
} from './update-progress.js';

export function UpdateDialog({ updateData, serviceUrl, showAlertDialog, onClose, onEscape }) {
  const [progress, setProgress] = useState(initialProgress);
  const live = useRef(true);
  useEffect(() => () => { live.current = false; }, []);

  const card = useRef(null);
  // Escape closes without marking the version dismissed.
  useLayer(card, true, () => onEscape(), { initial: '.update-now' });

  const fail = (text) => {
    onClose();
    showAlertDialog({ content: text, showClose: false });
  };

  const running = useRef(false);
  const upgrade = async () => {
    if (running.current) return;
    running.current = true;
    setProgress(initialProgress());
    let update;
    try {
      update = await invoke('updater.check');
    } catch (e) {
      console.error('检查升级文件失败', e);
      fail('检查升级文件失败，请重试或手动升级');
      return;
    } finally {
      running.current = false;
    }
    if (!update) return;
    running.current = true;
    const off = on('updater:progress', (m) => { if (live.current) setProgress((s) => progressStep(s, m)); });
    try {
      // A good install hands over to the new version and this page ends with
      // the program; only a failure comes back here.
      await invoke('updater.downloadAndInstall');
    } catch (e) {
      fail(failureText(e));
    } finally {
      off();
      running.current = false;
    }
  };

  const base = serviceUrl || '';
  const busy = progress.downloading || progress.downloaded || progress.installing;
  const version = updateData?.ver4show ?? updateData?.ver4update ?? '';
  return html`<div class="update-mask">
    <div class="update-card" role="dialog" aria-modal="true" aria-labelledby="update-caption" ref=${card}>
      <div class="update-top">
        <img class="update-top-picture" src=${`${base}/apis/images/update_bg_top.png`} alt="" />
        <button type="button" class="update-close" aria-label="关闭" onClick=${onClose}>
          <img src=${`${base}/apis/images/update_close.png`} alt="" />
        </button>
      </div>
      <div class="update-caption" id="update-caption">新版升级${version !== '' ? html`<span class="update-version">${String(version)}</span>` : null}</div>
      <div class="update-heading">更新日志</div>
      <div class="update-memo selectable">${updateData?.memo ?? ''}</div>
      <div class="update-footer">
        ${!busy ? html`<button type="button" class="update-now" onClick=${upgrade}>立即升级</button>` : null}
        ${progress.downloading ? html`<div class="update-progress">
            <div class="update-bar"><div class="update-bar-fill" style=${`width:${percentWidth(progress)}%`}></div></div>
            <span class="update-percent">${percentText(progress)}</span>
          </div>
          <div class="update-bytes">${bytesLine(progress)}</div>` : null}
        ${progress.installing ? html`<button type="button" class="update-installing" disabled>
            <span class="update-busy"></span>正在安装……</button>` : null}
      </div>
    </div>
  </div>`;
}
