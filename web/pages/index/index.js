// The main page: sidebar with the catalog, the work area of open pages, the
// user panel, the window size and the start-up tasks.
import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { html } from 'htm/preact';
import { invoke, on } from '../../lib/bridge.js';
import { getWindowSize, openExternal, setWindowSize } from '../../lib/host.js';
import { afterRedraw, debounceCall, errorText, throttleCall } from '../../lib/page-utils.js';
import { escapeTopLayer } from '../../lib/layers.js';
import { MyToast, useMyToast } from '../../components/my-toast.js';
import { AlertDialog, useAlertDialog } from '../../components/alert-dialog.js';
import { ToolItem } from '../../components/tool-item/tool-item.js';
import { UserPanel } from '../../components/user-panel/user-panel.js';
import { WhatsNewDialog } from '../../components/whats-new-dialog/whats-new-dialog.js';
import { UpdateDialog } from '../../components/update-dialog/update-dialog.js';
import { redirectTo, reLaunch, setPageTitle } from '../../app/router.js';
import { LOGIN_PAGE } from '../../app/route-rules.js';
import { isMenuPage, toolOf } from './catalog.js';
import { MenuPage } from './menu-pages.js';
import { Sidebar } from './sidebar.js';
import { TitleBar } from './title-bar.js';
import { PageStrip } from './page-strip.js';
import { loadMainStyles } from './styles.js';

const VERSION = '1.3.4';
const NARROW_MAX = 600;
const EMPTY_AREA = { pages: [], index: -1, currentId: -1, currentTitle: '', previousId: -1, slide: 'none' };

