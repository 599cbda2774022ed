// The page's one way into C++: invoke(command, args) -> Promise, and events.
// Inside the desktop host the injected `aqualithHost` carries both; in a
// browser they travel over HTTP and Server-Sent Events to the same commands.

const host = globalThis.aqualithHost;

function bridgeUrl(name) {
  // The document address holds the per-run secret in browser mode, so the
  // bridge is addressed relative to it.
  return new URL(`__bridge/${name}`, document.baseURI).href;
}

// `keepalive` lets a call made while the page is being unloaded still arrive.
export async function invoke(command, args = {}, { keepalive = false } = {}) {
  if (host) return host.invoke(command, args);
  const response = await fetch(bridgeUrl('invoke'), {
    method: 'POST',
    keepalive,
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ command, args }),
  });
  if (!response.ok) throw new Error(`HTTP ${response.status}`);
  const reply = await response.json();
  if (!reply.ok) throw new Error(reply.error);
  return reply.result;
}

const listeners = new Map();
let source = null;

function openEvents() {
  source = new EventSource(bridgeUrl('events'));
  source.onmessage = (message) => {
    let event;
    try { event = JSON.parse(message.data); } catch { return; }
    for (const fn of [...(listeners.get(event.name) || [])]) {
      try { fn(event.payload); } catch (e) { console.error(e); }
    }
  };
}

// Subscribes to an event pushed by C++; returns the function that unsubscribes.
export function on(name, fn) {
  if (host) return host.on(name, fn);
  if (!source) openEvents();
  if (!listeners.has(name)) listeners.set(name, new Set());
  listeners.get(name).add(fn);
  return () => listeners.get(name)?.delete(fn);
}

// Resolves once the browser-mode event stream is open (at once in the host).
export function eventsReady() {
  if (host) return Promise.resolve();
  if (!source) openEvents();
  if (source.readyState === EventSource.OPEN) return Promise.resolve();
  return new Promise((resolve) => source.addEventListener('open', () => resolve(), { once: true }));
}
