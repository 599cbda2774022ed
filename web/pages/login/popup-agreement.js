// The agreement popup: accepting it lets the user skip the login from now on.
import { useRef } from 'preact/hooks';
import { html } from 'htm/preact';
import { useLayer } from '../../lib/layers.js';

export function PopupAgreement({ onAgree, onClose, onOpenPage }) {
  const card = useRef(null);
  useLayer(card, true, () => onClose(), { initial: '.popup-agree' });
  const link = (path, label) => html`<a href=${path} class="agreement-link"
    onClick=${(e) => { e.preventDefault(); onOpenPage(path); }}>${label}</a>`;
  return html`<div class="popup-mask">
    <div class="popup-card" role="dialog" aria-modal="true" aria-labelledby="popup-agreement-title" ref=${card}>
      <div class="popup-title" id="popup-agreement-title">用户协议与隐私政策</div>
      <div class="popup-text">
        ${' 欢迎使用Aqualith！'}<br />
        为了更好地保护您的权益，请您阅读我们的<br />
        ${link('/user-agreement.html', '《用户协议》')}和 ${link('/privacy-policy.html', '《隐私政策》')}<br />
        ${' 如同意，请点击同意开始接受我们的服务 '}
      </div>
      <div class="popup-buttons">
        <button type="button" class="popup-disagree" onClick=${onClose}>不同意</button>
        <button type="button" class="popup-agree" onClick=${onAgree}>同意</button>
      </div>
    </div>
  </div>`;
}
