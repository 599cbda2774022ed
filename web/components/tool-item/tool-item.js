// `tool-item`: the frame of every tool. It opens the tool's session in the
// core, shows the parameters and results (or the book), and registers its
// refresh and copy with the main page.
import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import { html } from 'htm/preact';
import { invoke, on } from '../../lib/bridge.js';
import { errorText } from '../../lib/page-utils.js';
import { layerOpen } from '../../lib/layers.js';
import { ProjectPanel } from '../project-panel/project-panel.js';
import { alignLabelColumns } from './align-label-columns.js';
import { BookActions } from './book-actions.js';
import { LinkNotes, FeedButtons } from './tool-links.js';
import { writeClipboard } from './clipboard.js';
import { parseAction, ToolPanel, ToolParams, ToolResults } from './tool-view.js';

function columnCount(view) {
  let n = 0;
  for (const row of [...(view.params || []), ...(view.paramsAfter || []), ...(view.results || [])]) {
    for (const c of row.cells) if (c.col !== undefined && c.col >= 0) n = Math.max(n, c.col + 1);
  }
  return n;
}

export function ToolItem({ toolId, services }) {
  const [view, setView] = useState(null);
  const [widths, setWidths] = useState({});
  const handle = useRef(0);
  const root = useRef(null);
  const viewRef = useRef(null);
  viewRef.current = view;
  const [projectsOpen, setProjectsOpen] = useState(false);
  const { setToolItemVar, showMyToast } = services;

  const failed = (e) => showMyToast({ title: errorText(e), duration: 3000 });
  // One call at a time, in the order the user acted: a calculation asked for
  // with Enter must see the value typed just before it.
  const queue = useRef(Promise.resolve());
  const call = (command, args = {}) => {
    const run = async () => {
      if (!handle.current) return undefined;
      try {
        const r = await invoke(command, { page: handle.current, ...args });
        if (r?.view) setView(r.view);
        return r;
      } catch (e) {
        failed(e);
        return undefined;
      }
    };
    const next = queue.current.then(run, run);
    queue.current = next;
    return next;
  };

  const register = (bookPage) => setToolItemVar({
    id: toolId,
    calcBookPageNow: bookPage,
    func_refresh: () => {
      setView((v) => (v ? { ...v, book: '' } : v));
      setTimeout(() => call('tool.refreshBook'), 200);
    },
    func_copy: async () => {
      const r = await call('tool.copy');
      if (!r || r.text === null || r.text === undefined) return;
      const ok = await writeClipboard(r.text);
      showMyToast({ title: ok ? '复制成功' : '复制失败', icon: 'none', duration: 2000 });
    },
  });

  useEffect(() => {
    let live = true;
    register(false);
    // Events and replies travel apart (in browser mode on two connections), so
    // a view pushed before the open reply arrives is kept, not dropped.
    const early = new Map();
    handle.current = 0;
    const off = on('tool:view', (p) => {
      if (!live || !p) return;
      if (!handle.current) early.set(p.page, p.view);
      else if (p.page === handle.current) setView(p.view);
    });
    invoke('tool.open', { toolId }).then((r) => {
      if (!live) {
        invoke('tool.close', { page: r.page }).catch(() => {});
        return;
      }
      handle.current = r.page;
      setView(early.get(r.page) ?? r.view);
      early.clear();
    }, failed);
    const onResize = () => requestAnimationFrame(() => setWidths({}));
    window.addEventListener('resize', onResize);
    return () => {
      live = false;
      off();
      window.removeEventListener('resize', onResize);
      if (handle.current) invoke('tool.close', { page: handle.current }).catch(() => {});
    };
  }, [toolId]);

  // The record follows every switch between the two pages.
  useEffect(() => {
    if (view) register(Boolean(view.bookPage));
  }, [view?.bookPage]);

  // Label columns are measured once shown and again after every resize.
  useLayoutEffect(() => {
    if (!view || !root.current || Object.keys(widths).length) return;
    const n = columnCount(view);
    if (!n) return;
    const next = {};
    for (let k = 0; k < n; k += 1) alignLabelColumns(root.current, next, k);
    setWidths(next);
  }, [view, widths]);

  // Ctrl+Z and Ctrl+Y (or Ctrl+Shift+Z) on the page on top, while no dialog is over it.
  useEffect(() => {
    const onKey = (e) => {
      if (!(e.ctrlKey || e.metaKey) || e.altKey || e.defaultPrevented || layerOpen()) return;
      const k = e.key.toLowerCase();
      const redo = k === 'y' || (k === 'z' && e.shiftKey);
      if (k !== 'z' && !redo) return;
      const v = viewRef.current;
      if (!v || v.bookPage || v.panel || !root.current?.closest('.page-layer.current')) return;
      e.preventDefault();
      // Whatever the focused field still holds is replaced by the form undone.
      document.activeElement?.blur?.();
      call(redo ? 'tool.redo' : 'tool.undo');
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);

  const feed = async (to) => {
    const r = await call('tool.feed', { to });
    if (r?.toolId) services.openPageByToolid(r.toolId);
  };

  const onSet = (key, value) => call('tool.set', { key, value });
  const onAction = (text) => call('tool.action', parseAction(text));

  if (!view) return html`<div class="tool-item" data-tool=${toolId} ref=${root}></div>`;
  const bookPage = Boolean(view.bookPage);
  // Typing before the tables arrive would be overwritten by the defaults.
  const ready = view.ready !== false;
  // Results of inputs changed since are greyed, not blanked: the core says which.
  return html`<div class="tool-item" data-tool=${toolId} data-computed=${view.computed ? 'true' : 'false'}
      data-stale=${view.stale ? 'true' : 'false'}
      data-link-stale=${(view.links || []).some((l) => l.outOfDate) ? 'true' : 'false'}
      data-ready=${ready ? 'true' : 'false'} data-book-page=${bookPage ? 'true' : 'false'} ref=${root}>
    ${view.panel ? html`<${ToolPanel} panel=${view.panel} onSet=${onSet} onAction=${onAction} />` : bookPage ? html`
      <div class="tool-book-page">
        <div class="tool-section-title tool-book-title">计算书<${BookActions} call=${call} showMyToast=${showMyToast} /></div>
        <div class="tool-scroll tool-book-scroll" tabindex="0" role="region" aria-label="计算书"><pre class="tool-book selectable">${view.book}</pre></div>
      </div>` : html`
      <div class="tool-scroll tool-params-scroll" inert=${!ready}>
        <section class="tool-section">
          <div class="tool-section-title">计算参数</div>
          ${view.case ? html`<div class="tool-case" data-case=${view.case.case}>项目：${view.case.projectName}　案例：${view.case.name}</div>` : null}
          <${LinkNotes} links=${view.links} onPull=${(key) => call('tool.pull', { key })} onUnlink=${(key) => call('tool.unlink', { key })} />
          <div class="tool-section-body"><${ToolParams} view=${view} widths=${widths} onSet=${onSet} onAction=${onAction} onSubmit=${() => call('tool.calc')} /><div class="tool-spacer"></div></div>
        </section>
        <section class="tool-section tool-results-section">
          <div class="tool-section-title">计算结果</div>
          <div class="tool-section-body"><${ToolResults} view=${view} widths=${widths} onSet=${onSet} onAction=${onAction} />
            <${FeedButtons} feeds=${view.feeds} onFeed=${feed} /><div class="tool-spacer"></div></div>
        </section>
      </div>`}
    ${view.panel ? null : html`<div class="tool-button-bar" inert=${!ready}>
      <button type="button" class="btn-primary" data-action="book" onClick=${() => call('tool.book')}>计算书</button>
      <span class="tool-extra-bar">
        <button type="button" class="tool-small-button" data-action="undo" title="撤销 (Ctrl+Z)" disabled=${!view.canUndo || bookPage}
          onClick=${() => call('tool.undo')}>撤销</button>
        <button type="button" class="tool-small-button" data-action="redo" title="重做 (Ctrl+Y)" disabled=${!view.canRedo || bookPage}
          onClick=${() => call('tool.redo')}>重做</button>
        <button type="button" class="tool-small-button" data-action="projects" onClick=${() => setProjectsOpen(true)}>项目</button>
      </span>
      <button type="button" class="btn-primary" data-action="calc" onClick=${() => call('tool.calc')}>计 算</button>
    </div>`}
    ${projectsOpen ? html`<${ProjectPanel} page=${handle.current} openCase=${view.case}
      showMyToast=${showMyToast} showAlertDialog=${services.showAlertDialog}
      onClose=${() => setProjectsOpen(false)}
      onCaseOpened=${(id) => { setProjectsOpen(false); services.openCase(id); }} />` : null}
  </div>`;
}
