// The colour scheme on screen: the user's choice from the options (light,
// dark) or, by default, the system's, followed as it changes.
import { invoke } from './bridge.js';

const media = typeof matchMedia === 'function' ? matchMedia('(prefers-color-scheme: dark)') : null;
let choice = 'system';

function paint() {
  const dark = choice === 'dark' || (choice === 'system' && Boolean(media?.matches));
  const root = document.documentElement;
  root.classList.toggle('theme-dark', dark);
  root.classList.toggle('theme-light', !dark);
  root.dataset.theme = choice;
}

media?.addEventListener?.('change', () => paint());

export function applyTheme(next) {
  choice = next === 'light' || next === 'dark' ? next : 'system';
  paint();
}

export const currentTheme = () => choice;

// At start: the system's scheme at once, then the stored choice.
export async function loadTheme() {
  paint();
  try {
    applyTheme((await invoke('appearance.theme')).theme);
  } catch (e) {
    console.error(e);
  }
}

export async function chooseTheme(next) {
  const r = await invoke('appearance.setTheme', { theme: next });
  applyTheme(r.theme);
  return r.theme;
}
