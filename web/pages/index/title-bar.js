// The title bar of every open page: back, title, copy (while allowed), refresh.
import { html } from 'htm/preact';
import { Icon } from '../../components/icons/icon.js';

export function TitleBar({ title, copyVisible, onBack, onCopy, onRefresh }) {
  return html`<div class="page-title-bar">
    <button type="button" class="title-button title-back" aria-label="返回" onClick=${onBack}><${Icon} name="back" size=${18} /></button>
    <div class="page-title">${title}</div>
    <button type="button" class="title-button title-copy" aria-label="复制" hidden=${!copyVisible}
      disabled=${!copyVisible} onClick=${onCopy}><${Icon} name="copy" size=${16} /></button>
    <button type="button" class="title-button title-refresh" aria-label="刷新" onClick=${onRefresh}><${Icon} name="refresh" size=${17} /></button>
  </div>`;
}
