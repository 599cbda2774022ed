// "邀请信息": the code, the link with its copy button, and the hint.
import { html } from 'htm/preact';

export function InviteInfo({ record, onLoginOffer, onCopy }) {
  const loggedOut = !record.loggedIn;
  return html`<section class="yq-section yq-info">
    <div class="yq-section-title">邀请信息</div>
    <div class="yq-section-body">
      <div class=${`yq-row${loggedOut ? ' login-offer' : ''}`} onClick=${loggedOut ? onLoginOffer : undefined}>
        <span>邀请码：</span>
        <span class="yq-code">${record.YQCode || '未登录'}</span>
      </div>
      <div class="yq-row">
        <span>邀请链接：</span>
        <input class="yq-link" type="text" readonly disabled aria-label="邀请链接" value=${record.YQURL} />
        <button type="button" class="yq-copy" onClick=${onCopy}>复制</button>
      </div>
      <div class="yq-tip">
        <svg viewBox="0 0 24 24" width="16" height="16" aria-hidden="true"><circle cx="12" cy="12" r="10" fill="none" stroke="currentColor" stroke-width="2" /><path d="M12 11v6M12 7.5v.5" stroke="currentColor" stroke-width="2" stroke-linecap="round" /></svg>
        <span class="yq-tip-text">${record.YQTip}</span>
      </div>
    </div>
  </section>`;
}
