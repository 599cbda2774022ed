// Modes of the login page and the texts that depend on them.

export const MODE_LOGIN = 1;
export const MODE_REGISTER = 2;
export const MODE_RESET = 3;

export const MODES = Object.freeze({
  [MODE_LOGIN]: { title: '登录', button: '立即登录', smsRow: false },
  [MODE_REGISTER]: { title: '注册', button: '注册&登录', smsRow: true },
  [MODE_RESET]: { title: '重置密码', button: '重置密码', smsRow: true },
});

export const SMS_LABEL_FIRST = '获取验证码';
export const SMS_LABEL_AGAIN = '发送验证码';
export const COUNTDOWN_SECONDS = 60;
// Relative to the document, which may sit under a per-run prefix in browser mode.
export const PLACEHOLDER_CAPTCHA = 'static/images/login/no_aptcha.png';

// The mode the mode link leads to: its label names it.
export function modeOfLink(label) {
  return label === '注册' ? MODE_REGISTER : MODE_LOGIN;
}

// The mode link's label in a mode; reset mode keeps the label it had.
export function modeLinkLabel(mode, previous) {
  if (mode === MODE_LOGIN) return '注册';
  if (mode === MODE_REGISTER) return '登录';
  return previous;
}

export function countdownLabel(remaining) {
  return remaining > 0 ? `${remaining} 秒` : SMS_LABEL_AGAIN;
}

// Toasts of this page sit 100 px above the centre unless placed otherwise.
export function loginToast(settings) {
  const s = { ...settings };
  if (s.position === undefined) s.position = 'offset';
  if (s.offsetY === undefined) s.offsetY = -100;
  return s;
}
