// The one renderer of tool views: rows of cells bound to state keys, tables,
// the description line and the open panel, exactly as the core resolved them.
import { useEffect, useRef, useState } from 'preact/hooks';
import { html } from 'htm/preact';
import { useLayer } from '../../lib/layers.js';
import { CheckboxSingle } from './checkbox-single.js';
import { ToolItemSub } from './tool-item-sub.js';

// "panel-set 0 FNum=" + "3" -> {name: "panel-set", args: ["0", "FNum=3"]}
export function parseAction(text) {
  const words = String(text).split(' ').filter((w) => w !== '');
  return { name: words[0] ?? '', args: words.slice(1) };
}

const shown = (v) => (v === null || v === undefined ? '' : String(v));

// The name a field is announced by: the label before it in its row, else its key without type prefix.
const fieldName = (name, cell) => (name || String(cell.key ?? '').replace(/^[SIB]_/, '')).replace(/[：:]\s*$/, '');

// Each field of a row named by the nearest label cell before it.
function rowNames(cells) {
  let last = '';
  return cells.map((c) => {
    if (c.kind === 'label') last = String(c.label ?? c.text ?? '').trim();
    return last;
  });
}

function columnStyle(cell, widths) {
  if (cell.col === undefined || cell.col < 0) return undefined;
  const w = widths[cell.col];
  return w && w !== 'auto' ? `width:${w};min-width:${w}` : undefined;
}

function columnClass(base, cell) {
  return cell.col !== undefined && cell.col >= 0 ? `${base} adjust-${cell.col}` : base;
}

// A text field that keeps what the user types while it has the focus: the
// core's answers never move the cursor or take characters back.
function TextField({ cell, name, onSet, onAction, onSubmit }) {
  const [text, setText] = useState(shown(cell.value));
  const focused = useRef(false);
  useEffect(() => {
    if (!focused.current) setText(shown(cell.value));
  }, [cell.value]);
  const send = (value) => {
    if (cell.action) onAction(cell.action + value);
    else onSet(cell.key, value);
  };
  return html`<span class="tool-input-wrap">
    <input class="tool-input" type="text" data-key=${cell.key} value=${text} aria-label=${fieldName(name, cell)}
      placeholder=${cell.placeholder || ''} disabled=${Boolean(cell.disabled)}
      data-minwidth=${cell.minWidth || undefined}
      onFocus=${() => { focused.current = true; }}
      onBlur=${() => { focused.current = false; setText(shown(cell.value)); }}
      onInput=${(e) => { setText(e.currentTarget.value); send(e.currentTarget.value); }}
      onKeyDown=${onSubmit ? (e) => { if (e.key === 'Enter' && !e.isComposing) { e.preventDefault(); onSubmit(); } } : undefined} />
    ${cell.hint && text !== '' ? html`<span class="tool-hint" data-hint=${cell.key}>${cell.hint}</span>` : null}
    ${cell.suffixAction ? html`<button type="button" class="tool-input-suffix" title="统计"
      onClick=${() => onAction(cell.suffixAction)}>…</button>` : null}
  </span>`;
}

// Option values travel as JSON text, so numbers stay numbers.
function SelectField({ cell, name, onSet }) {
  const options = cell.options || [];
  const current = JSON.stringify(cell.value ?? null);
  const listed = options.some(([v]) => JSON.stringify(v) === current);
  return html`<select class="tool-select" data-key=${cell.key} value=${listed ? current : ''} aria-label=${fieldName(name, cell)}
      disabled=${Boolean(cell.disabled)}
      onChange=${(e) => {
        const v = e.currentTarget.value;
        onSet(cell.key, v === '' ? '' : JSON.parse(v));
      }}>
    ${cell.clearable || !listed ? html`<option value="">${''}</option>` : null}
    ${options.map(([v, label]) => html`<option value=${JSON.stringify(v)}>${label}</option>`)}
  </select>`;
}

let radioGroups = 0;

