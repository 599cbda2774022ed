// Menu pages are modules of their own features; a page whose module is not
// in this build shows only its title bar.
import { useEffect, useState } from 'preact/hooks';
import { html } from 'htm/preact';

const MODULES = {
  2: '../gongdan/gongdan-page.js',
  3: '../invite/invite-page.js',
  4: '../options/options-page.js',
};

export function MenuPage({ id, services }) {
  const [Page, setPage] = useState(null);
  useEffect(() => {
    let live = true;
    const path = MODULES[id];
    if (path) {
      import(path).then((m) => live && setPage(() => m.default), () => {});
    }
    return () => { live = false; };
  }, [id]);
  return html`<div class="menu-page" data-menu-page=${id}>${Page ? html`<${Page} services=${services} />` : null}</div>`;
}
