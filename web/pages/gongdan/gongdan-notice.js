// A notice in place of a tab's panel.
import { html } from 'htm/preact';

export function GongDanNotice({ text }) {
  return html`<div class="gd-notice">
    <svg viewBox="0 0 24 24" width="48" height="48" aria-hidden="true">
      <circle cx="12" cy="12" r="10" fill="none" stroke="currentColor" stroke-width="1.6" />
      <path d="M12 7v6M12 16.5v.5" stroke="currentColor" stroke-width="1.8" stroke-linecap="round" />
    </svg>
    <div class="gd-notice-text">${text}</div>
  </div>`;
}
