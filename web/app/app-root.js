// Shows the page stack: the top page visible, pages under it kept alive but hidden.
import { useEffect, useState } from 'preact/hooks';
import { html } from 'htm/preact';
import { onStackChange, pageStack } from './router.js';
import { ROUTES } from './route-rules.js';
import { SystemToast } from '../components/system-toast.js';

const loaded = new Map();

function loadPage(path) {
  const route = ROUTES[path];
  if (!loaded.has(route.load)) {
    loaded.set(route.load, route.load().then((m) => m.default));
  }
  return loaded.get(route.load);
}

function PageSlot({ route, hidden }) {
  const [Page, setPage] = useState(null);
  useEffect(() => {
    let live = true;
    loadPage(route.path).then(
      (component) => live && setPage(() => component),
      (err) => console.error('页面加载失败', route.path, err),
    );
    return () => { live = false; };
  }, [route.path]);
  return html`<div class="page-slot" hidden=${hidden} data-route=${route.path}>
    ${Page ? html`<${Page} query=${route.query} />` : null}
  </div>`;
}

export function AppRoot() {
  const [stack, setStack] = useState(pageStack());
  useEffect(() => {
    const off = onStackChange((s) => setStack(s));
    // Navigation may have happened between the first render and this effect.
    setStack(pageStack());
    return off;
  }, []);
  return html`
    ${stack.map((route, i) => html`<${PageSlot} key=${route.key} route=${route} hidden=${i !== stack.length - 1} />`)}
    <${SystemToast} />
  `;
}
