// Menu page 4 "设置关于": the options the user edits and the about section.
// Every value is the core's; the page forwards what the user does and shows
// the answer, and follows changes made elsewhere (a sync reply).
import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import { html } from 'htm/preact';
import { invoke, on } from '../../lib/bridge.js';
import { isDesktopHost, openExternal } from '../../lib/host.js';
import { errorText } from '../../lib/page-utils.js';
import { loadStyleSheets } from '../../lib/style-sheet.js';
import { alignLabelColumns } from '../../components/tool-item/align-label-columns.js';
import { AboutSection } from './about-section.js';
import { GeneralSection } from './general-section.js';

export default function OptionsPage({ services }) {
  loadStyleSheets(['./pages/options/options.css']);
  const [view, setView] = useState(null);
  const [widths, setWidths] = useState({});
  const root = useRef(null);
  const desktop = isDesktopHost();
  const { showMyToast } = services;

  const call = async (command, args) => {
    try {
      setView(await invoke(command, { desktop, ...args }));
    } catch (e) {
      showMyToast({ title: errorText(e), duration: 3000 });
    }
  };

  useEffect(() => {
    let live = true;
    const reload = () => invoke('options.panel', { desktop }).then((v) => live && setView(v), () => {});
    const off = on('options:changed', reload);
    reload();
    return () => {
      live = false;
      off();
    };
  }, []);

  // The three label columns are aligned once the panel is shown.
  useLayoutEffect(() => {
    if (!view || !root.current || Object.keys(widths).length) return;
    const next = {};
    for (let k = 0; k < 3; k += 1) alignLabelColumns(root.current, next, k);
    setWidths(next);
  }, [view, widths]);

  const onSet = (key, value) => call('options.set', { key, value });
  const onStep = (key, delta) => call('options.step', { key, delta });
  // The update check is the main page's, with this page's toast.
  const onCheckUpdate = () => {
    if (services.checkUpdate) services.checkUpdate(showMyToast);
    else console.error('checkUpdate不可用');
  };

  return html`<div class="options-page" data-ready=${view ? 'true' : undefined} ref=${root}>
    ${view ? html`
      <${GeneralSection} section=${view.general} widths=${widths} onSet=${onSet} onStep=${onStep}
        onError=${(e) => showMyToast({ title: errorText(e), duration: 3000 })} />
      <${AboutSection} about=${view.about} viewWeb=${services.viewWeb}
        onCheckUpdate=${onCheckUpdate} onJoinGroup=${() => openExternal(view.about.groupLink)} />` : null}
  </div>`;
}