export default function MainPage({ query = {} }) {
  loadMainStyles();
  const toast = useMyToast();
  // Notices about the open pages have their own toast under the strip, so that the
  // new page's own messages (its tables loading) do not replace them at once.
  const pageNotice = useMyToast();
  const [showAlertDialog, dialog] = useAlertDialog();
  const [area, setArea] = useState(EMPTY_AREA);
  const [narrow, setNarrow] = useState(true);
  const [pane, setPane] = useState(0);
  const [copyVisible, setCopyVisible] = useState(false);
  const [user, setUser] = useState(null);
  const [panelOpen, setPanelOpen] = useState(false);
  const [whatsNew, setWhatsNew] = useState(null);
  const [updateData, setUpdateData] = useState(null);
  const [serviceUrl, setServiceUrl] = useState('');
  // One generation per page id: a new generation destroys and re-creates the page.
  const [generations, setGenerations] = useState({});

  const registry = useRef(new Map());
  // Hooks a menu page offers the main page, by page id (the work-order page's saveRedirect).
  const pageHooks = useRef(new Map());
  const now = useRef({});
  now.current = { area, narrow, pane };
  // The catalog the core declares, asked once at mount; the ref serves the
  // first page and redirects before the next render.
  const [catalog, setCatalog] = useState(null);
  const catalogRef = useRef(null);
  const timers = useRef(new Set());
  const later = (ms, fn) => {
    const id = setTimeout(() => { timers.current.delete(id); fn(); }, ms);
    timers.current.add(id);
  };

  const showMyToast = (settings) => {
    if (!settings || Object.keys(settings).length === 0) return toast[0].hide();
    return toast[0].show({ position: 'offset', offsetX: 0, offsetY: -50, ...settings });
  };
  const failToast = (e) => showMyToast({ title: errorText(e), duration: 3000 });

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
        pageNotice[0].show({ title: `已关闭最久未用的页面：${r.evictedTitle}`, duration: 3000, position: 'offset', offsetX: 0, offsetY: 0 });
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

  const openPageByToolid = (id) => afterRedraw(() => {
    const n = Number(id);
    if (n >= 100 && !toolOf(catalogRef.current, n)) return;
    changePage(n);
    setPane(1);
  });

  // Set once the automatic first page is asked for, so that the layout check
  // and a resize arriving together do not both open it.
  const firstAsked = useRef(false);
  const autoFirstPage = (isNarrow) => {
    const first = catalogRef.current?.tools[0];
    if (!first || isNarrow || now.current.area.currentId !== -1 || firstAsked.current) return;
    firstAsked.current = true;
    changePage(first.id);
    setPane(1);
  };

  const layoutCheck = () => debounceCall(() => {
    let isNarrow = true;
    const width = window.innerWidth;
    if (!width) console.log('获取系统信息失败');
    else isNarrow = width <= NARROW_MAX;
    setNarrow(isNarrow);
    now.current.narrow = isNarrow;
    autoFirstPage(isNarrow);
  }, 100);

  const rememberSize = async () => {
    try {
      const size = await getWindowSize();
      if (!size) return;
      const r = await invoke('main.saveFormSize', size);
      if (r.saved) console.log('resizeHandler保存窗体尺寸=', size);
    } catch (e) {
      console.log('获取窗体尺寸失败：', e);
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

  const loadUser = () => invoke('main.user').then(setUser, () => {});

  const goToLogin = async (withReturn) => {
    const { narrow: n, pane: p, area: a } = now.current;
    const returnToolId = withReturn && n && p === 1 && a.currentId !== 2 ? a.currentId : -1;
    try {
      await invoke('main.goToLogin', { returnToolId });
      if (withReturn && n && p === 1 && a.currentId === 2) await pageHooks.current.get(2)?.saveRedirect?.();
    } finally {
      reLaunch(LOGIN_PAGE);
    }
  };

  const refreshUserInfo = async (silent, reloadPages) => {
    const u = await invoke('main.user').catch(() => null);
    if (!u?.loggedIn) {
      if (!silent) {
        showAlertDialog({ content: '登录后才能刷新用户信息，现在登录吗？', confirmFunc: () => goToLogin(true) });
      }
      return;
    }
    throttleCall(async () => {
      try {
        const r = await invoke('main.refreshUser', { silent });
        if (r.code === 0) {
          await loadUser();
          if (!silent) showMyToast({ title: r.msg });
        } else if (r.code === 103) {
          if (!silent) {
            setPanelOpen(false);
            showAlertDialog({
              content: '登录已失效，是否重新登录？',
              confirmFunc: () => invoke('main.clearUser').finally(() => reLaunch(LOGIN_PAGE)),
              closeFunc: () => invoke('main.clearUser').then(loadUser),
            });
          }
        } else if (!silent) {
          showMyToast({ title: r.msg });
        }
        if (reloadPages) recreate(now.current.area.pages.map((p) => p.toolId));
      } catch (e) {
        if (!silent) failToast(e);
      }
    }, 1000, true);
  };

  const viewWeb = async (n) => {
    try {
      const r = await invoke('main.webPage', { n });
      openExternal(r.url);
    } catch (e) {
      failToast(e);
    }
  };

  const onPanelButton = () => {
    setPanelOpen(false);
    if (!user?.loggedIn) {
      goToLogin(true);
      return;
    }
    showAlertDialog({
      content: '准备退出当前登录账号，继续吗？',
      confirmFunc: async () => {
        try {
          const r = await invoke('main.logout');
          showMyToast({ title: r.msg, position: 'center' });
          if (r.code === 0) later(1500, () => goToLogin(false));
        } catch (e) {
          showMyToast({ title: errorText(e), duration: 3000, position: 'center' });
        }
      },
    });
  };

  // With a toast function a manual check (its toasts shown), without one the silent automatic check.
  const checkUpdate = async (showToast) => {
    const manual = typeof showToast === 'function';
    try {
      const r = await invoke('update.check', { manual });
      if (r.toast && manual) showToast(r.toast);
      if (r.show) setUpdateData(r.data);
    } catch (e) {
      if (manual) showToast({ title: errorText(e), duration: 3000 });
    }
  };

  const autoUpdateCheck = async () => {
    try {
      const r = await invoke('update.autoDue');
      if (r.due) later(r.delayMs, () => checkUpdate());
    } catch (e) {
      console.error(e);
    }
  };

  const startupTasks = async () => {
    try {
      const s = await invoke('main.startup');
      if (!s.whatsNew) {
        autoUpdateCheck();
        return;
      }
      showMyToast({ title: '加载中...', icon: 'loading', mask: true });
      const r = await invoke('main.whatsNew');
      toast[0].hide();
      if (r.code === 0) setWhatsNew(String(r.data?.whatsNew ?? ''));
      else showMyToast({ title: r.msg });
    } catch (e) {
      toast[0].hide();
      failToast(e);
    }
  };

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

  const services = useMemo(() => ({
    setToolItemVar, showMyToast, showAlertDialog, viewWeb, openPageByToolid, openCase,
    handleShowUserinfo: () => setPanelOpen(true), handleRepeatToolClick, checkUpdate,
    reloadUser: () => loadUser(),
    setPageHooks: (id, hooks) => (hooks ? pageHooks.current.set(id, hooks) : pageHooks.current.delete(id)),
  }), []);

  // Load, show and mount, in that order.
  useEffect(() => {
    console.log('index启动了');
    let live = true;
    const offToast = on('toast', (s) => showMyToast(s));
    const offNavigate = on('navigate', (n) => {
      if (n?.kind === 'redirectTo' && n.url) redirectTo(n.url);
    });
    // Escape closes the layer on top first; only then does it go back.
    const onKey = (e) => {
      if (e.key !== 'Escape' || e.defaultPrevented) return;
      if (!escapeTopLayer()) back();
    };
    const onMenu = (e) => e.preventDefault();
    // Taken down (reload, close): the options go to the service without comparing.
    const takeDown = () => invoke('options.takeDown', {}, { keepalive: true }).catch(() => {});
    let resizeTimer = null;
    const onResize = () => {
      clearTimeout(resizeTimer);
      resizeTimer = setTimeout(() => {
        const isNarrow = window.innerWidth <= NARROW_MAX;
        setNarrow(isNarrow);
        now.current.narrow = isNarrow;
        autoFirstPage(isNarrow);
        rememberSize();
      }, 50);
    };
    (async () => {
      if (query.redirectToolId) await invoke('main.redirect', { redirectToolId: query.redirectToolId }).catch(() => {});
      await invoke('tool.closeAll').catch(() => {});
      await invoke('workArea.clear').catch(() => {});
      if (!live) return;
      // The pages open when the main page last went come back.
      try {
        const restored = await invoke('workArea.restore');
        if (restored.pages.length > 0) {
          firstAsked.current = true;
          applyArea(restored);
        }
      } catch (e) {
        console.error(e);
      }
      try {
        catalogRef.current = await invoke('catalog.list');
        setCatalog(catalogRef.current);
      } catch (e) {
        console.error(e);
      }
      if (!live) return;
      layoutCheck();
      window.addEventListener('resize', onResize);
      setPageTitle(`Aqualith(${VERSION})`);
      const isNarrow = window.innerWidth <= NARROW_MAX;
      setNarrow(isNarrow);
      now.current.narrow = isNarrow;
      setPane(isNarrow ? 0 : 1);
      invoke('main.webPage', { n: 4 }).then((r) => setServiceUrl(r.serviceUrl), () => {});
      try {
        const r = await invoke('main.redirect');
        if (r.toolId > 0) {
          setPane(1);
          openPageByToolid(r.toolId);
        }
      } catch (e) {
        console.error(e);
      }
      await loadUser();
      refreshUserInfo(true, true);
      try {
        const size = await invoke('main.formSize');
        await setWindowSize(size.w, size.h);
        rememberSize();
      } catch (e) {
        console.log('错误：', e);
        await setWindowSize(710, 738).catch(() => {});
      }
      if (live) afterRedraw(startupTasks);
      window.addEventListener('keydown', onKey);
      document.addEventListener('contextmenu', onMenu);
      window.addEventListener('pagehide', takeDown);
    })();
    return () => {
      live = false;
      offToast();
      offNavigate();
      window.removeEventListener('keydown', onKey);
      document.removeEventListener('contextmenu', onMenu);
      window.removeEventListener('pagehide', takeDown);
      takeDown();
      window.removeEventListener('resize', onResize);
      clearTimeout(resizeTimer);
      for (const id of timers.current) clearTimeout(id);
      registry.current.clear();
      invoke('workArea.clear').catch(() => {});
    };
  }, []);

  // Swipe: a horizontal drag of the pointer anywhere in the page.
  const press = useRef(null);
  // Fields and the book keep their own dragging (text selection).
  const onPointerDown = (e) => {
    const own = e.target.closest?.('input, select, textarea, .selectable');
    press.current = own ? null : { x: e.clientX, y: e.clientY };
  };
  const onPointerUp = (e) => {
    const p = press.current;
    press.current = null;
    if (!p) return;
    const dx = e.clientX - p.x;
    const dy = e.clientY - p.y;
    if (Math.abs(dy) < 50 && Math.abs(dx) > 20) swipe(dx < 0);
  };

  const current = area.pages[area.index];
  const previousId = area.previousId;
  return html`<div class=${`main-page ${narrow ? 'narrow' : 'wide'}`} data-pane=${pane}
      onPointerDown=${onPointerDown} onPointerUp=${onPointerUp}
      onMouseLeave=${() => { press.current = null; }}>
    <div class="main-slider" style=${narrow ? `transform:translateX(-${pane * 100}vw)` : ''}>
      <div class="main-pane main-sidebar-pane">
        <${Sidebar} user=${user} currentId=${area.currentId} catalog=${catalog} onSelect=${(id) => (id === now.current.area.currentId ? handleRepeatToolClick() : changePage(id))}
          onShowUser=${() => setPanelOpen(true)} />
      </div>
      ${narrow ? null : html`<div class="main-divider"></div>`}
      <div class=${`main-pane work-area${area.pages.length > 1 ? ' with-strip' : ''}`}>
        ${area.pages.length > 1 ? html`<${PageStrip} pages=${area.pages} currentId=${area.currentId} onSwitch=${switchPage} />` : null}
        ${area.pages.map((p) => {
          const isCurrent = current && p.toolId === current.toolId;
          const layer = isCurrent ? 'current' : p.toolId === previousId ? 'previous' : 'below';
          const slide = isCurrent && !narrow ? area.slide : 'none';
          return html`<div class=${`page-layer ${layer} slide-${slide}`} key=${`${p.toolId}:${generations[p.toolId] || 0}`}
              data-page=${p.toolId}>
            <${TitleBar} title=${p.toolTitle} copyVisible=${isCurrent && copyVisible}
              onBack=${back} onCopy=${copy} onRefresh=${refresh} />
            <div class="page-body">
              ${isMenuPage(p.toolId)
                ? html`<${MenuPage} id=${p.toolId} services=${services} />`
                : html`<${ToolItem} toolId=${p.toolId} services=${services} />`}
            </div>
          </div>`;
        })}
        <${MyToast} toast=${toast} openPageByToolid=${openPageByToolid}
          replacePage=${(url) => redirectTo(url)} />
        <div class="page-notice-anchor"><${MyToast} toast=${pageNotice} /></div>
      </div>
    </div>
    <${UserPanel} open=${panelOpen} user=${user} onClose=${() => setPanelOpen(false)}
      onRefresh=${() => refreshUserInfo(false, true)} onButton=${onPanelButton} />
    <${WhatsNewDialog} open=${whatsNew !== null} content=${whatsNew || ''}
      picture=${serviceUrl ? `${serviceUrl}/apis/images/add_qqun.png` : ''}
      onConfirm=${() => { setWhatsNew(null); invoke('main.whatsNewSeen').catch(() => {}); }}
      onClose=${() => setWhatsNew(null)} />
    ${updateData ? html`<${UpdateDialog} updateData=${updateData} serviceUrl=${serviceUrl}
      showAlertDialog=${showAlertDialog}
      onClose=${() => { setUpdateData(null); invoke('update.dismissed').catch(() => {}); }}
      onEscape=${() => setUpdateData(null)} />` : null}
    <${AlertDialog} dialog=${dialog} />
  </div>`;
}
