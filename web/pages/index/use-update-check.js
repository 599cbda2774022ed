// The update check: the silent automatic one after start-up, and the manual one
// of the options page, whose toasts it shows.
import { useState } from 'preact/hooks';
import { invoke } from '../../lib/bridge.js';
import { errorText } from '../../lib/page-utils.js';
import { useLater } from '../../lib/use-later.js';

export function useUpdateCheck() {
  const [updateData, setUpdateData] = useState(null);
  const later = useLater();

  // With a toast function a manual check (its toasts shown), without one the silent automatic check.
  const checkUpdate = async (showToast) => {
    const manual = typeof showToast === 'function';
    try {
      const r = await invoke('update.check', { manual });
      if (r.toast && manual) showToast(r.toast);
      if (r.show) setUpdateData(r.data);
    } catch (e) {
      if (manual) showToast({ title: errorText(e), duration: 3000 });
    }
  };

  const autoUpdateCheck = async () => {
    try {
      const r = await invoke('update.autoDue');
      if (r.due) later(r.delayMs, () => checkUpdate());
    } catch (e) {
      console.error(e);
    }
  };

  const dismiss = () => {
    setUpdateData(null);
    invoke('update.dismissed').catch(() => {});
  };

  return { updateData, checkUpdate, autoUpdateCheck, dismiss, close: () => setUpdateData(null) };
}
