// "上传图片": lets the user pick one picture and hands its bytes to C++,
// which checks and keeps it until it is sent.
import { useRef } from 'preact/hooks';
import { html } from 'htm/preact';

const KINDS = 'image/png,image/jpeg,image/gif,image/webp';

function toBase64(buffer) {
  const bytes = new Uint8Array(buffer);
  let text = '';
  for (let i = 0; i < bytes.length; i += 0x8000) {
    text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
  }
  return btoa(text);
}

// onPicked({name, size, data?}) with the chosen file; onFail(text) otherwise.
// A file larger than `maxBytes` is reported without its bytes.
export function PicturePicker({ maxBytes, onPicked, onFail }) {
  const input = useRef(null);
  const pick = () => {
    const el = input.current;
    if (!el) return;
    el.value = '';
    el.click();
  };
  const chosen = async (e) => {
    const file = e.currentTarget.files?.[0];
    if (!file) {
      onFail('已取消选择');
      return;
    }
    if (maxBytes && file.size > maxBytes) {
      onPicked({ name: file.name, size: file.size });
      return;
    }
    try {
      onPicked({ name: file.name, size: file.size, data: toBase64(await file.arrayBuffer()) });
    } catch {
      onFail('无法选择图片');
    }
  };
  return html`<button type="button" class="gd-button gd-upload" onClick=${pick}>上传图片</button>
    <input ref=${input} type="file" accept=${KINDS} class="gd-file" hidden
      onChange=${chosen} onCancel=${() => onFail('已取消选择')} />`;
}
