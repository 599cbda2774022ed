// The new-order panel: title, type, content, picture and submit.
import { html } from 'htm/preact';
import { GongDanAttachment } from './gongdan-attachment.js';
import { PicturePicker } from './picture-picker.js';

export function GongDanNew({ form, types, maxText, attachment, picker, onField, onSubmit, onRemovePicture }) {
  // The title field drops blanks as they are typed.
  const typedTitle = (e) => {
    const el = e.currentTarget;
    const clean = el.value.replace(/\s/g, '');
    if (clean !== el.value) el.value = clean;
    onField('title', clean);
  };
  return html`<div class="gd-panel gd-new">
    <div class="gd-row">
      <label class="gd-label" for="gd-title">工单标题：</label>
      <input id="gd-title" name="GDTitle" class="gd-input" type="text" placeholder="请简要说明您的问题"
        value=${form.title} onInput=${typedTitle} />
    </div>
    <div class="gd-row">
      <label class="gd-label" for="gd-type">工单类型：</label>
      <select id="gd-type" name="GDType" class="gd-input" value=${form.type}
        onChange=${(e) => onField('type', e.currentTarget.value)}>
        ${types.map((t) => html`<option key=${t} value=${t} selected=${t === form.type}>${t}</option>`)}
      </select>
    </div>
    <div class="gd-label gd-block-label">工单内容：</div>
    <textarea name="GDcenter" class="gd-text" style="height:188px" placeholder="请详细描述您的问题" aria-label="工单内容"
      maxlength=${maxText} value=${form.content} onInput=${(e) => onField('content', e.currentTarget.value)}></textarea>
    <div class="gd-buttons">
      <${PicturePicker} ...${picker} />
      <button type="button" class="gd-button primary gd-submit" onClick=${onSubmit}>提交工单</button>
    </div>
    <${GongDanAttachment} label=${attachment} onRemove=${onRemovePicture} />
  </div>`;
}