// A choice among a few long texts, all shown; values travel as in SelectField.
function RadioField({ cell, onSet }) {
  const name = useRef(null);
  if (name.current === null) name.current = `tool-radio-${++radioGroups}`;
  const current = JSON.stringify(cell.value ?? null);
  return html`<span class="tool-radio" data-key=${cell.key}>
    ${(cell.options || []).map(([v, label]) => html`<label class="tool-radio-item">
      <input type="radio" name=${name.current} value=${JSON.stringify(v)} checked=${JSON.stringify(v) === current}
        onChange=${() => onSet(cell.key, v)} />
      <span>${label}</span>
    </label>`)}
  </span>`;
}

export function Cell({ cell, name, widths, onSet, onAction, onSubmit }) {
  switch (cell.kind) {
    case 'label':
      return html`<span class=${columnClass('tool-label', cell)} style=${columnStyle(cell, widths)}
        data-minwidth=${cell.minWidth || undefined}>${cell.label ?? cell.text}</span>`;
    case 'unit':
      return html`<span class=${columnClass('tool-unit', cell)} style=${columnStyle(cell, widths)}
        data-minwidth=${cell.minWidth || undefined}>${cell.text}</span>`;
    case 'input':
      return html`<${TextField} cell=${cell} name=${name} onSet=${onSet} onAction=${onAction} onSubmit=${onSubmit} />`;
    case 'select':
      return html`<${SelectField} cell=${cell} name=${name} onSet=${onSet} />`;
    case 'radio':
      return html`<${RadioField} cell=${cell} onSet=${onSet} />`;
    case 'check':
      return html`<span class=${columnClass('tool-check', cell)} style=${columnStyle(cell, widths)}
        data-minwidth=${cell.minWidth || undefined}>
        <${CheckboxSingle} dataKey=${cell.key} value=${Boolean(cell.value)} label=${cell.text}
          disabled=${Boolean(cell.disabled)}
          onChange=${(v) => (cell.action ? onAction(cell.action + String(v)) : onSet(cell.key, v))} />
      </span>`;
    case 'result':
      // Read, not typed into: out of the Tab order.
      return html`<input class=${`tool-input tool-result${cell.error ? ' error' : ''}`} type="text" readonly
        tabindex="-1" aria-label=${fieldName(name, cell)} data-key=${cell.key} value=${shown(cell.text)} />`;
    case 'text':
      // An optional mark (√ or ×) goes before the text, coloured by `good`; `error` colours a value out of bounds.
      return cell.mark ? html`<span class="tool-text tool-marked" data-key=${cell.key}><span
          class=${`tool-mark ${cell.good ? 'good' : 'bad'}`}>${cell.mark}</span>${'  '}${shown(cell.text)}</span>`
        : html`<span class=${`tool-text${cell.error ? ' error' : ''}`} data-key=${cell.key}>${shown(cell.text)}</span>`;
    case 'button':
      return cell.style === 'danger'
        ? html`<button type="button" class="btn-danger tool-row-button" onClick=${() => onAction(cell.action)}>${cell.text}</button>`
        : html`<button type="button" class="btn-primary tool-row-button" onClick=${() => onAction(cell.action)}>${cell.text}</button>`;
    case 'link':
      return html`<a class=${cell.style === 'danger' ? 'tool-link danger' : 'tool-link'} href="#" onClick=${(e) => { e.preventDefault(); onAction(cell.action); }}>${cell.text}</a>`;
    default:
      return null;
  }
}

export function Rows({ rows = [], widths, onSet, onAction, onSubmit }) {
  return html`${rows.map((row, i) => {
    const names = rowNames(row.cells);
    return html`<div class="tool-row" key=${i}>
    ${row.cells.map((cell, j) => html`<${Cell} key=${cell.key || j} cell=${cell} name=${names[j]} widths=${widths} onSet=${onSet} onAction=${onAction} onSubmit=${onSubmit} />`)}
  </div>`;
  })}`;
}

