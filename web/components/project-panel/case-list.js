// The cases of a project: open, rename in place, duplicate, delete.
import { useState } from 'preact/hooks';
import { html } from 'htm/preact';

function CaseRow({ item, isOpen, onOpen, onRename, onDuplicate, onRemove }) {
  const [name, setName] = useState(null);
  const finish = async () => {
    if (await onRename(item, name)) setName(null);
  };
  return html`<tr data-case=${item.id} class=${isOpen ? 'open' : ''}>
    <td class="case-name">${name === null ? item.name : html`<input class="tool-input" type="text" aria-label="新名称"
        value=${name} onInput=${(e) => setName(e.currentTarget.value)}
        onKeyDown=${(e) => { if (e.key === 'Enter' && !e.isComposing) finish(); if (e.key === 'Escape') { e.stopPropagation(); setName(null); } }} />`}</td>
    <td>${item.toolId} ${item.toolTitle}</td>
    <td class="case-actions">
      ${name === null ? html`
        <button type="button" class="tool-link" data-action="open" onClick=${() => onOpen(item)}>打开</button>
        <button type="button" class="tool-link" data-action="rename" onClick=${() => setName(item.name)}>重命名</button>
        <button type="button" class="tool-link" data-action="duplicate" onClick=${() => onDuplicate(item)}>复制</button>
        <button type="button" class="tool-link danger" data-action="remove" onClick=${() => onRemove(item)}>删除</button>`
      : html`
        <button type="button" class="tool-link" data-action="rename-ok" onClick=${finish}>确定</button>
        <button type="button" class="tool-link" onClick=${() => setName(null)}>取消</button>`}
    </td>
  </tr>`;
}

export function CaseList({ cases, openCaseId, onOpen, onRename, onDuplicate, onRemove }) {
  if (!cases.length) return html`<div class="project-empty">本项目还没有案例。</div>`;
  return html`<div class="case-list"><table class="tool-table">
    <thead><tr><th>案例</th><th>工具</th><th>操作</th></tr></thead>
    <tbody>${cases.map((c) => html`<${CaseRow} key=${c.id} item=${c} isOpen=${c.id === openCaseId}
      onOpen=${onOpen} onRename=${onRename} onDuplicate=${onDuplicate} onRemove=${onRemove} />`)}</tbody>
  </table></div>`;
}
