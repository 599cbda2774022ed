// Start of the page application: system information, mount, then the login check.
import { h, render } from 'preact';
import { invoke } from '../lib/bridge.js';
import { AppRoot } from './app-root.js';
import { reLaunch } from './router.js';

export function systemInfo() {
  return {
    screenWidth: window.screen.width,
    screenHeight: window.screen.height,
    platform: navigator.userAgentData?.platform || navigator.platform || '',
    userAgent: navigator.userAgent,
    colorScheme: matchMedia('(prefers-color-scheme: dark)').matches ? 'dark' : 'light',
  };
}

export async function startApp(root = document.getElementById('app')) {
  console.log('SYSTEM_INFO = ', systemInfo());
  render(h(AppRoot, null), root);
  // The entry route is the main page, whatever the address held.
  reLaunch(location.hash.slice(1) || '/');
  try {
    // Asks for the session id without waiting, then checks the user store.
    const state = await invoke('app.launch');
    if (!state.loggedIn) reLaunch('/pages/login/login');
  } catch (e) {
    console.error('检查登录状态失败:', e);
    reLaunch('/pages/login/login');
  }
}
