// The picture captcha row: shown when the service asks for it, and its picture.
import { useState } from 'preact/hooks';
import { invoke } from '../../lib/bridge.js';
import { afterRedraw, errorText } from '../../lib/page-utils.js';
import { PLACEHOLDER_CAPTCHA } from './login-rules.js';

// `clearAnswer` empties the typed answer: a new picture makes it useless.
export function useCaptcha({ showToast, clearAnswer }) {
  const [shown, setShown] = useState(false);
  const [picture, setPicture] = useState(PLACEHOLDER_CAPTCHA);

  const load = async () => {
    clearAnswer();
    try {
      const r = await invoke('login.captcha');
      setPicture(r.picture);
    } catch (e) {
      showToast({ title: errorText(e) });
      setPicture(PLACEHOLDER_CAPTCHA);
    }
  };

  // A picture is asked for once the row is drawn.
  const show = (on) => {
    setShown(on);
    if (on) afterRedraw(load);
  };

  return { shown, picture, load, show };
}
