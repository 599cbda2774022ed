// The page stack; the top page is the one shown and its address is the fragment.
import { nextStack, parseRoute, routeAddress, ROUTES } from './route-rules.js';

let stack = [];
let nextKey = 1;
const listeners = new Set();

export function pageStack() {
  return stack;
}

export function onStackChange(fn) {
  listeners.add(fn);
  return () => listeners.delete(fn);
}

function apply(kind, address) {
  const route = address === undefined ? undefined : { ...parseRoute(address), key: nextKey++ };
  stack = nextStack(stack, kind, route);
  const top = stack[stack.length - 1];
  if (top) {
    const fragment = `#${routeAddress(top)}`;
    if (location.hash !== fragment) history.replaceState(null, '', fragment);
    document.title = ROUTES[top.path].title;
  }
  for (const fn of listeners) fn(stack);
}

// Replace every page by one page.
export const reLaunch = (address) => apply('reLaunch', address);
// Replace the current page.
export const redirectTo = (address) => apply('redirectTo', address);
export const navigateTo = (address) => apply('navigateTo', address);
export const navigateBack = () => apply('navigateBack');

export function setPageTitle(title) {
  document.title = title;
}
