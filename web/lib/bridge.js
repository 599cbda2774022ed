// The page's one way into C++: invoke(command, args) -> Promise, and events.
// Inside the desktop host the injected `aqualithHost` carries both; in a
// browser they travel over HTTP and Server-Sent Events to the same commands.

const host = globalThis.aqualithHost;

// In a browser every tab or window is a page of its own in C++ (its own work
// area and tool pages); it names itself in each call.
const pageId = host ? '' : newPageId();

function newPageId() {
  const bytes = new Uint8Array(16);
  crypto.getRandomValues(bytes);
  return Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
}

function bridgeUrl(name) {
  // The document address holds the per-run secret in browser mode, so the
  // bridge is addressed relative to it.
  return new URL(`__bridge/${name}`, document.baseURI).href;
}

// `keepalive` lets a call made while the page is being unloaded still arrive.
export async function invoke(command, args = {}, { keepalive = false } = {}) {
  if (host) return host.invoke(command, args);
  let response;
  try {
    response = await fetch(bridgeUrl('invoke'), {
      method: 'POST',
      keepalive,
      headers: { 'content-type': 'application/json', 'x-aqualith-page': pageId },
      body: JSON.stringify({ command, args }),
    });
  } catch (e) {
    console.error('调用失败', command, e);
    throw new Error('无法连接到程序，请确认程序仍在运行', { cause: e });
  }
  if (!response.ok) {
    console.error('调用失败', command, response.status);
    throw new Error(response.status === 413 ? '内容过大，程序无法接收' : `与程序的连接出错（${response.status}）`);
  }
  const reply = await response.json().catch(() => null);
  if (!reply) throw new Error('程序的回复无法读取');
  if (!reply.ok) throw new Error(reply.error);
  return reply.result;
}

const listeners = new Map();
let stream = null;

function deliver(text) {
  let event;
  try { event = JSON.parse(text); } catch { return; }
  // Events of another page are not ours.
  if (event.page !== undefined && event.page !== pageId) return;
  for (const fn of [...(listeners.get(event.name) || [])]) {
    try { fn(event.payload); } catch (e) { console.error(e); }
  }
}

// One event stream serves every tab through a shared worker: a stream per tab
// would take one of the browser's six connections to the program each.
function openEvents() {
  stream = { open: false, waiting: [] };
  const opened = () => {
    stream.open = true;
    for (const resolve of stream.waiting.splice(0)) resolve();
  };
  if (typeof SharedWorker === 'function') {
    try {
      const worker = new SharedWorker(new URL('./events-worker.js', import.meta.url), { name: 'aqualith-events' });
      worker.port.onmessage = (m) => {
        if (m.data?.kind === 'open') opened();
        else if (m.data?.kind === 'event') deliver(m.data.data);
      };
      worker.port.start();
      return;
    } catch (e) {
      console.error('共享事件通道不可用', e);
    }
  }
  const source = new EventSource(bridgeUrl('events'));
  source.onmessage = (message) => deliver(message.data);
  source.onopen = opened;
}

// Subscribes to an event pushed by C++; returns the function that unsubscribes.
export function on(name, fn) {
  if (host) return host.on(name, fn);
  if (!stream) openEvents();
  if (!listeners.has(name)) listeners.set(name, new Set());
  listeners.get(name).add(fn);
  return () => listeners.get(name)?.delete(fn);
}

// Resolves once the browser-mode event stream is open (at once in the host).
export function eventsReady() {
  if (host) return Promise.resolve();
  if (!stream) openEvents();
  if (stream.open) return Promise.resolve();
  return new Promise((resolve) => stream.waiting.push(resolve));
}
