// The modal alert dialog: a coloured title, a text and one or two buttons.
import { h } from 'preact';
import { useCallback, useState } from 'preact/hooks';
import htm from 'htm';
import { ALERT_COLORS, alertSettings } from './toast-rules.js';

const html = htm.bind(h);

// [showAlertDialog(settings), dialog state] for <AlertDialog dialog=…>.
export function useAlertDialog() {
  const [dialog, setDialog] = useState({ open: false, settings: alertSettings({}) });
  const show = useCallback((given) => {
    // Opens after the next redraw, so a caller's own state change shows first.
    requestAnimationFrame(() => setDialog({ open: true, settings: alertSettings(given) }));
  }, []);
  const close = useCallback(() => setDialog((d) => ({ ...d, open: false })), []);
  return [show, { ...dialog, close }];
}

export function AlertDialog({ dialog }) {
  if (!dialog.open) return null;
  const s = dialog.settings;
  const press = (fn) => () => {
    if (typeof fn === 'function') fn();
    dialog.close();
  };
  return html`<div class="alert-mask">
    <div class="alert-box" role="alertdialog" aria-modal="true">
      <div class="alert-title" style=${`color:${ALERT_COLORS[s.type] || ALERT_COLORS.warn}`}>${s.title}</div>
      <div class="alert-content">${s.content}</div>
      <div class="alert-buttons">
        ${s.showClose ? html`<button type="button" class="alert-cancel" onClick=${press(s.closeFunc)}>${s.cancelText}</button>` : null}
        <button type="button" class="alert-confirm" onClick=${press(s.confirmFunc)}>${s.confirmText}</button>
      </div>
    </div>
  </div>`;
}
