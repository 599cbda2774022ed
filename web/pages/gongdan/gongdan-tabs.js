// The two tabs of the work-order page.
import { html } from 'htm/preact';

const TABS = [['new', '发起新工单'], ['detail', '工单详情']];

export function GongDanTabs({ tab, onSelect }) {
  return html`<div class="gd-tabs" role="tablist">
    ${TABS.map(([id, text]) => html`<button type="button" role="tab" key=${id}
      class=${`gd-tab${tab === id ? ' active' : ''}`} aria-selected=${tab === id}
      data-tab=${id} onClick=${() => onSelect(id)}>${text}</button>`)}
  </div>`;
}
