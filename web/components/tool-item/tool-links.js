// Chained tools on a page: where a linked input came from (and whether its
// source has moved on), and the tools a result can be sent to.
import { html } from 'htm/preact';

export function LinkNotes({ links = [], onPull, onUnlink }) {
  return html`${links.map((l) => html`<div class=${`tool-link-note${l.outOfDate ? ' out-of-date' : ''}`} key=${l.key}
      data-link=${l.key} data-out-of-date=${l.outOfDate ? 'true' : 'false'}>
    <span>已关联：${l.from} ${l.fromTitle} · ${l.label} ${l.value}</span>
    ${l.outOfDate ? html`<span class="tool-link-stale">${l.current === null || l.current === undefined
      ? '来源结果已过期，请先在来源工具中计算' : `来源已变为 ${l.current}，本页结果已过期`}</span>` : null}
    ${l.outOfDate ? html`<button type="button" class="tool-link" data-action="pull" onClick=${() => onPull(l.key)}>更新</button>` : null}
    <button type="button" class="tool-link" data-action="unlink" onClick=${() => onUnlink(l.key)}>取消关联</button>
  </div>`)}`;
}

export function FeedButtons({ feeds = [], onFeed }) {
  if (!feeds.length) return null;
  // One line per result offered, with the tools it can go to.
  const byLabel = new Map();
  for (const f of feeds) byLabel.set(f.label, [...(byLabel.get(f.label) ?? []), f]);
  return html`${[...byLabel].map(([label, group]) => html`<div class="tool-feeds" key=${label}>
    <span>${label}送入：</span>
    ${group.map((f) => html`<button type="button" class="tool-small-button" data-feed=${f.to} key=${f.to}
      title=${`把${f.label} ${f.value} 送入 ${f.title}`} onClick=${() => onFeed(f.to)}>${f.to} ${f.title}</button>`)}
  </div>`)}`;
}
