// The form's two requests, log in / register / reset and the SMS code, each checked by the core
// first and sent at most once per throttle; `now()` gives the fields as they are when a reply arrives.
import { invoke } from '../../lib/bridge.js';
import { errorText, throttleCall } from '../../lib/page-utils.js';
import { redirectTo } from '../../app/router.js';
import { MAIN_PAGE } from '../../app/route-rules.js';
import { MODE_LOGIN, MODE_REGISTER, MODE_RESET } from './login-rules.js';

const LOADING = { [MODE_LOGIN]: '登录中...', [MODE_REGISTER]: '注册中...', [MODE_RESET]: '重置中...' };

export function useLoginSubmit({ now, showToast, hideToast, later, captcha, countdown, mode, onReset, onSmsSent }) {
  const check = async (purpose) => {
    const f = now();
    const fields = {
      phone: f.phone, password: f.password, captcha: f.captcha, smsCode: f.smsCode,
      captchaShown: f.captchaShown, smsShown: f.smsShown, agreed: f.agreed,
    };
    try {
      const r = await invoke('login.check', { purpose, fields });
      if (!r.ok) showToast({ title: r.message, duration: r.duration });
      return r.ok;
    } catch (e) {
      showToast({ title: errorText(e), duration: 3000 });
      return false;
    }
  };

  const send = async (m, f) => {
    showToast({ title: LOADING[m], icon: 'loading', mask: true });
    let r;
    try {
      r = await invoke('login.submit', {
        mode: m, phone: f.phone, password: f.password,
        captcha: f.captchaShown ? f.captcha : '', smsCode: f.smsCode,
        inviteCode: m === MODE_REGISTER ? f.inviteCode : '',
      });
    } catch (e) {
      showToast({ title: errorText(e), duration: 3000 });
      return;
    }
    hideToast();
    if (r.code === 0 && m !== MODE_RESET) {
      showToast({ title: r.msg, mask: true });
      later(1500, () => redirectTo(MAIN_PAGE));
    } else if (m === MODE_LOGIN) {
      if (r.code === 1) {
        if (now().captchaShown) captcha.load();
        showToast({ title: r.msg });
      } else if (r.code === 101) {
        captcha.show(true);
        showToast({ title: r.msg });
      }
    } else if (m === MODE_RESET && r.code === 0) {
      showToast({ title: r.msg, mask: true });
      later(1500, () => {
        onReset();
        mode.enterLogin();
      });
    } else {
      showToast({ title: r.msg });
    }
  };

  const submit = async () => {
    if (!(await check('submit'))) return;
    const f = { ...now() };
    throttleCall(() => { send(f.mode, f); });
  };

  const sendSms = async () => {
    if (now().counting) return;
    if (!(await check('sms'))) return;
    const f = { ...now() };
    throttleCall(async () => {
      showToast({ title: '发送中...', icon: 'loading', mask: true });
      let r;
      try {
        r = await invoke('login.sendSms', { phone: f.phone, captcha: f.captcha });
      } catch (e) {
        showToast({ title: errorText(e), duration: 3000 });
        return;
      }
      showToast({ title: r.msg });
      if (r.code === 0) {
        onSmsSent();
        countdown.start();
      } else {
        captcha.load();
      }
    });
  };

  return { submit, sendSms };
}
