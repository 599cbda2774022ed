// The strip of open pages above the work area: one compact button per page,
// in the order of the open page list, the current one marked.
import { useEffect, useRef } from 'preact/hooks';
import { html } from 'htm/preact';

export function PageStrip({ pages, currentId, onSwitch }) {
  const strip = useRef(null);
  // The current page's button stays in view when the strip scrolls.
  // Only the strip scrolls: scrollIntoView would move the panes around it too.
  useEffect(() => {
    const box = strip.current;
    const item = box?.querySelector('.page-strip-item.current');
    if (!item) return;
    if (item.offsetLeft < box.scrollLeft) box.scrollLeft = item.offsetLeft - 4;
    else if (item.offsetLeft + item.offsetWidth > box.scrollLeft + box.clientWidth) {
      box.scrollLeft = item.offsetLeft + item.offsetWidth - box.clientWidth + 4;
    }
  }, [currentId, pages.length]);
  return html`<nav class="page-strip" aria-label="已打开的页面" ref=${strip}>
    ${pages.map((p) => html`<button type="button" key=${p.toolId} data-page=${p.toolId} title=${p.toolTitle}
        class=${`page-strip-item${p.toolId === currentId ? ' current' : ''}`}
        aria-current=${p.toolId === currentId ? 'page' : undefined} onClick=${() => onSwitch(p.toolId)}>${p.toolTitle}</button>`)}
  </nav>`;
}
