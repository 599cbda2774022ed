// Menu page 2, work orders: one open support ticket at a time. The order, the
// tab and the chosen pictures are C++'s; this page keeps the typed texts.
import { useEffect, useRef, useState } from 'preact/hooks';
import { html } from 'htm/preact';
import { invoke } from '../../lib/bridge.js';
import { afterRedraw, errorText } from '../../lib/page-utils.js';
import { loadStyleSheets } from '../../lib/style-sheet.js';
import { reLaunch } from '../../app/router.js';
import { LOGIN_PAGE } from '../../app/route-rules.js';
import { GongDanTabs } from './gongdan-tabs.js';
import { GongDanNotice } from './gongdan-notice.js';
import { GongDanNew } from './gongdan-new.js';
import { GongDanDetail } from './gongdan-detail.js';

const PAGE_ID = 2;

export default function GongDanPage({ services }) {
  loadStyleSheets(['./pages/gongdan/gongdan.css']);
  const { showMyToast, showAlertDialog } = services;
  const [state, setState] = useState(null);
  const [form, setForm] = useState({ title: '', type: '功能需求', content: '' });
  const [reply, setReply] = useState('');
  const [loaded, setLoaded] = useState(false);
  const endRef = useRef(null);
  const handle = useRef(0);
  const now = useRef({});
  now.current = { form, reply };
  const timers = useRef(new Set());
  const later = (ms, fn) => {
    const id = setTimeout(() => { timers.current.delete(id); fn(); }, ms);
    timers.current.add(id);
  };

  const scrollToEnd = () => {
    const list = endRef.current?.parentElement;
    if (list) list.scrollTop = list.scrollHeight;
  };

  const apply = (r) => {
    if (!r) return;
    if (r.state) setState(r.state);
    if (r.form) setForm((f) => ({ ...f, ...r.form }));
    if (r.replyCleared) setReply('');
    if (r.alert) showAlertDialog({ content: r.alert, showClose: false });
    // The red dot of this page went out once the answers were shown.
    if (r.userChanged) services.reloadUser?.();
    if (r.toast) showMyToast(r.toast);
    if (r.scrollToEnd) afterRedraw(scrollToEnd);
  };

  // Every command names this page; those that reach the service show the waiting toast.
  const call = async (name, args = {}, waiting = false) => {
    if (waiting) showMyToast({ title: '加载中...', icon: 'loading', mask: true });
    try {
      const r = await invoke(name, { page: handle.current, ...args });
      if (waiting) showMyToast({});
      apply(r);
      return r;
    } catch (e) {
      if (waiting) showMyToast({});
      showMyToast({ title: errorText(e), duration: 3000 });
      return null;
    }
  };

  const saveRedirect = () => invoke('gongdan.saveRedirect', { ...now.current.form });

  useEffect(() => {
    let live = true;
    services.setPageHooks?.(PAGE_ID, { saveRedirect });
    invoke('gongdan.open').then((r) => {
      if (!live) {
        invoke('gongdan.close', { page: r.page }).catch(() => {});
        return;
      }
      handle.current = r.page;
      setState(r.state);
      call('gongdan.load', {}, true).finally(() => live && setLoaded(true));
    }, (e) => showMyToast({ title: errorText(e), duration: 3000 }));
    const pending = timers.current;
    return () => {
      live = false;
      services.setPageHooks?.(PAGE_ID, null);
      for (const id of pending) clearTimeout(id);
      if (handle.current) invoke('gongdan.close', { page: handle.current }).catch(() => {});
    };
  }, []);

  const setField = (key, value) => setForm((f) => ({ ...f, [key]: value }));

  const submit = async () => {
    const r = await call('gongdan.submit', { ...now.current.form }, true);
    if (r?.loginNeeded) {
      showAlertDialog({
        content: '提交工单需要登录用户！现在登录吗？',
        confirmFunc: async () => {
          await saveRedirect().catch((e) => console.error(e));
          reLaunch(LOGIN_PAGE);
        },
      });
    }
  };

  const closeOrder = () => showAlertDialog({
    content: '确定要关闭当前工单吗？',
    confirmFunc: async () => {
      const r = await call('gongdan.closeOrder', {}, true);
      if (r?.closed) later(1500, () => call('gongdan.closed'));
    },
  });

  const removePicture = () => showAlertDialog({
    content: '现在要移除附件，继续吗？',
    confirmFunc: () => call('gongdan.detach'),
  });

  const picker = {
    maxBytes: state?.maxPictureBytes,
    onPicked: (picked) => call('gongdan.attach', picked),
    onFail: (title) => showMyToast({ title }),
  };

  if (!state) return html`<div class="gd-page"></div>`;
  const maxText = state.maxText;
  let panel;
  if (state.notice) {
    panel = html`<${GongDanNotice} text=${state.notice} />`;
  } else if (state.tab === 'detail' && state.order) {
    panel = html`<${GongDanDetail} order=${state.order} user=${state.user} reply=${reply} maxText=${maxText}
      attachment=${state.attachment.detail} picker=${picker} endRef=${endRef}
      onReplyInput=${setReply} onReply=${() => call('gongdan.reply', { content: now.current.reply }, true)}
      onClose=${closeOrder} onRemovePicture=${removePicture} />`;
  } else {
    panel = html`<${GongDanNew} form=${form} types=${state.types} maxText=${maxText}
      attachment=${state.attachment.new} picker=${picker}
      onField=${setField} onSubmit=${submit} onRemovePicture=${removePicture} />`;
  }
  // A guest may write an order, but sends it, and sees answers, only once logged in.
  const logIn = async () => {
    await saveRedirect().catch((e) => console.error(e));
    reLaunch(LOGIN_PAGE);
  };
  return html`<div class="gd-page" data-tab=${state.tab} data-loaded=${loaded ? '' : undefined}
      data-guest=${state.guest ? '' : undefined}>
    ${state.guest ? html`<div class="gd-guest" role="note">
      <span>登录后即可提交工单、查看客服的回复</span>
      <button type="button" class="gd-button primary gd-login" onClick=${logIn}>立即登录</button>
    </div>` : null}
    <${GongDanTabs} tab=${state.tab} onSelect=${(tab) => call('gongdan.tab', { tab })} />
    ${panel}
  </div>`;
}
