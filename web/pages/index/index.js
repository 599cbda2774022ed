// The main page: sidebar with the catalog, the work area of open pages, the
// user panel, the window size and the start-up tasks.
import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { html } from 'htm/preact';
import { invoke, on } from '../../lib/bridge.js';
import { getWindowSize, openExternal, setWindowSize } from '../../lib/host.js';
import { afterRedraw, debounceCall, errorText } from '../../lib/page-utils.js';
import { escapeTopLayer } from '../../lib/layers.js';
import { MyToast, useMyToast } from '../../components/my-toast.js';
import { AlertDialog, useAlertDialog } from '../../components/alert-dialog.js';
import { ToolItem } from '../../components/tool-item/tool-item.js';
import { UserPanel } from '../../components/user-panel/user-panel.js';
import { WhatsNewDialog } from '../../components/whats-new-dialog/whats-new-dialog.js';
import { UpdateDialog } from '../../components/update-dialog/update-dialog.js';
import { redirectTo, setPageTitle } from '../../app/router.js';
import { isMenuPage } from './catalog.js';
import { MenuPage } from './menu-pages.js';
import { Sidebar } from './sidebar.js';
import { TitleBar } from './title-bar.js';
import { PageStrip } from './page-strip.js';
import { loadMainStyles } from './styles.js';
import { NARROW_MAX, useWorkArea } from './use-work-area.js';
import { useUser } from './use-user.js';
import { useUpdateCheck } from './use-update-check.js';
import { useStartupTasks } from './use-startup-tasks.js';
import { useSwipe } from './use-swipe.js';

const VERSION = '1.3.4';

async function rememberSize() {
  try {
    const size = await getWindowSize();
    if (!size) return;
    const r = await invoke('main.saveFormSize', size);
    if (r.saved) console.log('resizeHandler保存窗体尺寸=', size);
  } catch (e) {
    console.log('获取窗体尺寸失败：', e);
  }
}

// The window comes back at its last size, else at the default one.
async function restoreSize() {
  try {
    const size = await invoke('main.formSize');
    await setWindowSize(size.w, size.h);
    rememberSize();
  } catch (e) {
    console.log('错误：', e);
    await setWindowSize(710, 738).catch(() => {});
  }
}

