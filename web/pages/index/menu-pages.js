// Menu pages are modules of their own features; a page whose module is not
// in this build shows only its title bar.
import { useEffect, useState } from 'preact/hooks';
import { html } from 'htm/preact';

// Literal paths, so the build packs them with the rest.
const MODULES = {
  2: () => import('../gongdan/gongdan-page.js'),
  3: () => import('../invite/invite-page.js'),
  4: () => import('../options/options-page.js'),
};

export function MenuPage({ id, services }) {
  const [Page, setPage] = useState(null);
  useEffect(() => {
    let live = true;
    const load = MODULES[id];
    if (load) {
      load().then((m) => live && setPage(() => m.default), () => {});
    }
    return () => { live = false; };
  }, [id]);
  return html`<div class="menu-page" data-menu-page=${id}>${Page ? html`<${Page} services=${services} />` : null}</div>`;
}
