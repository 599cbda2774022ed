// The toast `my-toast`: a dark box with a text, an optional spinner, mask and link.
import { h } from 'preact';
import { useEffect, useMemo, useState } from 'preact/hooks';
import htm from 'htm';
import { createToastState, parseToastTitle, toastLinkAction, toastPlacement, toastSettings } from './toast-rules.js';

const html = htm.bind(h);

// One toast instance: [controller {show, hide}, state] for <MyToast toast=…>.
export function useMyToast() {
  const [state, setState] = useState({ visible: false, mask: false, settings: toastSettings({}) });
  const controller = useMemo(() => createToastState(setState), []);
  useEffect(() => () => controller.dispose(), [controller]);
  return [controller, state];
}

function openExternal(url, openUrl) {
  if (openUrl) openUrl(url);
  else window.open(url, '_blank', 'noopener');
}

export function MyToast({
  toast: [controller, state],
  injectOpenPageByToolid = true,
  openPageByToolid,
  replacePage,
  openUrl,
}) {
  if (!state.visible) return null;
  const s = state.settings;
  const link = parseToastTitle(s.title);
  const onLink = (e) => {
    e.preventDefault();
    controller.hide();
    const act = toastLinkAction(link.href, injectOpenPageByToolid);
    if (act.kind === 'page' && openPageByToolid) openPageByToolid(act.toolId);
    else if (act.kind === 'replace' && replacePage) replacePage(act.url);
    else if (act.kind === 'browser') openExternal(act.url, openUrl);
  };
  return html`
    ${state.mask ? html`<div class="my-toast-mask" onClick=${(e) => e.stopPropagation()}></div>` : null}
    <div class="my-toast" role="status" data-position=${s.position} style=${toastPlacement(s)}>
      ${s.icon === 'loading' ? html`<div class="my-toast-spinner" aria-hidden="true">
        ${Array.from({ length: 12 }, (_, i) => html`<i style=${`transform:rotate(${i * 30}deg)`}></i>`)}
      </div>` : null}
      <div class="my-toast-text">
        ${link ? html`
          ${link.text1 ? html`<span>${link.text1}</span>` : null}
          <a class="my-toast-link" href=${toastLinkAction(link.href).kind === 'none' ? undefined : link.href} onClick=${onLink}>${link.label}</a>
          ${link.text2 ? html`<span>${link.text2}</span>` : null}
        ` : s.title}
      </div>
    </div>`;
}
