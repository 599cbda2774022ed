// The update dialog's counters, driven by the host's download events.

export const SIGNATURE_FAILED = 'The signature verification failed';

export const initialProgress = () => ({
  total: 0, received: 0, percent: 0, downloading: false, downloaded: false, installing: false,
});

// One event {event, data} of the host's download-and-install.
export function progressStep(state, message) {
  const data = message?.data || {};
  switch (message?.event) {
    case 'Started': {
      const total = Number.isFinite(data.contentLength) ? data.contentLength : undefined;
      return { ...state, total, percent: total === undefined ? undefined : 0, downloading: true };
    }
    case 'Progress': {
      const received = state.received + (Number(data.chunkLength) || 0);
      const percent = state.total ? Math.round((100 * received) / state.total) : state.total === 0 ? 0 : undefined;
      return { ...state, received, percent };
    }
    case 'Finished':
      return { ...state, percent: '100%', downloaded: true, installing: true, downloading: false };
    default:
      return state;
  }
}

// The line under the progress bar.
export function bytesLine(state) {
  const total = state.total === undefined ? '未知' : state.total;
  return `升级包下载中，请稍后(${state.received}/${total}B)`;
}

// What the progress bar prints: a number with "%", the text "100%", or nothing.
export function percentText(state) {
  if (typeof state.percent === 'string') return state.percent;
  return Number.isFinite(state.percent) ? `${state.percent}%` : '';
}

export function percentWidth(state) {
  if (typeof state.percent === 'string') return 100;
  return Number.isFinite(state.percent) ? Math.max(0, Math.min(100, state.percent)) : 0;
}

// The alert text for a failed download, install or restart.
export function failureText(error) {
  const text = String(error?.message ?? error ?? '');
  return text === SIGNATURE_FAILED ? '升级包签名验证失败！' : text;
}
