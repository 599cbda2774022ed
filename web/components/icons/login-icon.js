// The small line icons of the login form's rows.
import { html } from 'htm/preact';

const PATHS = {
  phone: 'M8 2h8a2 2 0 0 1 2 2v16a2 2 0 0 1-2 2H8a2 2 0 0 1-2-2V4a2 2 0 0 1 2-2zm3 17h2',
  lock: 'M6 11h12v10H6zM8 11V8a4 4 0 0 1 8 0v3m-4 4v3',
  captcha: 'M3 5h18v14H3zM7 15l3-4 3 3 2-2 3 3',
  code: 'M4 6h16v10H8l-4 4zM8 11h.01M12 11h.01M16 11h.01',
  invite: 'M9 11a4 4 0 1 0 0-8 4 4 0 0 0 0 8zM2 21v-1a7 7 0 0 1 11-5.7M19 14v6m-3-3h6',
  clear: 'M12 3a9 9 0 1 0 0 18 9 9 0 0 0 0-18zM9 9l6 6m0-6-6 6',
  eye: 'M2 12s3.5-7 10-7 10 7 10 7-3.5 7-10 7S2 12 2 12zm10-3a3 3 0 1 0 0 6 3 3 0 0 0 0-6z',
  eyeOff: 'M3 3l18 18M10.6 6.1A9.8 9.8 0 0 1 12 6c6.5 0 10 6 10 6a17 17 0 0 1-3 3.6M6.6 6.6C3.8 8.4 2 12 2 12s3.5 7 10 7c1.8 0 3.4-.5 4.8-1.2M9.9 9.9a3 3 0 0 0 4.2 4.2',
};

export function LoginIcon({ name, onClick, label }) {
  return html`<svg class=${onClick ? 'login-icon login-icon-button' : 'login-icon'} viewBox="0 0 24 24"
      width="22" height="22" fill="none" stroke="currentColor" stroke-width="1.6"
      stroke-linecap="round" stroke-linejoin="round" role=${onClick ? 'button' : undefined}
      aria-label=${label} data-icon=${name} onClick=${onClick} tabindex=${onClick ? 0 : undefined}
      aria-hidden=${onClick ? undefined : 'true'}
      onKeyDown=${onClick ? (e) => { if (e.key === 'Enter' || e.key === ' ') { e.preventDefault(); onClick(e); } } : undefined}>
    <path d=${PATHS[name]} />
  </svg>`;
}
