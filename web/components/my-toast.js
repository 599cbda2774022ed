// The toast `my-toast`: a dark box with a text, an optional spinner, mask and link.
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from 'preact/hooks';
import { html } from 'htm/preact';
import { openExternal } from '../lib/host.js';
import { createToastState, parseToastTitle, toastLinkAction, toastPlacement, toastSettings } from './toast-rules.js';

// One toast instance: [controller {show, hide}, state] for <MyToast toast=…>.
export function useMyToast() {
  const [state, setState] = useState({ visible: false, mask: false, settings: toastSettings({}) });
  const controller = useMemo(() => createToastState(setState), []);
  useEffect(() => () => controller.dispose(), [controller]);
  return [controller, state];
}

const ENTRY = 'input:not([type=checkbox]):not([type=radio]), textarea, select';

// Moves the box off the field that has the focus: the user types there next.
function keepOffFocusedField(box) {
  box.style.marginTop = '0px';
  const field = document.activeElement;
  if (!field || !field.matches?.(ENTRY)) return;
  const t = box.getBoundingClientRect();
  const f = field.getBoundingClientRect();
  const overlaps = t.left < f.right && f.left < t.right && t.top < f.bottom + 4 && f.top - 4 < t.bottom;
  if (!overlaps) return;
  const down = f.bottom + 8 - t.top;
  const up = f.top - 8 - t.bottom;
  const fitsBelow = t.bottom + down <= window.innerHeight - 8;
  box.style.marginTop = `${fitsBelow || t.top + up < 8 ? down : up}px`;
}

export function MyToast({
  toast: [controller, state],
  injectOpenPageByToolid = true,
  openPageByToolid,
  replacePage,
}) {
  const box = useRef(null);
  useLayoutEffect(() => {
    if (state.visible && box.current) keepOffFocusedField(box.current);
  }, [state.visible, state.settings]);
  if (!state.visible) return null;
  const s = state.settings;
  const link = parseToastTitle(s.title);
  const onLink = (e) => {
    e.preventDefault();
    controller.hide();
    const act = toastLinkAction(link.href, injectOpenPageByToolid);
    if (act.kind === 'page' && openPageByToolid) openPageByToolid(act.toolId);
    else if (act.kind === 'replace' && replacePage) replacePage(act.url);
    else if (act.kind === 'browser') openExternal(act.url);
  };
  return html`
    ${state.mask ? html`<div class="my-toast-mask" onClick=${(e) => e.stopPropagation()}></div>` : null}
    <div class="my-toast" role="status" data-position=${s.position} style=${toastPlacement(s)} ref=${box}>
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
