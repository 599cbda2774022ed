// Start of the page application: system information, mount, then the login check.
import { h, render } from 'preact';
import { invoke, on } from '../lib/bridge.js';
import { showSystemToast } from '../components/system-toast.js';
import { loadTheme } from '../lib/theme.js';
import { AppRoot } from './app-root.js';
import { pageStack, reLaunch } from './router.js';
import { LOGIN_PAGE } from './route-rules.js';

export function systemInfo() {
  return {
    screenWidth: window.screen.width,
    screenHeight: window.screen.height,
    platform: navigator.userAgentData?.platform || navigator.platform || '',
    userAgent: navigator.userAgent,
    colorScheme: matchMedia('(prefers-color-scheme: dark)').matches ? 'dark' : 'light',
  };
}

// A reload on the login page keeps that page rather than building it twice.
function toLogin() {
  const stack = pageStack();
  if (stack.length === 1 && stack[0].path === LOGIN_PAGE) return;
  reLaunch(LOGIN_PAGE);
}

export async function startApp(root = document.getElementById('app')) {
  console.log('SYSTEM_INFO = ', systemInfo());
  loadTheme();
  // The core's plain toasts (the local cache's failures) arrive as events.
  on('systemToast', (p) => showSystemToast(p?.title, p?.icon === 'error' ? 'error' : 'none'));
  render(h(AppRoot, null), root);
  // The address's route; without one, the entry (the main page).
  reLaunch(location.hash.slice(1) || '/');
  try {
    // Asks for the session id without waiting, then checks the user store.
    const state = await invoke('app.launch');
    if (!state.loggedIn) toLogin();
  } catch (e) {
    console.error('检查登录状态失败:', e);
    toLogin();
  }
}
