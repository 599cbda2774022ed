// `checkbox-single`: one check box with its label.
import { html } from 'htm/preact';

export function CheckboxSingle({ value = false, label = '单独的复选框', disabled = false, dataKey, onChange, children }) {
  const toggle = () => {
    if (disabled) return;
    onChange?.(!value);
  };
  return html`<label class=${`checkbox-single${disabled ? ' disabled' : ''}`} data-key=${dataKey}
      role="checkbox" aria-checked=${value ? 'true' : 'false'} aria-disabled=${disabled ? 'true' : 'false'}
      tabindex=${disabled ? -1 : 0}
      onKeyDown=${(e) => { if (e.key === ' ' || e.key === 'Enter') { e.preventDefault(); toggle(); } }}
      onClick=${(e) => { e.preventDefault(); toggle(); }}>
    <span class=${`checkbox-box${value ? ' checked' : ''}`}>${value ? '✓' : ''}</span>
    <span class="checkbox-label">${children ?? label}</span>
  </label>`;
}
