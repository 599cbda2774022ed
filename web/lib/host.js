// Wrappers of the desktop host's window operations; outside the host they
// do nothing and callers fall back (links in a new tab, no window sizing).

export function isDesktopHost() {
  return Boolean(globalThis.aqualithHost);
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
