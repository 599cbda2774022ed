// The desktop's side of the bridge, put into the page before the page's own
// code: the global `aqualithHost`. Replies arrive as JSON text so that every
// value crosses the boundary the same way.
(() => {
  'use strict';
  if (window.aqualithHost) return;
  const channel = window.webkit.messageHandlers.aqualith;
  const listeners = new Map();

  const invoke = (command, args) =>
    channel.postMessage(JSON.stringify({ command: String(command), args: args === undefined ? {} : args }))
      .then((text) => JSON.parse(text), (e) => {
        throw new Error(typeof e === 'string' ? e : (e && e.message) || String(e));
      });

  const on = (name, fn) => {
    if (!listeners.has(name)) listeners.set(name, new Set());
    listeners.get(name).add(fn);
    return () => listeners.get(name).delete(fn);
  };

  const emit = (name, payload) => {
    for (const fn of [...(listeners.get(name) || [])]) {
      try { fn(payload); } catch (e) { console.error(e); }
    }
  };

  const physicalSize = ({ width, height }) => ({
    width, height,
    toLogical: (scale) => ({ width: width / scale, height: height / scale }),
  });
  const physicalPosition = ({ x, y }) => ({
    x, y,
    toLogical: (scale) => ({ x: x / scale, y: y / scale }),
  });

  const query = (name) => () => invoke('window.' + name);
  const mainWindow = Object.freeze({
    label: 'main',
    setSize: (size) => invoke('window.setSize', { width: size.width, height: size.height }),
    center: () => invoke('window.center'),
    show: () => invoke('window.show'),
    hide: () => invoke('window.hide'),
    startDragging: () => invoke('window.startDragging'),
    scaleFactor: query('scaleFactor'),
    innerSize: () => invoke('window.innerSize').then(physicalSize),
    outerSize: () => invoke('window.outerSize').then(physicalSize),
    innerPosition: () => invoke('window.innerPosition').then(physicalPosition),
    outerPosition: () => invoke('window.outerPosition').then(physicalPosition),
    cursorPosition: () => invoke('window.cursorPosition').then(physicalPosition),
    currentMonitor: query('currentMonitor'),
    availableMonitors: query('availableMonitors'),
    theme: query('theme'),
    title: query('title'),
    isVisible: query('isVisible'),
    isMaximized: query('isMaximized'),
    isMinimized: query('isMinimized'),
    isFullscreen: query('isFullscreen'),
    isFocused: query('isFocused'),
    isDecorated: query('isDecorated'),
    isResizable: query('isResizable'),
    isMaximizable: query('isMaximizable'),
    isClosable: query('isClosable'),
    // Present on the handle but refused by the host, as the permission set says.
    close: () => invoke('window.close'),
    maximize: () => invoke('window.maximize'),
    setTitle: (title) => invoke('window.setTitle', { title }),
  });

  const updater = Object.freeze({
    check: (options) => invoke('updater.check', options || {}),
    download: () => invoke('updater.download'),
    install: () => invoke('updater.install'),
    downloadAndInstall: async (onEvent) => {
      const off = typeof onEvent === 'function' ? on('updater:progress', onEvent) : () => {};
      try { return await invoke('updater.downloadAndInstall'); } finally { off(); }
    },
  });

  Object.defineProperty(window, 'aqualithHost', {
    value: Object.freeze({
      invoke, on,
      window: Object.freeze({ getCurrentWindow: () => mainWindow }),
      opener: Object.freeze({
        openUrl: (url) => invoke('opener.openUrl', { url: String(url) }),
        revealItemInDir: (path) => invoke('opener.revealItemInDir', { path: String(path) }),
      }),
      updater,
      process: Object.freeze({
        relaunch: () => invoke('process.relaunch'),
        exit: (code) => invoke('process.exit', { code: code | 0 }),
      }),
      __emit: emit,
    }),
    enumerable: false, configurable: false, writable: false,
  });

  // Only the element that itself carries the marker starts a move, not its children.
  document.addEventListener('mousedown', (e) => {
    const t = e.target;
    if (e.button !== 0 || !t || !t.getAttribute) return;
    const mark = t.getAttribute('data-aq-drag-region');
    if (mark === null || mark === 'false') return;
    e.preventDefault();
    invoke('window.startDragging').catch(() => {});
  }, true);
})();
