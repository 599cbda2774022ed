// Shared by every tab of the page in one browser: holds the one event stream
// and hands each event to every tab, which keeps those meant for it.
const ports = new Set();
let open = false;

const source = new EventSource(new URL('../__bridge/events', self.location.href));
source.onopen = () => {
  open = true;
  for (const port of ports) port.postMessage({ kind: 'open' });
};
source.onerror = () => { open = false; };
source.onmessage = (message) => {
  for (const port of ports) port.postMessage({ kind: 'event', data: message.data });
};

self.onconnect = (e) => {
  const port = e.ports[0];
  ports.add(port);
  port.start();
  if (open) port.postMessage({ kind: 'open' });
};
