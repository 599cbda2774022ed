// The page shown until the real pages are mounted: it proves the bridge
// and shows the window at the login page's size.
import { h } from 'preact';
import { useEffect, useState } from 'preact/hooks';
import htm from 'htm';
import { invoke } from './lib/bridge.js';
import { isDesktopHost, setWindowSize } from './lib/host.js';

const html = htm.bind(h);

export function Shell() {
  const [info, setInfo] = useState(null);
  const [error, setError] = useState('');
  useEffect(() => {
    invoke('app.info').then(setInfo, (e) => setError(String(e.message || e)));
    setWindowSize(528, 585).catch((e) => console.error('窗口显示失败', e));
  }, []);
  return html`<main class="shell">
    <header class="shell-bar" data-aq-drag-region>Aqualith</header>
    <p class="shell-line" data-testid="version">${info ? `${info.productName} ${info.version}` : ''}</p>
    <p class="shell-line" data-testid="mode">${isDesktopHost() ? '桌面' : '浏览器'}</p>
    ${error ? html`<p class="shell-error">${error}</p>` : null}
  </main>`;
}
