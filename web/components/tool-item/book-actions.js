// The actions beside a book on screen: save it as Word or PDF, print it.
// The core makes the document; in the desktop window the host asks where to
// save and prints, in a browser the file is downloaded (printed from the
// browser's own PDF viewer).
import { html } from 'htm/preact';
import { isDesktopHost } from '../../lib/host.js';

function bytesOf(base64) {
  const raw = atob(base64);
  const out = new Uint8Array(raw.length);
  for (let i = 0; i < raw.length; i += 1) out[i] = raw.charCodeAt(i);
  return out;
}

function download(file) {
  const url = URL.createObjectURL(new Blob([bytesOf(file.data)], { type: file.mime }));
  const a = document.createElement('a');
  a.href = url;
  a.download = file.name;
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60000);
}

// `call(command, args)` is the frame's queued call with the page handle.
export function BookActions({ call, showMyToast }) {
  const desktop = isDesktopHost();
  const save = async (format) => {
    if (desktop) {
      const r = await call('book.save', { format });
      if (r?.saved) showMyToast({ title: '保存成功', icon: 'none', duration: 2000 });
      return;
    }
    const r = await call('tool.bookFile', { format });
    if (r?.file) download(r.file);
  };
  const print = async () => {
    if (desktop) {
      await call('book.print');
      return;
    }
    // Opened before the wait, while the click still allows a new window.
    const win = window.open('', '_blank');
    const r = await call('tool.bookFile', { format: 'pdf' });
    if (!r?.file) {
      win?.close();
      return;
    }
    const url = URL.createObjectURL(new Blob([bytesOf(r.file.data)], { type: 'application/pdf' }));
    if (win) win.location.href = url;
    else download(r.file);
  };
  return html`<div class="tool-book-actions">
    <button type="button" class="tool-book-action" data-action="save-docx" onClick=${() => save('docx')}>保存为Word</button>
    <button type="button" class="tool-book-action" data-action="save-pdf" onClick=${() => save('pdf')}>保存为PDF</button>
    <button type="button" class="tool-book-action" data-action="print" onClick=${print}>打印</button>
  </div>`;
}
