// The open order: its state, title, time, messages and the reply form.
import { html } from 'htm/preact';
import { GongDanAttachment } from './gongdan-attachment.js';
import { GongDanMessages } from './gongdan-messages.js';
import { PicturePicker } from './picture-picker.js';

export function GongDanDetail({
  order, user, reply, maxText, attachment, picker, endRef, onReplyInput, onReply, onClose, onRemovePicture,
}) {
  return html`<div class="gd-panel gd-detail">
    <div class="gd-top">
      <span class="gd-state">${order.stateText}</span>
      <button type="button" class="gd-button gd-close-top" onClick=${onClose}>关闭</button>
    </div>
    <div class="gd-row"><span class="gd-label">工单标题：</span><span class="gd-value gd-order-title">${order.title}</span></div>
    <div class="gd-row"><span class="gd-label">提交时间：</span><span class="gd-value gd-order-time">${order.time}</span></div>
    <div class="gd-label gd-block-label">工单内容：</div>
    <${GongDanMessages} list=${order.list} user=${user} pictureChosen=${Boolean(attachment)} endRef=${endRef} />
    <div class="gd-label gd-block-label">输入要反馈的内容：</div>
    <textarea name="GDReplyContent" class="gd-text" style="height:120px" placeholder="请输入要反馈的内容" aria-label="输入要反馈的内容"
      maxlength=${maxText} value=${reply} onInput=${(e) => onReplyInput(e.currentTarget.value)}></textarea>
    <div class="gd-buttons">
      <${PicturePicker} ...${picker} />
      <button type="button" class="gd-button gd-close" onClick=${onClose}>关闭工单</button>
      <button type="button" class="gd-button primary gd-reply" onClick=${onReply}>回复信息</button>
    </div>
    <${GongDanAttachment} label=${attachment} onRemove=${onRemovePicture} />
  </div>`;
}
