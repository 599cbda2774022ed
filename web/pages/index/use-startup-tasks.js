// What runs once the main page has drawn: the "what's new" notes of a new
// version, else the automatic update check.
import { useState } from 'preact/hooks';
import { invoke } from '../../lib/bridge.js';

export function useStartupTasks({ toast, showMyToast, failToast, autoUpdateCheck }) {
  const [whatsNew, setWhatsNew] = useState(null);

  const startupTasks = async () => {
    try {
      const s = await invoke('main.startup');
      if (!s.whatsNew) {
        autoUpdateCheck();
        return;
      }
      showMyToast({ title: '加载中...', icon: 'loading', mask: true });
      const r = await invoke('main.whatsNew');
      toast.hide();
      if (r.code === 0) setWhatsNew(String(r.data?.whatsNew ?? ''));
      else showMyToast({ title: r.msg });
    } catch (e) {
      toast.hide();
      failToast(e);
    }
  };

  const seen = () => {
    setWhatsNew(null);
    invoke('main.whatsNewSeen').catch(() => {});
  };

  return { whatsNew, startupTasks, seen, close: () => setWhatsNew(null) };
}
