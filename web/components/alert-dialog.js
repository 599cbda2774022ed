// The modal alert dialog: a coloured title, a text and one or two buttons.
import { useCallback, useRef, useState } from 'preact/hooks';
import { html } from 'htm/preact';
import { useLayer } from '../lib/layers.js';
import { ALERT_COLORS, alertSettings } from './toast-rules.js';

// [showAlertDialog(settings), dialog state] for <AlertDialog dialog=…>.
export function useAlertDialog() {
  const [dialog, setDialog] = useState({ open: false, settings: alertSettings({}) });
  const show = useCallback((given) => {
    // Opens after the next redraw, so a caller's own state change shows first.
    requestAnimationFrame(() => setDialog({ open: true, settings: alertSettings(given), serial: Math.random() }));
  }, []);
  const close = useCallback(() => setDialog((d) => ({ ...d, open: false })), []);
  return [show, { ...dialog, close }];
}

export function AlertDialog({ dialog }) {
  const box = useRef(null);
  const s = dialog.settings;
  const press = (fn) => () => {
    if (typeof fn === 'function') fn();
    dialog.close();
  };
  // Escape is the cancel button; a dialog without one is only dismissed.
  useLayer(box, dialog.open, () => (s.showClose ? press(s.closeFunc)() : dialog.close()), { initial: '.alert-confirm' });
  if (!dialog.open) return null;
  return html`<div class="alert-mask">
    <div class="alert-box" role="alertdialog" aria-modal="true" aria-labelledby="alert-title"
        aria-describedby="alert-content" ref=${box}>
      <div class="alert-title" id="alert-title" style=${`color:${ALERT_COLORS[s.type] || ALERT_COLORS.warn}`}>${s.title}</div>
      <div class="alert-content" id="alert-content">${s.content}</div>
      <div class="alert-buttons">
        ${s.showClose ? html`<button type="button" class="alert-cancel" onClick=${press(s.closeFunc)}>${s.cancelText}</button>` : null}
        <button type="button" class="alert-confirm" onClick=${press(s.confirmFunc)}>${s.confirmText}</button>
      </div>
    </div>
  </div>`;
}
