// The messages of the open order, in a list that scrolls to its end marker.
import { html } from 'htm/preact';

const ADMIN_AVATAR = 'static/images/GDAdmin.png';
const DEFAULT_AVATAR = 'static/images/0.png';

function AttachmentIcon() {
  return html`<svg class="gd-clip" viewBox="0 0 24 24" width="14" height="14" aria-hidden="true">
    <path d="M16.5 6.5l-7.8 7.8a2 2 0 0 0 2.8 2.8l8-8a4 4 0 0 0-5.6-5.6l-8.2 8.2a6 6 0 0 0 8.5 8.5l7-7"
      fill="none" stroke="currentColor" stroke-width="1.8" stroke-linecap="round" />
  </svg>`;
}

export function GongDanMessages({ list, user, pictureChosen, endRef }) {
  const height = `calc(100vh - ${pictureChosen ? 544 : 504}px - var(--strip-h, 0px))`;
  return html`<div class="gd-messages" style=${`height:${height}`}>
    ${list.map((m, i) => {
      const admin = m.type === 'admin';
      const avatar = admin ? ADMIN_AVATAR : (user?.avatarPath || DEFAULT_AVATAR);
      return html`<div class=${`gd-message ${admin ? 'admin' : 'user'}`} key=${i}>
        <div class="gd-message-head">
          <img class="gd-avatar" src=${avatar} alt="" width="28" height="28" />
          <span class="gd-name">${admin ? '软件客服' : (user?.nickName || '')}</span>
          <span class="gd-time">${m.time}</span>
        </div>
        <div class="gd-message-content">${m.content}${m.hasAttachment
          ? html`<span class="gd-has-attachment"><${AttachmentIcon} />含有附件</span>` : null}</div>
      </div>`;
    })}
    <div class="gd-end" ref=${endRef}></div>
  </div>`;
}
