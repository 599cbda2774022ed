// Modal layers (dialogs, the user panel, popups, a tool's panel): Escape
// closes the one on top before anything else, the keyboard focus moves into
// a layer when it opens, stays inside while it is open, and goes back to
// where it was when it closes.
import { useEffect, useRef } from 'preact/hooks';

const stack = [];

const FOCUSABLE = 'button:not([disabled]), [href], input:not([disabled]):not([type=hidden]), select:not([disabled]), '
  + 'textarea:not([disabled]), [tabindex]:not([tabindex="-1"])';

function focusables(root) {
  return [...root.querySelectorAll(FOCUSABLE)].filter((el) => el.offsetParent !== null || el === document.activeElement);
}

// Runs the Escape of the layer on top; false when no layer is open.
export function escapeTopLayer() {
  const top = stack[stack.length - 1];
  if (!top) return false;
  top.escape.current?.();
  return true;
}

export const layerOpen = () => stack.length > 0;

// While `open`, the element of `ref` is a modal layer; `onEscape` is what
// Escape does to it. `initial` (a selector) names the control that takes the
// focus first; by default the first one that can.
export function useLayer(ref, open, onEscape, { initial } = {}) {
  const escape = useRef(onEscape);
  escape.current = onEscape;
  useEffect(() => {
    if (!open) return undefined;
    const entry = { escape };
    stack.push(entry);
    const before = document.activeElement;
    const root = ref.current;
    if (root) {
      const first = (initial && root.querySelector(initial)) || focusables(root)[0];
      if (first) first.focus({ preventScroll: true });
      else {
        if (!root.hasAttribute('tabindex')) root.setAttribute('tabindex', '-1');
        root.focus({ preventScroll: true });
      }
    }
    const trap = (e) => {
      if (e.key !== 'Tab' || stack[stack.length - 1] !== entry || !ref.current) return;
      const all = focusables(ref.current);
      if (all.length === 0) {
        e.preventDefault();
        return;
      }
      const i = all.indexOf(document.activeElement);
      if (e.shiftKey && (i <= 0)) {
        e.preventDefault();
        all[all.length - 1].focus({ preventScroll: true });
      } else if (!e.shiftKey && (i === -1 || i === all.length - 1)) {
        e.preventDefault();
        all[0].focus({ preventScroll: true });
      }
    };
    document.addEventListener('keydown', trap, true);
    return () => {
      document.removeEventListener('keydown', trap, true);
      const at = stack.indexOf(entry);
      if (at >= 0) stack.splice(at, 1);
      if (before && before.isConnected && typeof before.focus === 'function') before.focus({ preventScroll: true });
    };
  }, [open]);
}
