// The sidebar: shortcut column (avatar, menu icons, drag region), search box
// and the catalog.
import { h } from 'preact';
import { useMemo, useState } from 'preact/hooks';
import htm from 'htm';
import { MENU_PAGES, searchCatalog } from './catalog.js';
import { Icon } from './icons.js';

const html = htm.bind(h);
export const DEFAULT_AVATAR = 'static/images/0.png';

export function Sidebar({ user, currentId, onSelect, onShowUser }) {
  const [search, setSearch] = useState('');
  const categories = useMemo(() => searchCatalog(search), [search]);
  const dot = user?.haveGDReply === true || user?.haveGDReply === 1;
  return html`<aside class="sidebar">
    <div class="shortcut-column" data-aq-drag-region="">
      <img class="avatar" src=${user?.avatarPath || DEFAULT_AVATAR} alt="" onClick=${onShowUser} />
      <div class="menu-icons">
        ${MENU_PAGES.map((m) => html`<button type="button" class="menu-icon" title=${m.hint} data-menu=${m.id}
            onClick=${() => onSelect(m.id, m.hint)}>
          <${Icon} name=${m.icon} />
          ${m.id === 3 && dot ? html`<span class="red-dot"></span>` : null}
        </button>`)}
      </div>
    </div>
    <div class="catalog-column">
      <div class="search-box">
        <input type="search" class="search-input" placeholder="搜索" value=${search}
          onInput=${(e) => setSearch(e.currentTarget.value)} />
        ${search ? html`<button type="button" class="search-clear" aria-label="清除" onClick=${() => setSearch('')}>×</button>` : null}
      </div>
      <div class="catalog">
        ${categories.map((c) => html`<section class="catalog-category" key=${c.id} data-category=${c.id}>
          <div class="catalog-heading">${c.name}</div>
          ${c.tools.map((t) => html`<div key=${t.id} class=${`catalog-entry${t.id === currentId ? ' current' : ''}`}
              data-tool=${t.id} title=${t.hint} onClick=${() => onSelect(t.id, t.title)}>
            <span class="catalog-dot">●</span><span class="catalog-title">${t.title}</span>
          </div>`)}
        </section>`)}
      </div>
    </div>
  </aside>`;
}
