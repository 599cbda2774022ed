// The label of a chosen picture with its "删除" link.
import { html } from 'htm/preact';

export function GongDanAttachment({ label, onRemove }) {
  if (!label) return null;
  return html`<div class="gd-attachment">
    <span class="gd-attachment-label">${label}</span>
    <a href="#" class="gd-attachment-remove" onClick=${(e) => { e.preventDefault(); onRemove(); }}>删除</a>
  </div>`;
}
