// Timeouts that end with the component: a delayed step must not act on a page that has gone.
import { useEffect, useRef } from 'preact/hooks';

export function useLater() {
  const timers = useRef(new Set());
  useEffect(() => () => {
    for (const id of timers.current) clearTimeout(id);
    timers.current.clear();
  }, []);
  return (ms, fn) => {
    const id = setTimeout(() => { timers.current.delete(id); fn(); }, ms);
    timers.current.add(id);
  };
}
