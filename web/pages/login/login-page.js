// The login page: log in, register, reset the password, or skip as a guest.
import { useEffect, useRef, useState } from 'preact/hooks';
import { html } from 'htm/preact';
import { invoke } from '../../lib/bridge.js';
import { openExternal, setWindowSize } from '../../lib/host.js';
import { afterRedraw, errorText, throttleCall } from '../../lib/page-utils.js';
import { escapeTopLayer } from '../../lib/layers.js';
import { MyToast, useMyToast } from '../../components/my-toast.js';
import { redirectTo, setPageTitle } from '../../app/router.js';
import { MAIN_PAGE } from '../../app/route-rules.js';
import { LoginIcon } from '../../components/icons/login-icon.js';
import { PopupAgreement } from './popup-agreement.js';
import {
  COUNTDOWN_SECONDS, MODES, MODE_LOGIN, MODE_REGISTER, MODE_RESET, PLACEHOLDER_CAPTCHA,
  SMS_LABEL_FIRST, countdownLabel, loginToast, modeLinkLabel, modeOfLink,
} from './login-rules.js';

const LOADING = { [MODE_LOGIN]: '登录中...', [MODE_REGISTER]: '注册中...', [MODE_RESET]: '重置中...' };


export default function LoginPage({ query = {} }) {
  const toast = useMyToast();
  const showToast = (s) => toast[0].show(loginToast(s));

  const [mode, setMode] = useState(MODE_LOGIN);
  const [linkLabel, setLinkLabel] = useState('注册');
  const [phone, setPhone] = useState('');
  const [password, setPassword] = useState('');
  const [captcha, setCaptcha] = useState('');
  const [smsCode, setSmsCode] = useState('');
  const [inviteCode, setInviteCode] = useState('');
  const [passwordShown, setPasswordShown] = useState(false);
  const [captchaShown, setCaptchaShown] = useState(false);
  const [agreed, setAgreed] = useState(false);
  const [smsLabel, setSmsLabel] = useState(SMS_LABEL_FIRST);
  const [counting, setCounting] = useState(false);
  const [picture, setPicture] = useState(PLACEHOLDER_CAPTCHA);
  const [popup, setPopup] = useState(false);
  const [serviceUrl, setServiceUrl] = useState('');
  const [ready, setReady] = useState(false);

  // Async replies read the fields as they are when the reply arrives.
  const now = useRef({});
  now.current = {
    mode, phone, password, captcha, smsCode, inviteCode, captchaShown, agreed, counting,
    smsShown: MODES[mode].smsRow,
  };
  const timers = useRef(new Set());
  const later = (ms, fn) => {
    const id = setTimeout(() => { timers.current.delete(id); fn(); }, ms);
    timers.current.add(id);
  };
  const countdown = useRef(null);

  // A new picture makes the typed answer useless, so it goes with the old one.
  const loadCaptcha = async () => {
    setCaptcha('');
    try {
      const r = await invoke('login.captcha');
      setPicture(r.picture);
    } catch (e) {
      showToast({ title: errorText(e) });
      setPicture(PLACEHOLDER_CAPTCHA);
    }
  };

  const loginState = (args = {}) => invoke('login.state', args);

  const enterLoginMode = async () => {
    setMode(MODE_LOGIN);
    setLinkLabel(modeLinkLabel(MODE_LOGIN));
    setPageTitle(MODES[MODE_LOGIN].title);
    try {
      const st = await loginState();
      setCaptchaShown(st.captchaToday);
      if (st.captchaToday) afterRedraw(loadCaptcha);
    } catch (e) {
      console.error(e);
    }
  };

  const enterSmsMode = (m) => {
    setMode(m);
    setLinkLabel((prev) => modeLinkLabel(m, prev));
    setPageTitle(MODES[m].title);
    setCaptchaShown(true);
    afterRedraw(loadCaptcha);
  };

  useEffect(() => {
    setPageTitle(MODES[MODE_LOGIN].title);
    const args = query.redirectToolId ? { redirectToolId: query.redirectToolId } : {};
    loginState(args).then((st) => {
      setPhone(st.phone);
      setServiceUrl(st.serviceUrl);
      setCaptchaShown(st.captchaToday);
      setReady(true);
      if (st.captchaToday) afterRedraw(loadCaptcha);
    }, (e) => console.error(e));
    const block = (e) => e.preventDefault();
    document.addEventListener('contextmenu', block);
    const onKey = (e) => { if (e.key === 'Escape') escapeTopLayer(); };
    window.addEventListener('keydown', onKey);
    setWindowSize(528, 585).catch((e) => console.error('窗口显示失败', e));
    const pending = timers.current;
    return () => {
      document.removeEventListener('contextmenu', block);
      window.removeEventListener('keydown', onKey);
      clearInterval(countdown.current);
      for (const id of pending) clearTimeout(id);
    };
  }, []);

  const fieldsRecord = () => {
    const f = now.current;
    return {
      phone: f.phone, password: f.password, captcha: f.captcha, smsCode: f.smsCode,
      captchaShown: f.captchaShown, smsShown: f.smsShown, agreed: f.agreed,
    };
  };

  const check = async (purpose) => {
    try {
      const r = await invoke('login.check', { purpose, fields: fieldsRecord() });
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
    toast[0].hide();
    if (r.code === 0 && m !== MODE_RESET) {
      showToast({ title: r.msg, mask: true });
      later(1500, () => redirectTo(MAIN_PAGE));
    } else if (m === MODE_LOGIN) {
      if (r.code === 1) {
        if (now.current.captchaShown) loadCaptcha();
        showToast({ title: r.msg });
      } else if (r.code === 101) {
        setCaptchaShown(true);
        afterRedraw(loadCaptcha);
        showToast({ title: r.msg });
      }
    } else if (m === MODE_RESET && r.code === 0) {
      showToast({ title: r.msg, mask: true });
      later(1500, () => {
        setPassword('');
        setCaptcha('');
        setSmsCode('');
        enterLoginMode();
      });
    } else {
      showToast({ title: r.msg });
    }
  };

  const submit = async () => {
    if (!(await check('submit'))) return;
    const f = { ...now.current };
    throttleCall(() => { send(f.mode, f); });
  };

  const startCountdown = () => {
    let remaining = COUNTDOWN_SECONDS;
    setCounting(true);
    setSmsLabel(countdownLabel(remaining));
    clearInterval(countdown.current);
    countdown.current = setInterval(() => {
      remaining -= 1;
      setSmsLabel(countdownLabel(remaining));
      if (remaining <= 0) {
        clearInterval(countdown.current);
        countdown.current = null;
        setCounting(false);
      }
    }, 1000);
  };

  const sendSms = async () => {
    if (now.current.counting) return;
    if (!(await check('sms'))) return;
    const f = { ...now.current };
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
        setSmsCode('');
        startCountdown();
      } else {
        loadCaptcha();
      }
    });
  };

  const skip = async () => {
    try {
      const r = await invoke('login.skip');
      if (r.popup) setPopup(true);
      else redirectTo(MAIN_PAGE);
    } catch (e) {
      showToast({ title: errorText(e), duration: 3000 });
    }
  };

  const agree = async () => {
    try {
      await invoke('login.agree');
      setPopup(false);
      redirectTo(MAIN_PAGE);
    } catch (e) {
      showToast({ title: errorText(e), duration: 3000 });
    }
  };

  const forgetPhone = () => {
    setPhone('');
    invoke('login.forgetPhone').catch((e) => console.error(e));
  };

  const onEnter = (e) => {
    if (e.key === 'Enter') submit();
  };
  const value = (set) => (e) => set(e.currentTarget.value);
  const openPage = (path) => openExternal(`${serviceUrl}${path}`);
  const smsRow = MODES[mode].smsRow;

  return html`<div class="login-page" data-mode=${mode} data-ready=${ready ? '' : undefined}>
    <button type="button" class="login-skip" onClick=${skip}>跳过</button>
    <img class="login-logo" src="static/images/logo.svg" alt="Aqualith" width="98" height="98" />
    <div class="login-form">
      <label class="login-row">
        <${LoginIcon} name="phone" />
        <input class="login-input" name="phone" type="tel" inputmode="numeric" maxlength="12"
          placeholder="请输入手机号码" value=${phone} onInput=${value(setPhone)} onKeyDown=${onEnter} />
        ${phone ? html`<${LoginIcon} name="clear" label="清除" onClick=${forgetPhone} />` : null}
      </label>
      <label class="login-row">
        <${LoginIcon} name="lock" />
        <input class="login-input" name="password" type=${passwordShown ? 'text' : 'password'} maxlength="20"
          placeholder="请输入登录密码" value=${password} onInput=${value(setPassword)} />
        <${LoginIcon} name=${passwordShown ? 'eye' : 'eyeOff'} label="显示密码"
          onClick=${(e) => { e.preventDefault(); setPasswordShown(!passwordShown); }} />
      </label>
      ${captchaShown ? html`<div class="login-row">
        <${LoginIcon} name="captcha" />
        <input class="login-input" name="captcha" type="text" inputmode="numeric" maxlength="12"
          placeholder="请输入图形验证码" value=${captcha} onInput=${value(setCaptcha)} />
        <button type="button" class="login-captcha-button" aria-label="换一张图形验证码" onClick=${loadCaptcha}>
          <img class="login-captcha" src=${picture} width="120" height="40" alt="图形验证码" />
        </button>
      </div>` : null}
      ${smsRow ? html`<div class="login-row">
        <${LoginIcon} name="code" />
        <input class="login-input" name="smsCode" type="text" inputmode="numeric" maxlength="12"
          placeholder="请输入手机验证码" value=${smsCode} onInput=${value(setSmsCode)} onKeyDown=${onEnter} />
        <button type="button" class="login-sms" disabled=${counting} onClick=${sendSms}>${smsLabel}</button>
      </div>` : null}
      ${mode === MODE_REGISTER ? html`<label class="login-row">
        <${LoginIcon} name="invite" />
        <input class="login-input" name="inviteCode" type="text" maxlength="20" aria-label="邀请码"
          placeholder="邀请码（选填）" value=${inviteCode} onInput=${value(setInviteCode)} onKeyDown=${onEnter} />
      </label>` : null}
      <div class="login-links">
        <a href="#" class="login-forgot" onClick=${(e) => { e.preventDefault(); if (mode !== MODE_RESET) enterSmsMode(MODE_RESET); }}>忘记密码</a>
        <a href="#" class="login-mode-link" onClick=${(e) => {
          e.preventDefault();
          if (modeOfLink(linkLabel) === MODE_REGISTER) enterSmsMode(MODE_REGISTER);
          else enterLoginMode();
        }}>${linkLabel}</a>
      </div>
      <button type="button" class="login-main" onClick=${submit}>${MODES[mode].button}</button>
      <div class="login-agreement">
        <label><input type="checkbox" name="agreement" checked=${agreed}
          onChange=${(e) => setAgreed(e.currentTarget.checked)} />我已阅读并同意</label>
        <a href="#" onClick=${(e) => { e.preventDefault(); openPage('/user-agreement.html'); }}>《用户协议》</a>
        <a href="#" onClick=${(e) => { e.preventDefault(); openPage('/privacy-policy.html'); }}>《隐私政策》</a>
      </div>
    </div>
    ${popup ? html`<${PopupAgreement} onAgree=${agree} onClose=${() => setPopup(false)} onOpenPage=${openPage} />` : null}
    <${MyToast} toast=${toast} injectOpenPageByToolid=${false} replacePage=${redirectTo} />
  </div>`;
}
