// The login page: log in, register, reset the password, or skip as a guest.
import { useEffect, useRef, useState } from 'preact/hooks';
import { html } from 'htm/preact';
import { invoke } from '../../lib/bridge.js';
import { openExternal, setWindowSize } from '../../lib/host.js';
import { errorText } from '../../lib/page-utils.js';
import { escapeTopLayer } from '../../lib/layers.js';
import { useLater } from '../../lib/use-later.js';
import { MyToast, useMyToast } from '../../components/my-toast.js';
import { redirectTo, setPageTitle } from '../../app/router.js';
import { MAIN_PAGE } from '../../app/route-rules.js';
import { LoginIcon } from '../../components/icons/login-icon.js';
import { PopupAgreement } from './popup-agreement.js';
import { MODES, MODE_LOGIN, MODE_REGISTER, MODE_RESET, loginToast, modeOfLink } from './login-rules.js';
import { useCaptcha } from './use-captcha.js';
import { useLoginMode } from './use-login-mode.js';
import { useLoginSubmit } from './use-login-submit.js';
import { useSmsCountdown } from './use-sms-countdown.js';

export default function LoginPage({ query = {} }) {
  const toast = useMyToast();
  const showToast = (s) => toast[0].show(loginToast(s));
  const later = useLater();

  const [phone, setPhone] = useState('');
  const [password, setPassword] = useState('');
  const [captchaText, setCaptchaText] = useState('');
  const [smsCode, setSmsCode] = useState('');
  const [inviteCode, setInviteCode] = useState('');
  const [passwordShown, setPasswordShown] = useState(false);
  const [agreed, setAgreed] = useState(false);
  const [popup, setPopup] = useState(false);
  const [serviceUrl, setServiceUrl] = useState('');
  const [ready, setReady] = useState(false);

  const captcha = useCaptcha({ showToast, clearAnswer: () => setCaptchaText('') });
  const countdown = useSmsCountdown();
  const loginMode = useLoginMode(captcha);
  const { mode, linkLabel } = loginMode;

  // Async replies read the fields as they are when the reply arrives.
  const now = useRef({});
  now.current = {
    mode, phone, password, captcha: captchaText, smsCode, inviteCode, captchaShown: captcha.shown, agreed,
    counting: countdown.counting, smsShown: MODES[mode].smsRow,
  };
  const { submit, sendSms } = useLoginSubmit({
    now: () => now.current,
    showToast,
    hideToast: () => toast[0].hide(),
    later,
    captcha,
    countdown,
    mode: loginMode,
    onReset: () => {
      setPassword('');
      setCaptchaText('');
      setSmsCode('');
    },
    onSmsSent: () => setSmsCode(''),
  });

  useEffect(() => {
    setPageTitle(MODES[MODE_LOGIN].title);
    const args = query.redirectToolId ? { redirectToolId: query.redirectToolId } : {};
    invoke('login.state', args).then((st) => {
      setPhone(st.phone);
      setServiceUrl(st.serviceUrl);
      setReady(true);
      captcha.show(st.captchaToday);
    }, (e) => console.error(e));
    const block = (e) => e.preventDefault();
    document.addEventListener('contextmenu', block);
    const onKey = (e) => { if (e.key === 'Escape') escapeTopLayer(); };
    window.addEventListener('keydown', onKey);
    setWindowSize(528, 585).catch((e) => console.error('窗口显示失败', e));
    return () => {
      document.removeEventListener('contextmenu', block);
      window.removeEventListener('keydown', onKey);
    };
  }, []);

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
      ${captcha.shown ? html`<div class="login-row">
        <${LoginIcon} name="captcha" />
        <input class="login-input" name="captcha" type="text" inputmode="numeric" maxlength="12"
          placeholder="请输入图形验证码" value=${captchaText} onInput=${value(setCaptchaText)} />
        <button type="button" class="login-captcha-button" aria-label="换一张图形验证码" onClick=${captcha.load}>
          <img class="login-captcha" src=${captcha.picture} width="120" height="40" alt="图形验证码" />
        </button>
      </div>` : null}
      ${smsRow ? html`<div class="login-row">
        <${LoginIcon} name="code" />
        <input class="login-input" name="smsCode" type="text" inputmode="numeric" maxlength="12"
          placeholder="请输入手机验证码" value=${smsCode} onInput=${value(setSmsCode)} onKeyDown=${onEnter} />
        <button type="button" class="login-sms" disabled=${countdown.counting} onClick=${sendSms}>${countdown.label}</button>
      </div>` : null}
      ${mode === MODE_REGISTER ? html`<label class="login-row">
        <${LoginIcon} name="invite" />
        <input class="login-input" name="inviteCode" type="text" maxlength="20" aria-label="邀请码"
          placeholder="邀请码（选填）" value=${inviteCode} onInput=${value(setInviteCode)} onKeyDown=${onEnter} />
      </label>` : null}
      <div class="login-links">
        <a href="#" class="login-forgot" onClick=${(e) => { e.preventDefault(); if (mode !== MODE_RESET) loginMode.enterSms(MODE_RESET); }}>忘记密码</a>
        <a href="#" class="login-mode-link" onClick=${(e) => {
          e.preventDefault();
          if (modeOfLink(linkLabel) === MODE_REGISTER) loginMode.enterSms(MODE_REGISTER);
          else loginMode.enterLogin();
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
