// The plain platform toast: a title and an optional error icon for 1500 ms.
import { useEffect, useState } from 'preact/hooks';
import { html } from 'htm/preact';

const listeners = new Set();

export function showSystemToast(title, icon = 'none') {
  for (const fn of listeners) fn({ title: String(title ?? ''), icon });
}

export function SystemToast() {
  const [shown, setShown] = useState(null);
  useEffect(() => {
    let timer = null;
    const show = (s) => {
      clearTimeout(timer);
      setShown(s);
      timer = setTimeout(() => setShown(null), 1500);
    };
    listeners.add(show);
    return () => {
      listeners.delete(show);
      clearTimeout(timer);
    };
  }, []);
  if (!shown) return null;
  return html`<div class="system-toast" role="status">
    ${shown.icon === 'error' ? html`<span class="system-toast-error" aria-hidden="true">!</span>` : null}
    <span>${shown.title}</span>
  </div>`;
}
