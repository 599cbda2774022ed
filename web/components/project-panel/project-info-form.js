// The header fields of a project, as its books will carry them.
import { useState } from 'preact/hooks';
import { html } from 'htm/preact';

const FIELDS = [['name', '项目名称'], ['number', '项目编号'], ['designer', '设计'], ['checker', '校对'], ['date', '日期']];

export function ProjectInfoForm({ info, title, onSave, onCancel }) {
  const [values, setValues] = useState({ ...info });
  return html`<form class="project-form" aria-label=${title}
      onSubmit=${(e) => { e.preventDefault(); onSave(values); }}>
    ${FIELDS.map(([key, label]) => html`<label class="tool-row" key=${key}>
      <span class="tool-label project-form-label">${label}：</span>
      <input class="tool-input" type="text" data-field=${key} value=${values[key] ?? ''}
        placeholder=${key === 'date' ? '2026-12-16' : ''}
        onInput=${(e) => setValues({ ...values, [key]: e.currentTarget.value })} />
    </label>`)}
    <div class="project-form-buttons">
      <button type="button" class="project-button" onClick=${onCancel}>取消</button>
      <button type="submit" class="btn-primary" data-action="save-project">保存</button>
    </div>
  </form>`;
}
