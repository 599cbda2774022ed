// Wrappers of the desktop host's window operations; outside the host they
// do nothing and callers fall back (links in a new tab, no window sizing).
import { invoke } from './bridge.js';

export function isDesktopHost() {
  return Boolean(globalThis.aqualithHost);
}

// An address outside the program: the desktop's browser from the host, a new tab in browser mode.
export function openExternal(url) {
  if (!url) return;
  if (isDesktopHost()) invoke('opener.openUrl', { url }).catch((e) => console.error('打开网页失败', e));
  else window.open(url, '_blank', 'noopener');
}

export async function setWindowSize(w, h) {
  if (!isDesktopHost()) return;
  const win = globalThis.aqualithHost.window.getCurrentWindow();
  await win.setSize({ width: w, height: h });
  await win.center();
  await win.show();
}

export async function getWindowSize() {
  if (!isDesktopHost()) return undefined;
  const win = globalThis.aqualithHost.window.getCurrentWindow();
  const scale = await win.scaleFactor();
  const size = (await win.innerSize()).toLogical(scale);
  return { w: size.width, h: size.height };
}
