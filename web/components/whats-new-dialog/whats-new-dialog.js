// `whats-new-dialog`: the notes of the running version, confirmed once.
import { useRef } from 'preact/hooks';
import { html } from 'htm/preact';
import { useLayer } from '../../lib/layers.js';
import { ALERT_COLORS } from '../toast-rules.js';

export function WhatsNewDialog({ open, content, picture, confirmText, type = 'warn', borderRadius = '11px', onConfirm, onClose }) {
  const card = useRef(null);
  useLayer(card, open, () => onClose());
  if (!open) return null;
  return html`<div class="whats-new-mask" onClick=${onClose}>
    <div class="whats-new-card" role="dialog" aria-modal="true" aria-labelledby="whats-new-title" ref=${card}
        style=${`border-radius:${borderRadius}`}
        onClick=${(e) => e.stopPropagation()}>
      ${picture ? html`<img class="whats-new-picture" src=${picture} alt="" style=${`border-radius:${borderRadius} ${borderRadius} 0 0`} />` : null}
      <div class="whats-new-title" id="whats-new-title" style=${`color:${ALERT_COLORS[type] || ALERT_COLORS.warn}`}>更新内容</div>
      <div class="whats-new-content selectable">${content}</div>
      <div class="whats-new-buttons">
        <button type="button" class="whats-new-confirm" onClick=${onConfirm}>${confirmText || '确定'}</button>
      </div>
    </div>
  </div>`;
}
