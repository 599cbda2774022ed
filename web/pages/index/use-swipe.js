// A horizontal drag of the pointer anywhere in the page swipes between pages.
import { useRef } from 'preact/hooks';

export function useSwipe(swipe) {
  const press = useRef(null);
  // Fields and the book keep their own dragging (text selection).
  const onPointerDown = (e) => {
    const own = e.target.closest?.('input, select, textarea, .selectable');
    press.current = own ? null : { x: e.clientX, y: e.clientY };
  };
  const onPointerUp = (e) => {
    const p = press.current;
    press.current = null;
    if (!p) return;
    const dx = e.clientX - p.x;
    const dy = e.clientY - p.y;
    if (Math.abs(dy) < 50 && Math.abs(dx) > 20) swipe(dx < 0);
  };
  const onMouseLeave = () => { press.current = null; };
  return { onPointerDown, onPointerUp, onMouseLeave };
}
