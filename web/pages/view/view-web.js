// The web page viewer: a title bar over an embedded frame of one address.
import { useEffect, useState } from 'preact/hooks';
import { html } from 'htm/preact';
import { navigateBack, setPageTitle } from '../../app/router.js';
import { showSystemToast } from '../../components/system-toast.js';
import { TitleBar } from '../index/title-bar.js';
import { loadMainStyles } from '../index/styles.js';

// {url, title} from the address's `params`, or null when either is missing.
export function viewParams(query) {
  try {
    const p = JSON.parse(query?.params ?? '');
    if (p && typeof p.url === 'string' && p.url && typeof p.title === 'string' && p.title) return { url: p.url, title: p.title };
  } catch {
    // Not JSON: the same as missing.
  }
  return null;
}

export default function ViewWeb({ query = {} }) {
  loadMainStyles();
  const [params] = useState(() => viewParams(query));
  const [src, setSrc] = useState(params?.url ?? '');
  useEffect(() => {
    if (params) {
      setPageTitle(params.title);
      return undefined;
    }
    showSystemToast('参数错误', 'error');
    const t = setTimeout(() => navigateBack(), 1500);
    return () => clearTimeout(t);
  }, []);
  if (!params) return html`<div class="view-web"></div>`;
  const reload = () => {
    setSrc('');
    requestAnimationFrame(() => setTimeout(() => setSrc(params.url), 200));
  };
  return html`<div class="view-web">
    <${TitleBar} title=${params.title} copyVisible=${false} onBack=${() => navigateBack()} onCopy=${() => {}} onRefresh=${reload} />
    ${src ? html`<iframe class="view-web-frame" src=${src} title=${params.title}></iframe>` : html`<div class="view-web-frame"></div>`}
  </div>`;
}
