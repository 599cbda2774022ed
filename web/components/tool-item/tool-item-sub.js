// `tool-item-sub`: a titled panel with its own button bar.
import { html } from 'htm/preact';

export function ToolItemSub({ title, buttonConfig = [], children }) {
  return html`<div class="tool-item-sub">
    <div class="tool-section-title">${title}</div>
    <div class="tool-scroll tool-sub-scroll">${children}</div>
    <div class="tool-button-bar">
      ${buttonConfig.map((b) => html`<button type="button" class="btn-primary" onClick=${b.func}>${b.text}</button>`)}
    </div>
  </div>`;
}