// Optional: `widths` (shares per column), `align` (per column), `height`
// (px of a scrolling box), `spacer` (px above), `section` ("results").
function Table({ table, onSet, onAction, onSubmit }) {
  const total = (table.widths || []).reduce((a, b) => a + b, 0);
  const align = (j) => (table.align && table.align[j] ? `text-align:${table.align[j]}` : undefined);
  const body = html`<table class="tool-table">
    ${total ? html`<colgroup>${table.widths.map((w) => html`<col style=${`width:${(100 * w) / total}%`} />`)}</colgroup>` : null}
    <thead><tr>${table.columns.map((c) => html`<th>${c}</th>`)}</tr></thead>
    <tbody>${table.rows.map((row, i) => html`<tr key=${i}>
      ${row.cells.map((cell, j) => html`<td key=${j} style=${align(j)}><${Cell} cell=${cell} name=${table.columns[j]} widths=${{}} onSet=${onSet} onAction=${onAction} onSubmit=${onSubmit} /></td>`)}
    </tr>`)}</tbody>
  </table>`;
  // A table wider than the page scrolls sideways instead of breaking its cells.
  return html`${table.spacer ? html`<div style=${`height:${table.spacer}px`}></div>` : null}
    <div class=${table.height ? 'tool-table-box' : 'tool-table-scroll'} style=${table.height ? `height:${table.height}px` : undefined}>${body}</div>`;
}

const inResults = (t) => t.section === 'results';

// `onSubmit`: Enter in a parameter field calculates.
export function ToolParams({ view, widths, onSet, onAction, onSubmit }) {
  return html`
    <${Rows} rows=${view.params} widths=${widths} onSet=${onSet} onAction=${onAction} onSubmit=${onSubmit} />
    ${(view.tables || []).filter((t) => !inResults(t)).map((t, i) => html`<${Table} key=${i} table=${t} onSet=${onSet} onAction=${onAction} onSubmit=${onSubmit} />`)}
    <${Rows} rows=${view.paramsAfter} widths=${widths} onSet=${onSet} onAction=${onAction} onSubmit=${onSubmit} />`;
}

export function ToolResults({ view, widths, onSet, onAction }) {
  return html`
    <${Rows} rows=${view.results} widths=${widths} onSet=${onSet} onAction=${onAction} />
    ${(view.tables || []).filter(inResults).map((t, i) => html`<${Table} key=${i} table=${t} onSet=${onSet} onAction=${onAction} />`)}
    ${view.description?.text ? html`<div class="tool-description" data-key=${view.description.key}>${view.description.text}</div>` : null}`;
}

// An open panel is a layer over its tool: Escape closes it without taking its counts.
export function ToolPanel({ panel, onSet, onAction }) {
  const box = useRef(null);
  useLayer(box, true, () => onAction('panel-close'));
  const buttons = (panel.buttons || []).map((b) => ({ text: b.text, func: () => onAction(b.action) }));
  const rowName = (row, j) => {
    const first = row.cells.find((c) => c.kind === 'text');
    return [first ? shown(first.text) : '', (panel.columns || [])[j] ?? ''].join(' ').trim();
  };
  return html`<div class="tool-panel-layer" ref=${box}><${ToolItemSub} title=${panel.title} buttonConfig=${buttons}>
    ${panel.columns ? html`<div class="tool-row tool-panel-head">${panel.columns.map((c) => html`<span class="tool-panel-col">${c}</span>`)}</div>` : null}
    ${(panel.rows || []).map((row, i) => html`<div class="tool-row tool-panel-row" key=${i}>
      ${row.cells.map((cell, j) => html`<span class="tool-panel-col" key=${j}><${Cell} cell=${cell} name=${rowName(row, j)} widths=${{}} onSet=${onSet} onAction=${onAction} /></span>`)}
    </div>`)}
    ${(panel.fields || []).map((cell, i) => html`<div class="tool-row" key=${`f${i}`}>
      ${cell.label ? html`<span class="tool-label">${cell.label}</span>` : null}
      <${Cell} cell=${cell} name=${cell.label || cell.text} widths=${{}} onSet=${onSet} onAction=${onAction} />
    </div>`)}
  <//></div>`;
}
