// Log in, register or reset: the mode, the mode link's label and the window title. The SMS
// modes always ask for the captcha; log-in mode only when the service does today.
import { useState } from 'preact/hooks';
import { invoke } from '../../lib/bridge.js';
import { setPageTitle } from '../../app/router.js';
import { MODES, MODE_LOGIN, modeLinkLabel } from './login-rules.js';

export function useLoginMode(captcha) {
  const [mode, setMode] = useState(MODE_LOGIN);
  const [linkLabel, setLinkLabel] = useState(modeLinkLabel(MODE_LOGIN));

  const enter = (m) => {
    setMode(m);
    setLinkLabel((prev) => modeLinkLabel(m, prev));
    setPageTitle(MODES[m].title);
  };

  const enterLogin = async () => {
    enter(MODE_LOGIN);
    try {
      const st = await invoke('login.state', {});
      captcha.show(st.captchaToday);
    } catch (e) {
      console.error(e);
    }
  };

  const enterSms = (m) => {
    enter(m);
    captcha.show(true);
  };

  return { mode, linkLabel, enterLogin, enterSms };
}
