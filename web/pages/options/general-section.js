// "通用设置": the rows the core describes, in its order, with three aligned
// label columns (number boxes and unit, the conversion labels, their units).
import { useEffect, useState } from 'preact/hooks';
import { html } from 'htm/preact';
import { CheckboxSingle } from '../../components/tool-item/checkbox-single.js';
import { NumberBox } from './number-box.js';
import { chooseTheme, currentTheme } from '../../lib/theme.js';

// Keeps typed text while focused, so answers never move the cursor.
// The name a field is announced by: its label without the colon and the no-break spaces.
const nameOf = (label, unit = '') => `${label}${unit}`.replace(/\u00a0/g, ' ').replace(/[：:=\s]+$/, '').trim();

function TextField({ row, onSet }) {
  const [text, setText] = useState(row.value);
  const [focused, setFocused] = useState(false);
  useEffect(() => {
    if (!focused) setText(row.value);
  }, [row.value, focused]);
  return html`<input class="option-input" type="text" data-key=${row.key} value=${text}
    aria-label=${nameOf(row.label, row.unit ? ` (${row.unit.trim()})` : '')}
    onFocus=${() => setFocused(true)} onBlur=${() => setFocused(false)}
    onInput=${(e) => { setText(e.currentTarget.value); onSet(row.key, e.currentTarget.value); }} />`;
}

function Label({ text, col, widths, unit }) {
  const w = widths[col];
  const style = w && w !== 'auto' ? `width:${w};min-width:${w}` : undefined;
  return html`<span class=${`${unit ? 'option-unit' : 'option-label'} adjust-${col}`} style=${style}>${text}</span>`;
}

function Row({ row, widths, onSet, onStep }) {
  switch (row.kind) {
    case 'number':
      return html`<${Label} text=${row.label} col=${row.col} widths=${widths} />
        <${NumberBox} row=${{ ...row, name: nameOf(row.label) }} onStep=${onStep} onType=${onSet} />`;
    case 'select':
      return html`<${Label} text=${row.label} col=${row.col} widths=${widths} />
        <select class="option-select" data-key=${row.key} value=${row.value} aria-label=${nameOf(row.label)}
            onChange=${(e) => onSet(row.key, e.currentTarget.value)}>
          ${row.options.map(([v, label]) => html`<option value=${v}>${label}</option>`)}
        </select>`;
    case 'text':
      return html`<${Label} text=${row.label} col=${row.col} widths=${widths} />
        <${TextField} row=${row} onSet=${onSet} />
        <${Label} text=${row.unit} col=${row.unitCol} widths=${widths} unit=${true} />`;
    case 'check':
      return html`<${CheckboxSingle} dataKey=${row.key} value=${Boolean(row.value)} label=${row.text}
        onChange=${(v) => onSet(row.key, v)} />`;
    default:
      return null;
  }
}

const THEMES = [['system', '跟随系统'], ['light', '浅色'], ['dark', '深色']];

// Light, dark or the system's scheme: applied at once, kept on this computer.
function ThemeRow({ widths, onError }) {
  const [theme, setTheme] = useState(currentTheme());
  const choose = async (next) => {
    try {
      setTheme(await chooseTheme(next));
    } catch (e) {
      onError(e);
    }
  };
  return html`<div class="tool-row option-row" data-row="theme">
    <${Label} text="颜色主题：" col=${0} widths=${widths} />
    <select class="option-select" data-key="theme" aria-label="颜色主题" value=${theme}
        onChange=${(e) => choose(e.currentTarget.value)}>
      ${THEMES.map(([v, label]) => html`<option value=${v}>${label}</option>`)}
    </select>
  </div>`;
}

export function GeneralSection({ section, widths, onSet, onStep, onError }) {
  const pressure = section.rows.findIndex((row) => row.key === 'pressureMainUnit');
  return html`<section class="options-section" data-section="general">
    <div class="options-section-title">${section.title}</div>
    ${section.rows.map((row, i) => html`<div class="tool-row option-row" key=${row.key} data-row=${row.key}>
      <${Row} row=${row} widths=${widths} onSet=${onSet} onStep=${onStep} />
    </div>${i === pressure ? html`<${ThemeRow} widths=${widths} onError=${onError} />` : null}`)}
    ${pressure < 0 ? html`<${ThemeRow} widths=${widths} onError=${onError} />` : null}
  </section>`;
}
