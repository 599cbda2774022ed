// Routes of the page application, addressed by the fragment ("#/pages/login/login?x=1").

export const LOGIN_PAGE = '/pages/login/login';
export const MAIN_PAGE = '/pages/index/index';

// Each page is imported by a literal path so the build can pack it with the rest.
const indexPage = () => import('../pages/index/index.js');

export const ROUTES = Object.freeze({
  '/': { title: 'Aqualith', load: indexPage },
  [MAIN_PAGE]: { title: 'Aqualith', load: indexPage },
  [LOGIN_PAGE]: { title: '登录', load: () => import('../pages/login/login-page.js') },
  '/pages/view/view-web': { title: '查看网页', load: () => import('../pages/view/view-web.js') },
});

// "/pages/login/login?redirectToolId=5" → {path, query}; an unknown path is the entry.
export function parseRoute(address) {
  let text = String(address ?? '');
  if (text.startsWith('#')) text = text.slice(1);
  const q = text.indexOf('?');
  let path = q < 0 ? text : text.slice(0, q);
  const query = {};
  if (q >= 0) {
    for (const part of text.slice(q + 1).split('&')) {
      if (!part) continue;
      const eq = part.indexOf('=');
      const key = decodeComponent(eq < 0 ? part : part.slice(0, eq));
      query[key] = eq < 0 ? '' : decodeComponent(part.slice(eq + 1));
    }
  }
  if (!path.startsWith('/')) path = `/${path}`;
  if (!(path in ROUTES)) path = '/';
  return { path, query };
}

function decodeComponent(s) {
  try {
    return decodeURIComponent(s.replace(/\+/g, ' '));
  } catch {
    return s;
  }
}

export function routeAddress(route) {
  const pairs = Object.entries(route.query || {})
    .map(([k, v]) => `${encodeURIComponent(k)}=${encodeURIComponent(v)}`);
  return pairs.length ? `${route.path}?${pairs.join('&')}` : route.path;
}

// The page stack under the three kinds of navigation the application uses.
export function nextStack(stack, kind, route) {
  switch (kind) {
    case 'reLaunch':
      return [route];
    case 'redirectTo':
      return stack.length ? [...stack.slice(0, -1), route] : [route];
    case 'navigateTo':
      return [...stack, route];
    case 'navigateBack':
      return stack.length > 1 ? stack.slice(0, -1) : stack;
    default:
      throw new Error(`unknown navigation ${kind}`);
  }
}
