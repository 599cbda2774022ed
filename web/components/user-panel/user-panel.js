// The user panel: avatar, names, refresh, and log out or log in.
import { useRef } from 'preact/hooks';
import { html } from 'htm/preact';
import { Icon } from '../icons/icon.js';
import { useLayer } from '../../lib/layers.js';

const DEFAULT_AVATAR = 'static/images/0.png';

export function UserPanel({ open, user, onClose, onRefresh, onButton }) {
  const card = useRef(null);
  useLayer(card, open, () => onClose(), { initial: '.user-panel-button' });
  if (!open) return null;
  const loggedIn = Boolean(user?.loggedIn);
  return html`<div class="user-panel-mask" onClick=${onClose}>
    <div class="user-panel" role="dialog" aria-modal="true" aria-label="用户信息" ref=${card}
        onClick=${(e) => e.stopPropagation()}>
      <button type="button" class="user-panel-refresh" aria-label="刷新" onClick=${onRefresh}><${Icon} name="refresh" size=${18} /></button>
      <img class="user-panel-avatar" src=${user?.avatarPath || DEFAULT_AVATAR} alt="" />
      <div class="user-panel-name">${user?.userName || '未登录'}</div>
      <div class="user-panel-nick">${user?.nickName || '未设置昵称'}</div>
      <div class="user-panel-bottom">
        <button type="button" class="user-panel-button" onClick=${onButton}>
          <${Icon} name=${loggedIn ? 'logout' : 'login'} size=${16} />${loggedIn ? '退出登录' : '立即登录'}
        </button>
      </div>
    </div>
  </div>`;
}
