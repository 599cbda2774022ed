// "邀请用户": how many were invited, and who and when.
import { html } from 'htm/preact';

export function InviteUsers({ record, narrow }) {
  const rows = record.YQData || [];
  return html`<section class="yq-section yq-users">
    <div class="yq-section-title">邀请用户</div>
    <div class="yq-section-body">
      <div class="yq-row">已邀请：<span class="yq-count">${record.YQSuccessNum}</span></div>
      <div class="yq-table-wrap" style="height:calc(100vh - 305px - var(--strip-h, 0px))">
        <table class="yq-table">
          <thead><tr><th>用户昵称</th><th>邀请时间</th></tr></thead>
          <tbody>
            ${rows.map((r, i) => html`<tr key=${i}><td>${r.username}</td><td>${narrow ? r.date : r.time}</td></tr>`)}
          </tbody>
        </table>
        ${rows.length === 0 ? html`<div class="yq-empty">${record.loggedIn ? '没有更多数据' : '登录后显示'}</div>` : null}
      </div>
    </div>
  </section>`;
}
