// A number box: minus, the value field, plus. The core decides every value;
// a typed text goes to it when the field loses the focus.
import { useEffect, useState } from 'preact/hooks';
import { html } from 'htm/preact';

export function NumberBox({ row, onStep, onType }) {
  const [text, setText] = useState(String(row.value));
  const [focused, setFocused] = useState(false);
  useEffect(() => {
    if (!focused) setText(String(row.value));
  }, [row.value, focused]);
  const atMin = row.value <= row.min;
  const atMax = row.value >= row.max;
  return html`<span class="number-box" data-key=${row.key}>
    <button type="button" class=${`number-box-step${atMin ? ' disabled' : ''}`} data-step="-1"
      aria-label="减少" onClick=${() => !atMin && onStep(row.key, -1)}>−</button>
    <input class="number-box-field" type="text" inputmode="numeric" value=${text} aria-label=${row.name}
      onFocus=${() => setFocused(true)}
      onInput=${(e) => setText(e.currentTarget.value)}
      onBlur=${async (e) => {
        const typed = e.currentTarget.value;
        await onType(row.key, typed);
        setFocused(false);
      }} />
    <button type="button" class=${`number-box-step${atMax ? ' disabled' : ''}`} data-step="1"
      aria-label="增加" onClick=${() => !atMax && onStep(row.key, 1)}>+</button>
  </span>`;
}
