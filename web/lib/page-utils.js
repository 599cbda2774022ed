// Throttle and debounce shared by the whole page application: one flag and one
// timer, so a throttled action of one feature also holds back every other one.

let throttleFlag = false;
let debounceTimer = null;

export function throttleCall(fn, wait = 500, leading = true) {
  if (throttleFlag) return;
  throttleFlag = true;
  if (leading) {
    try {
      fn();
    } finally {
      setTimeout(() => { throttleFlag = false; }, wait);
    }
  } else {
    setTimeout(() => {
      throttleFlag = false;
      fn();
    }, wait);
  }
}

export function debounceCall(fn, wait = 500, immediate = false) {
  const wasPending = debounceTimer !== null;
  if (wasPending) clearTimeout(debounceTimer);
  if (immediate) {
    debounceTimer = setTimeout(() => { debounceTimer = null; }, wait);
    if (!wasPending) fn();
  } else {
    debounceTimer = setTimeout(() => {
      debounceTimer = null;
      fn();
    }, wait);
  }
}

export function moveListItem(list, from, to) {
  const copy = list.slice();
  const n = copy.length;
  if (n === 0 || from === to) return copy;
  const f = ((from % n) + n) % n;
  const t = ((to % n) + n) % n;
  const [item] = copy.splice(f, 1);
  copy.splice(t, 0, item);
  return copy;
}

// The text of a rejected call: the core's message, or whatever was thrown.
export const errorText = (e) => String(e?.message ?? e);

// Runs fn once the page has drawn the last change (a frame, then the tasks queued in it).
export const afterRedraw = (fn) => requestAnimationFrame(() => setTimeout(fn, 0));
