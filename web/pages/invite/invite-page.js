// Menu page 3, invitations: the user's code and link, the text to send to
// friends, and the users who registered through the invitation.
import { useEffect, useState } from 'preact/hooks';
import { html } from 'htm/preact';
import { invoke } from '../../lib/bridge.js';
import { errorText } from '../../lib/page-utils.js';
import { loadStyleSheets } from '../../lib/style-sheet.js';
import { reLaunch } from '../../app/router.js';
import { LOGIN_PAGE } from '../../app/route-rules.js';
import { writeClipboard } from '../../components/tool-item/clipboard.js';
import { InviteInfo } from './invite-info.js';
import { InviteUsers } from './invite-users.js';

const NARROW_MAX = 600;

export default function InvitePage({ services }) {
  loadStyleSheets(['./pages/invite/invite.css']);
  const { showMyToast, showAlertDialog } = services;
  const [record, setRecord] = useState(null);
  const [narrow, setNarrow] = useState(window.innerWidth <= NARROW_MAX);

  useEffect(() => {
    let live = true;
    (async () => {
      let waiting = false;
      try {
        const user = await invoke('main.user');
        waiting = user.loggedIn;
        if (waiting) showMyToast({ title: '加载中...', icon: 'loading', mask: true });
        const r = await invoke('invite.load');
        if (waiting) showMyToast({});
        if (!live) return;
        setRecord(r.record);
        if (r.toast) showMyToast(r.toast);
      } catch (e) {
        if (waiting) showMyToast({});
        showMyToast({ title: errorText(e), duration: 3000 });
      }
    })();
    const onResize = () => setNarrow(window.innerWidth <= NARROW_MAX);
    window.addEventListener('resize', onResize);
    return () => {
      live = false;
      window.removeEventListener('resize', onResize);
    };
  }, []);

  const offerLogin = () => showAlertDialog({
    content: '登录后才能获取您的邀请码，现在登录吗？',
    confirmFunc: async () => {
      await invoke('invite.loginOffer').catch((e) => console.error(e));
      reLaunch(LOGIN_PAGE);
    },
  });

  const copy = async () => {
    try {
      const { text } = await invoke('invite.text');
      const ok = await writeClipboard(text);
      showMyToast({ title: ok ? '邀请已复制，请发送给您的朋友' : '复制失败', duration: 2000 });
    } catch {
      showMyToast({ title: '复制失败', duration: 2000 });
    }
  };

  if (!record) return html`<div class="yq-page"></div>`;
  return html`<div class="yq-page" data-logged-in=${record.loggedIn ? 'true' : 'false'}>
    <${InviteInfo} record=${record} onLoginOffer=${offerLogin} onCopy=${copy} />
    <${InviteUsers} record=${record} narrow=${narrow} />
  </div>`;
}
