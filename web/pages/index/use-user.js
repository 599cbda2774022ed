// The signed-in user as the main page shows it: the sidebar's avatar, the user
// panel, refreshing from the service, logging out and going to the login page.
import { useState } from 'preact/hooks';
import { invoke } from '../../lib/bridge.js';
import { errorText, throttleCall } from '../../lib/page-utils.js';
import { useLater } from '../../lib/use-later.js';
import { reLaunch } from '../../app/router.js';
import { LOGIN_PAGE } from '../../app/route-rules.js';

// workArea: the narrow pane and the current page decide where the login returns to;
// pageHooks: the hooks open menu pages offer (the work-order page's saveRedirect).
export function useUser({ workArea, pageHooks, showMyToast, showAlertDialog, failToast }) {
  const [user, setUser] = useState(null);
  const [panelOpen, setPanelOpen] = useState(false);
  const later = useLater();

  const loadUser = () => invoke('main.user').then(setUser, () => {});

  const goToLogin = async (withReturn) => {
    const { narrow: n, pane: p, area: a } = workArea.now.current;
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
        if (reloadPages) workArea.recreateAll();
      } catch (e) {
        if (!silent) failToast(e);
      }
    }, 1000, true);
  };

  // The panel's one button: log in when signed out, else log out after asking.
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

  return { user, panelOpen, setPanelOpen, loadUser, refreshUserInfo, onPanelButton };
}
