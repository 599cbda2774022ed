// The sidebar: shortcut column (avatar, menu icons, drag region), search box
// and the catalog.
import { useEffect, useRef, useState } from 'preact/hooks';
import { html } from 'htm/preact';
import { invoke } from '../../lib/bridge.js';
import { MENU_ICONS, catalogSections } from './catalog.js';
import { Icon } from '../../components/icons/icon.js';

export const DEFAULT_AVATAR = 'static/images/0.png';

// The search runs in the core; replies that arrive after a newer search are dropped.
function useCatalogSearch(text) {
  const [found, setFound] = useState({ sections: null, message: '' });
  const serial = useRef(0);
  useEffect(() => {
    const mine = ++serial.current;
    invoke('catalog.search', { text }).then((r) => {
      if (mine === serial.current) setFound({ sections: r.sections, message: r.message });
    }, (e) => console.error(e));
  }, [text]);
  return found;
}

export function Sidebar({ catalog, user, currentId, onSelect, onShowUser }) {
  const [search, setSearch] = useState('');
  const found = useCatalogSearch(search);
  const sections = catalogSections(catalog, found.sections);
  const { message } = found;
  const dot = user?.haveGDReply === true || user?.haveGDReply === 1;
  return html`<aside class="sidebar">
    <div class="shortcut-column" data-aq-drag-region="">
      <button type="button" class="avatar-button" aria-label="用户信息" onClick=${onShowUser}>
        <img class="avatar" src=${user?.avatarPath || DEFAULT_AVATAR} alt="" />
      </button>
      <div class="menu-icons">
        ${(catalog?.menuPages ?? []).map((m) => html`<button type="button" class="menu-icon" title=${m.title} aria-label=${m.title}
            data-menu=${m.id} onClick=${() => onSelect(m.id)}>
          <${Icon} name=${MENU_ICONS[m.id]} />
          ${m.id === 2 && dot ? html`<span class="red-dot" aria-label="有新回复"></span>` : null}
        </button>`)}
      </div>
    </div>
    <div class="catalog-column">
      <div class="search-box" role="search">
        <input type="search" class="search-input" placeholder="搜索" aria-label="搜索计算工具" value=${search}
          onInput=${(e) => setSearch(e.currentTarget.value)} />
        ${search ? html`<button type="button" class="search-clear" aria-label="清除" onClick=${() => setSearch('')}>×</button>` : null}
      </div>
      <nav class="catalog" aria-label="计算工具">
        ${message ? html`<div class="catalog-empty" role="status">${message}</div>` : null}
        ${sections.map((c) => html`<section class="catalog-category" key=${c.id} data-category=${c.id}>
          <h2 class="catalog-heading">${c.name}</h2>
          ${c.tools.map((t) => html`<button type="button" key=${t.id}
              class=${`catalog-entry${t.id === currentId ? ' current' : ''}`} aria-current=${t.id === currentId ? 'page' : undefined}
              data-tool=${t.id} title=${t.hint} onClick=${() => onSelect(t.id)}>
            <span class="catalog-dot" aria-hidden="true">●</span><span class="catalog-title">${t.title}</span>
          </button>`)}
        </section>`)}
      </nav>
    </div>
  </aside>`;
}
