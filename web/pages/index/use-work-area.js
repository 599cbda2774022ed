// The work area: the open pages the core keeps (workArea.*), which one is on top,
// the narrow layout's two panes, and each page's generation (a new one re-creates it).
import { useRef, useState } from 'preact/hooks';
import { invoke } from '../../lib/bridge.js';
import { afterRedraw } from '../../lib/page-utils.js';
import { isMenuPage, toolOf } from './catalog.js';

export const NARROW_MAX = 600;
const EMPTY_AREA = { pages: [], index: -1, currentId: -1, currentTitle: '', previousId: -1, slide: 'none' };

// Callbacks handed to pages outlive renders, so they read the latest state from `now`.
export function useWorkArea({ pageNotice, showMyToast, showAlertDialog, failToast }) {
  const [area, setArea] = useState(EMPTY_AREA);
  const [narrow, setNarrowState] = useState(true);
  const [pane, setPane] = useState(0);
  const [copyVisible, setCopyVisible] = useState(false);
  const [generations, setGenerations] = useState({});
  // The catalog the core declares, asked once at mount; the ref serves the
  // first page and redirects before the next render.
  const [catalog, setCatalogState] = useState(null);
  const catalogRef = useRef(null);
  const registry = useRef(new Map());
  const now = useRef({});
  now.current = { area, narrow, pane };
  // Set once a page is asked for, so that the layout check and a resize
  // arriving together do not both open the automatic first page.
  const firstAsked = useRef(false);

  const setCatalog = (c) => {
    catalogRef.current = c;
    setCatalogState(c);
  };

  const setNarrow = (isNarrow) => {
    setNarrowState(isNarrow);
    now.current.narrow = isNarrow;
  };

  const updateCopy = (id) => setCopyVisible(Boolean(registry.current.get(id)?.calcBookPageNow));

  const setToolItemVar = (record) => {
    const r = { id: -1, calcBookPageNow: false, func_refresh: null, func_copy: null, ...record };
    registry.current.set(r.id, r);
    if (r.id === now.current.area.currentId) setCopyVisible(Boolean(r.calcBookPageNow));
  };

  const applyArea = (r) => {
    setArea(r);
    updateCopy(r.currentId);
  };

  const handleRepeatToolClick = () => setPane(1);

  const changePage = async (id) => {
    // A page asked for (a redirect after the login) is current once its reply
    // arrives; the automatic first page must not open on top of it meanwhile.
    firstAsked.current = true;
    try {
      const r = await invoke('workArea.select', { id, narrow: now.current.narrow });
      if (r.repeat) return handleRepeatToolClick();
      applyArea(r);
      if (r.evicted !== null && r.evicted !== undefined) {
        pageNotice.show({ title: `已关闭最久未用的页面：${r.evictedTitle}`, duration: 3000, position: 'offset', offsetX: 0, offsetY: 0 });
      }
      afterRedraw(() => setPane(1));
    } catch (e) {
      console.error('请求失败:', e);
    }
    return undefined;
  };

  // A page picked in the strip of open pages comes on top; the order stays.
  const switchPage = async (id) => {
    try {
      const r = await invoke('workArea.switch', { id });
      if (r.repeat) return handleRepeatToolClick();
      applyArea(r);
      setPane(1);
    } catch (e) {
      console.error('请求失败:', e);
    }
    return undefined;
  };

  const selectPage = (id) => (id === now.current.area.currentId ? handleRepeatToolClick() : changePage(id));

  const openPageByToolid = (id) => afterRedraw(() => {
    const n = Number(id);
    if (n >= 100 && !toolOf(catalogRef.current, n)) return;
    changePage(n);
    setPane(1);
  });

  const autoFirstPage = (isNarrow) => {
    const first = catalogRef.current?.tools[0];
    if (!first || isNarrow || now.current.area.currentId !== -1 || firstAsked.current) return;
    firstAsked.current = true;
    changePage(first.id);
    setPane(1);
  };

  // The pages open when the main page last went come back.
  const restore = async () => {
    const restored = await invoke('workArea.restore');
    if (restored.pages.length > 0) {
      firstAsked.current = true;
      applyArea(restored);
    }
  };

  const back = async () => {
    if (now.current.narrow) return setPane(0);
    if (now.current.area.pages.length < 2) return undefined;
    try {
      const r = await invoke('workArea.back');
      applyArea(r);
      setPane(1);
    } catch (e) {
      console.error('请求失败:', e);
    }
    return undefined;
  };

  const swipe = async (leftward) => {
    if (now.current.narrow) {
      if (now.current.area.pages.length === 0) return;
      setPane(leftward ? 1 : 0);
      return;
    }
    try {
      applyArea(await invoke('workArea.swipe', { leftward }));
    } catch (e) {
      console.error('请求失败:', e);
    }
  };

  const recreate = (ids) => {
    setGenerations((g) => {
      const next = { ...g };
      for (const id of ids) next[id] = (next[id] || 0) + 1;
      return next;
    });
  };

  const recreateAll = () => recreate(now.current.area.pages.map((p) => p.toolId));

  const refresh = () => {
    const id = now.current.area.currentId;
    if (id < 0) return;
    if (isMenuPage(id)) {
      recreate([id]);
      return;
    }
    const record = registry.current.get(id);
    if (!record) {
      showMyToast({ title: '无法找到当前工具' });
      return;
    }
    if (!record.calcBookPageNow) {
      showAlertDialog({
        content: '刷新会初始化当前计算，继续吗？',
        confirmFunc: async () => {
          await invoke('tool.forget', { toolId: id }).catch(failToast);
          recreate([id]);
        },
      });
      return;
    }
    record.func_refresh?.();
  };

  const copy = () => {
    const record = registry.current.get(now.current.area.currentId);
    if (!record) {
      showMyToast({ title: '当前工具不支持复制' });
      return;
    }
    record.func_copy?.();
  };

  // A case opens in its tool's page: made anew when the tool is already open.
  const openCase = (id) => {
    if (now.current.area.pages.some((p) => p.toolId === id)) recreate([id]);
    openPageByToolid(id);
  };

  const forgetPages = () => registry.current.clear();

  return {
    area, narrow, pane, copyVisible, generations, catalog, now,
    setPane, setNarrow, setCatalog, setToolItemVar, restore, selectPage, switchPage, openPageByToolid,
    autoFirstPage, back, swipe, recreateAll, refresh, copy, openCase, handleRepeatToolClick, forgetPages,
  };
}
