// `project-panel`: the projects and their saved cases, over a tool page. The
// page's form is saved as a case here, and any case is opened from here.
import { useEffect, useRef, useState } from 'preact/hooks';
import { html } from 'htm/preact';
import { invoke } from '../../lib/bridge.js';
import { isDesktopHost } from '../../lib/host.js';
import { useLayer } from '../../lib/layers.js';
import { errorText } from '../../lib/page-utils.js';
import { ProjectInfoForm } from './project-info-form.js';
import { CaseList } from './case-list.js';

const EMPTY_INFO = { name: '', number: '', designer: '', checker: '', date: '' };

// Browser mode: the file goes to the browser's downloads.
function download(fileName, content, type = 'application/json') {
  const url = URL.createObjectURL(new Blob([content], { type }));
  const a = document.createElement('a');
  a.href = url;
  a.download = fileName;
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 1000);
}

export function ProjectPanel({ page, openCase, onClose, onCaseOpened, showMyToast, showAlertDialog }) {
  const box = useRef(null);
  const upload = useRef(null);
  useLayer(box, true, onClose);
  const [projects, setProjects] = useState([]);
  const [current, setCurrent] = useState(null);
  const [editing, setEditing] = useState(null);
  const [caseName, setCaseName] = useState('');
  const toast = (title) => showMyToast({ title, icon: 'none', duration: 2000 });
  const failed = (e) => showMyToast({ title: errorText(e), duration: 3000 });

  const load = async (select) => {
    try {
      const list = (await invoke('project.list')).projects;
      setProjects(list);
      const id = select ?? current?.project.id ?? list[0]?.id;
      setCurrent(id && list.some((p) => p.id === id) ? await invoke('project.get', { project: id }) : null);
    } catch (e) {
      failed(e);
    }
  };
  useEffect(() => { load(openCase?.project); }, []);

  const act = async (command, args, done) => {
    try {
      const r = await invoke(command, args);
      if (r?.project) setCurrent(r);
      if (done) toast(done);
      return r;
    } catch (e) {
      failed(e);
      return undefined;
    }
  };

  const saveInfo = async (info) => {
    const r = editing === 'new'
      ? await act('project.create', info, '项目已创建')
      : await act('project.update', { project: current.project.id, ...info }, '项目信息已保存');
    if (!r) return;
    setEditing(null);
    load(r.project.id);
  };
  const removeProject = () => showAlertDialog({
    content: `删除项目“${current.project.name}”及其全部案例？`,
    confirmFunc: async () => {
      if (await act('project.remove', { project: current.project.id }, '项目已删除')) {
        setCurrent(null);
        load(null);
      }
    },
  });
  const saveCase = async () => {
    const r = await act('project.saveCase', { project: current.project.id, page, name: caseName }, '已保存为案例');
    if (r) {
      setCaseName('');
      load(current.project.id);
    }
  };
  const openOne = async (c) => {
    const r = await act('project.openCase', { project: current.project.id, case: c.id });
    if (r) onCaseOpened(r.toolId);
  };

  const exportProject = async () => {
    const r = await act('project.export', { project: current.project.id });
    if (!r) return;
    if (!isDesktopHost()) {
      download(r.fileName, r.text);
      return;
    }
    const saved = await act('file.save', { fileName: r.fileName, text: r.text });
    if (saved?.saved) toast('项目已导出');
  };
  // The project's cases as one book; the core takes a while for many cases.
  const exportBook = async (format) => {
    toast('正在生成计算书…');
    const r = await act('project.book', { project: current.project.id, format });
    if (!r) return;
    if (!isDesktopHost()) {
      const bytes = Uint8Array.from(atob(r.base64), (c) => c.charCodeAt(0));
      download(r.fileName, bytes, format === 'pdf' ? 'application/pdf'
        : 'application/vnd.openxmlformats-officedocument.wordprocessingml.document');
      return;
    }
    const saved = await act('file.save', { fileName: r.fileName, base64: r.base64 });
    if (saved?.saved) toast('计算书已保存');
  };
  const importText = async (text) => {
    const r = await act('project.import', { text }, '项目已导入');
    if (r) load(r.project.id);
  };
  const importProject = async () => {
    if (!isDesktopHost()) {
      upload.current.value = '';
      upload.current.click();
      return;
    }
    const picked = await act('file.openText', {});
    if (picked && picked.text !== null) importText(picked.text);
  };
  const onUpload = async (e) => {
    const file = e.currentTarget.files?.[0];
    if (file) importText(await file.text());
  };

  const info = current?.project;
  return html`<div class="project-mask" onClick=${onClose}>
    <div class="project-panel" role="dialog" aria-modal="true" aria-label="项目" ref=${box} onClick=${(e) => e.stopPropagation()}>
      <div class="project-head">
        <label class="project-pick">项目：
          <select aria-label="选择项目" value=${info?.id ?? ''} onChange=${(e) => load(e.currentTarget.value)}>
            ${projects.length ? null : html`<option value="">（暂无项目）</option>`}
            ${projects.map((p) => html`<option value=${p.id}>${p.name}</option>`)}
          </select>
        </label>
        <button type="button" class="project-button" onClick=${() => setEditing('new')}>新建项目</button>
        <button type="button" class="project-button" onClick=${importProject}>导入</button>
        <input ref=${upload} type="file" accept=".json,application/json" hidden onChange=${onUpload} />
        <button type="button" class="project-close" aria-label="关闭" onClick=${onClose}>×</button>
      </div>
      ${editing ? html`<${ProjectInfoForm} info=${editing === 'new' ? EMPTY_INFO : info}
          title=${editing === 'new' ? '新建项目' : '项目信息'} onSave=${saveInfo} onCancel=${() => setEditing(null)} />`
        : info ? html`<div class="project-info" data-project=${info.id}>
          <div>编号：${info.number || '—'}　设计：${info.designer || '—'}　校对：${info.checker || '—'}　日期：${info.date || '—'}</div>
          <div class="project-info-buttons">
            <button type="button" class="project-button" onClick=${() => setEditing('edit')}>修改信息</button>
            <button type="button" class="project-button" onClick=${exportProject}>导出</button>
            <button type="button" class="project-button" data-action="book-docx" onClick=${() => exportBook('docx')}>计算书 Word</button>
            <button type="button" class="project-button" data-action="book-pdf" onClick=${() => exportBook('pdf')}>计算书 PDF</button>
            <button type="button" class="project-button danger" onClick=${removeProject}>删除项目</button>
          </div>
        </div>` : html`<div class="project-empty">还没有项目，请先新建项目。</div>`}
      ${info && !editing ? html`
        <${CaseList} cases=${current.cases} openCaseId=${openCase?.case}
          onOpen=${openOne}
          onRename=${(c, name) => act('project.renameCase', { project: info.id, case: c.id, name }, '已重命名')}
          onDuplicate=${(c) => act('project.duplicateCase', { project: info.id, case: c.id }, '已复制')}
          onRemove=${(c) => showAlertDialog({
            content: `删除案例“${c.name}”？`,
            confirmFunc: () => act('project.removeCase', { project: info.id, case: c.id }, '已删除'),
          })} />
        <div class="project-save">
          <input class="tool-input" type="text" aria-label="案例名称" placeholder="案例名称，如：3#楼 立管JL-1"
            value=${caseName} onInput=${(e) => setCaseName(e.currentTarget.value)}
            onKeyDown=${(e) => { if (e.key === 'Enter' && !e.isComposing) saveCase(); }} />
          <button type="button" class="btn-primary" data-action="save-case" onClick=${saveCase}>保存为案例</button>
          ${openCase && openCase.project === info.id ? html`<button type="button" class="btn-primary" data-action="overwrite-case"
            onClick=${async () => { if (await act('project.overwriteCase', { page }, `已保存到“${openCase.name}”`)) load(info.id); }}>保存到本案例</button>` : null}
        </div>` : null}
    </div>
  </div>`;
}