export default function MainPage({ query = {} }) {
  loadMainStyles();
  const toast = useMyToast();
  // Notices about the open pages have their own toast under the strip, so that the
  // new page's own messages (its tables loading) do not replace them at once.
  const pageNotice = useMyToast();
  const [showAlertDialog, dialog] = useAlertDialog();
  // Hooks a menu page offers the main page, by page id (the work-order page's saveRedirect).
  const pageHooks = useRef(new Map());

  const showMyToast = (settings) => {
    if (!settings || Object.keys(settings).length === 0) return toast[0].hide();
    return toast[0].show({ position: 'offset', offsetX: 0, offsetY: -50, ...settings });
  };
  const failToast = (e) => showMyToast({ title: errorText(e), duration: 3000 });

  const work = useWorkArea({ pageNotice: pageNotice[0], showMyToast, showAlertDialog, failToast });
  const account = useUser({ workArea: work, pageHooks, showMyToast, showAlertDialog, failToast });
  const updates = useUpdateCheck();
  const startup = useStartupTasks({ toast: toast[0], showMyToast, failToast, autoUpdateCheck: updates.autoUpdateCheck });
  const swipeHandlers = useSwipe(work.swipe);
  const [serviceUrl, setServiceUrl] = useState('');

  const viewWeb = async (n) => {
    try {
      const r = await invoke('main.webPage', { n });
      openExternal(r.url);
    } catch (e) {
      failToast(e);
    }
  };

  const services = useMemo(() => ({
    setToolItemVar: work.setToolItemVar, showMyToast, showAlertDialog, viewWeb,
    openPageByToolid: work.openPageByToolid, openCase: work.openCase,
    handleShowUserinfo: () => account.setPanelOpen(true), handleRepeatToolClick: work.handleRepeatToolClick,
    checkUpdate: updates.checkUpdate, reloadUser: () => account.loadUser(),
    setPageHooks: (id, hooks) => (hooks ? pageHooks.current.set(id, hooks) : pageHooks.current.delete(id)),
  }), []);

  const setLayout = (isNarrow) => {
    work.setNarrow(isNarrow);
    work.autoFirstPage(isNarrow);
  };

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
      if (!escapeTopLayer()) work.back();
    };
    const onMenu = (e) => e.preventDefault();
    // Taken down (reload, close): the options go to the service without comparing.
    const takeDown = () => invoke('options.takeDown', {}, { keepalive: true }).catch(() => {});
    let resizeTimer = null;
    const onResize = () => {
      clearTimeout(resizeTimer);
      resizeTimer = setTimeout(() => {
        setLayout(window.innerWidth <= NARROW_MAX);
        rememberSize();
      }, 50);
    };
    (async () => {
      if (query.redirectToolId) await invoke('main.redirect', { redirectToolId: query.redirectToolId }).catch(() => {});
      await invoke('tool.closeAll').catch(() => {});
      await invoke('workArea.clear').catch(() => {});
      if (!live) return;
      await work.restore().catch((e) => console.error(e));
      try {
        work.setCatalog(await invoke('catalog.list'));
      } catch (e) {
        console.error(e);
      }
      if (!live) return;
      debounceCall(() => {
        const width = window.innerWidth;
        if (!width) console.log('获取系统信息失败');
        setLayout(width ? width <= NARROW_MAX : true);
      }, 100);
      window.addEventListener('resize', onResize);
      setPageTitle(`Aqualith(${VERSION})`);
      const isNarrow = window.innerWidth <= NARROW_MAX;
      work.setNarrow(isNarrow);
      work.setPane(isNarrow ? 0 : 1);
      invoke('main.webPage', { n: 4 }).then((r) => setServiceUrl(r.serviceUrl), () => {});
      try {
        const r = await invoke('main.redirect');
        if (r.toolId > 0) {
          work.setPane(1);
          work.openPageByToolid(r.toolId);
        }
      } catch (e) {
        console.error(e);
      }
      await account.loadUser();
      account.refreshUserInfo(true, true);
      await restoreSize();
      if (live) afterRedraw(startup.startupTasks);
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
      work.forgetPages();
      invoke('workArea.clear').catch(() => {});
    };
  }, []);

  const { area, narrow, pane, generations } = work;
  const { user } = account;
  const current = area.pages[area.index];
  const previousId = area.previousId;
  return html`<div class=${`main-page ${narrow ? 'narrow' : 'wide'}`} data-pane=${pane}
      onPointerDown=${swipeHandlers.onPointerDown} onPointerUp=${swipeHandlers.onPointerUp}
      onMouseLeave=${swipeHandlers.onMouseLeave}>
    <div class="main-slider" style=${narrow ? `transform:translateX(-${pane * 100}vw)` : ''}>
      <div class="main-pane main-sidebar-pane">
        <${Sidebar} user=${user} currentId=${area.currentId} catalog=${work.catalog} onSelect=${work.selectPage}
          onShowUser=${() => account.setPanelOpen(true)} />
      </div>
      ${narrow ? null : html`<div class="main-divider"></div>`}
      <div class=${`main-pane work-area${area.pages.length > 1 ? ' with-strip' : ''}`}>
        ${area.pages.length > 1 ? html`<${PageStrip} pages=${area.pages} currentId=${area.currentId} onSwitch=${work.switchPage} />` : null}
        ${area.pages.map((p) => {
          const isCurrent = current && p.toolId === current.toolId;
          const layer = isCurrent ? 'current' : p.toolId === previousId ? 'previous' : 'below';
          const slide = isCurrent && !narrow ? area.slide : 'none';
          return html`<div class=${`page-layer ${layer} slide-${slide}`} key=${`${p.toolId}:${generations[p.toolId] || 0}`}
              data-page=${p.toolId}>
            <${TitleBar} title=${p.toolTitle} copyVisible=${isCurrent && work.copyVisible}
              onBack=${work.back} onCopy=${work.copy} onRefresh=${work.refresh} />
            <div class="page-body">
              ${isMenuPage(p.toolId)
                ? html`<${MenuPage} id=${p.toolId} services=${services} />`
                : html`<${ToolItem} toolId=${p.toolId} services=${services} />`}
            </div>
          </div>`;
        })}
        <${MyToast} toast=${toast} openPageByToolid=${work.openPageByToolid}
          replacePage=${(url) => redirectTo(url)} />
        <div class="page-notice-anchor"><${MyToast} toast=${pageNotice} /></div>
      </div>
    </div>
    <${UserPanel} open=${account.panelOpen} user=${user} onClose=${() => account.setPanelOpen(false)}
      onRefresh=${() => account.refreshUserInfo(false, true)} onButton=${account.onPanelButton} />
    <${WhatsNewDialog} open=${startup.whatsNew !== null} content=${startup.whatsNew || ''}
      picture=${serviceUrl ? `${serviceUrl}/apis/images/add_qqun.png` : ''}
      onConfirm=${startup.seen} onClose=${startup.close} />
    ${updates.updateData ? html`<${UpdateDialog} updateData=${updates.updateData} serviceUrl=${serviceUrl}
      showAlertDialog=${showAlertDialog} onClose=${updates.dismiss} onEscape=${updates.close} />` : null}
    <${AlertDialog} dialog=${dialog} />
  </div>`;
}
