// Rules of the toast and the alert dialog that need no DOM.

export const TOAST_DEFAULTS = Object.freeze({
  title: '',
  duration: 1500,
  position: 'offset',
  offsetX: 0,
  offsetY: 0,
  icon: 'none',
  mask: false,
});

export function toastSettings(given) {
  const s = { ...TOAST_DEFAULTS };
  for (const [k, v] of Object.entries(given || {})) {
    if (v !== undefined && k in TOAST_DEFAULTS) s[k] = v;
  }
  return s;
}

// An anchor whose first attribute is href="…"; the label holds no '<'.
const LINK_RE = /<a\s+href="([^"]*)"[^>]*>([^<]*)<\/a>/i;

// {text1, href, label, text2} when the title holds a link, else null.
export function parseToastTitle(title) {
  const text = String(title ?? '');
  const m = LINK_RE.exec(text);
  if (!m) return null;
  return {
    text1: text.slice(0, m.index),
    href: m[1],
    label: m[2],
    text2: text.slice(m.index + m[0].length),
  };
}

// What a click on a toast link does.
//   {kind:'page', toolId}   open through the main page
//   {kind:'replace', url}   replace the current page (toast without the main page)
//   {kind:'none'}           an in-app target naming no page
//   {kind:'browser', url}   the system browser (http, https, mailto, tel)
export function toastLinkAction(href, injectOpenPageByToolid = true) {
  if (href.startsWith('/')) {
    const m = /toolid=(\d+)/.exec(href);
    if (!m) return { kind: 'none' };
    if (injectOpenPageByToolid) return { kind: 'page', toolId: Number(m[1]) };
    return { kind: 'replace', url: href };
  }
  // Titles come from the service: only schemes the system browser may open.
  if (/^(https?:\/\/|mailto:|tel:)/i.test(href)) return { kind: 'browser', url: href };
  return { kind: 'none' };
}

// Inline placement of the toast box.
export function toastPlacement(s) {
  const x = Number(s.offsetX) || 0;
  const y = Number(s.offsetY) || 0;
  switch (s.position) {
    case 'center':
      return { position: 'fixed', left: '50%', top: '50%', transform: 'translate(-50%, -50%)' };
    case 'absolute':
      return { position: 'fixed', left: `${x}px`, top: `${y}px`, transform: 'none' };
    default:
      return {
        position: 'absolute',
        left: '50%',
        top: '50%',
        transform: `translate(calc(-50% - ${x}px), calc(-50% + ${y}px))`,
      };
  }
}

// One toast instance: show replaces the message and its timer; loading holds.
export function createToastState(onChange) {
  let timer = null;
  let state = { visible: false, mask: false, settings: toastSettings({}) };
  const set = (next) => {
    state = next;
    onChange(state);
  };
  const cancel = () => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
  };
  const hide = () => {
    cancel();
    set({ ...state, visible: false, mask: false });
  };
  const show = (given) => {
    cancel();
    const settings = toastSettings(given);
    set({ visible: true, mask: !!settings.mask, settings });
    if (settings.icon !== 'loading') {
      timer = setTimeout(() => {
        timer = null;
        set({ ...state, visible: false, mask: false });
      }, settings.duration);
    }
  };
  return { show, hide, get: () => state, dispose: cancel };
}

export const ALERT_DEFAULTS = Object.freeze({
  type: 'warn',
  title: '提示',
  content: '',
  confirmText: '确定',
  cancelText: '取消',
  showClose: true,
  confirmFunc: null,
  closeFunc: null,
});

export const ALERT_COLORS = Object.freeze({
  warn: '#f0ad4e',
  error: '#dd524d',
  success: '#4cd964',
  info: '#909399',
});

export function alertSettings(given) {
  const s = { ...ALERT_DEFAULTS };
  for (const [k, v] of Object.entries(given || {})) {
    if (v !== undefined && k in ALERT_DEFAULTS) s[k] = v;
  }
  return s;
}
