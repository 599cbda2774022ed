// Writes random cases with decimal.js results, one per line:
//   op <TAB> precision <TAB> rounding <TAB> arg... <TAB> expected
// Usage: node gen_cases.mjs [--count N] [--seed S]
import Decimal from 'decimal.js';

const argv = process.argv.slice(2);
const opt = (name, dflt) => {
  const i = argv.indexOf(name);
  return i >= 0 ? Number(argv[i + 1]) : dflt;
};
const count = opt('--count', 100000);
let seed = opt('--seed', 1) >>> 0;

// Small deterministic generator (mulberry32) so a seed reproduces a run.
function rnd() {
  seed = (seed + 0x6d2b79f5) >>> 0;
  let t = seed;
  t = Math.imul(t ^ (t >>> 15), t | 1);
  t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
  return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
}
const int = (lo, hi) => lo + Math.floor(rnd() * (hi - lo + 1));
const pick = (list) => list[int(0, list.length - 1)];

function digits(n) {
  let s = String(int(1, 9));
  for (let i = 1; i < n; i++) s += String(int(0, 9));
  return s;
}

// A decimal text with up to maxDigits digits and a decimal exponent in [emin, emax].
function decimalText(maxDigits, emin, emax, signed = true) {
  const d = digits(int(1, maxDigits));
  const e = int(emin, emax);
  const mant = d.length > 1 ? d[0] + '.' + d.slice(1) : d;
  const sign = signed && rnd() < 0.5 ? '-' : '';
  return `${sign}${mant}e${e}`;
}

// Ties and exact values are where rounding modes differ; make them common.
function tieText(precision) {
  const n = Math.max(1, precision);
  const d = digits(n) + '5';
  const sign = rnd() < 0.5 ? '-' : '';
  return `${sign}${d[0]}.${d.slice(1)}e${int(-5, 5)}`;
}

// A number as formula text writes it: at most 17 significant digits.
function literalText() {
  const v = Number(decimalText(17, -12, 12, false));
  return String(v);
}

const out = [];
const emit = (op, p, r, args, result) => out.push([op, p, r, ...args, result].join('\t'));

const ops = [
  ['add', 10], ['sub', 8], ['mul', 10], ['div', 10], ['round', 6], ['powi', 8], ['pow', 8],
  ['sqrt', 6], ['ln', 5], ['lg', 4], ['log', 4], ['exp', 5], ['sin', 4], ['cos', 4], ['tan', 3],
  ['asin', 3], ['acos', 3], ['atan', 3], ['eval', 12], ['fixed', 4], ['sd', 4],
];
const total = ops.reduce((s, [, w]) => s + w, 0);
function chooseOp() {
  let x = rnd() * total;
  for (const [op, w] of ops) {
    if ((x -= w) < 0) return op;
  }
  return 'add';
}

for (let i = 0; i < count; i++) {
  const op = chooseOp();
  const p = int(1, 40);
  const r = int(0, 8);
  const D = Decimal.clone({ precision: p, rounding: r, toExpNeg: -7, toExpPos: 21 });
  let args, res;
  switch (op) {
    case 'add': case 'sub': case 'mul': case 'div': {
      const a = decimalText(40, -30, 30);
      const b = rnd() < 0.2 ? decimalText(40, -60, 60) : decimalText(40, -30, 30);
      args = [a, b];
      const m = { add: 'plus', sub: 'minus', mul: 'times', div: 'div' }[op];
      res = new D(a)[m](b);
      break;
    }
    case 'round': {
      const a = rnd() < 0.5 ? tieText(p) : decimalText(45, -20, 20);
      args = [a];
      res = new D(a).toSignificantDigits(p, r);
      break;
    }
    case 'powi': {
      const a = decimalText(12, -5, 5);
      const k = String(int(-25, 25));
      args = [a, k];
      res = new D(a).pow(k);
      break;
    }
    case 'pow': {
      const a = decimalText(20, -8, 8, false);
      const y = (rnd() < 0.5 ? '-' : '') + `${int(0, 9)}.${digits(int(1, 6))}`;
      args = [a, y];
      res = new D(a).pow(y);
      break;
    }
    case 'sqrt': case 'ln': case 'lg': {
      const a = decimalText(40, -40, 40, false);
      args = [a];
      res = op === 'sqrt' ? new D(a).sqrt() : op === 'ln' ? new D(a).ln() : new D(a).log(10);
      break;
    }
    case 'log': {
      const a = decimalText(25, -20, 20, false);
      let b = decimalText(10, -3, 3, false);
      if (new D(b).eq(1)) b = '2';
      args = [a, b];
      res = new D(a).log(b);
      break;
    }
    case 'exp': {
      const a = decimalText(30, -20, 2);
      args = [a];
      res = new D(a).exp();
      break;
    }
    case 'sin': case 'cos': case 'tan': case 'atan': {
      const a = decimalText(30, -15, 2);
      args = [a];
      res = new D(a)[op]();
      break;
    }
    case 'asin': case 'acos': {
      const a = (rnd() < 0.5 ? '-' : '') + '0.' + digits(int(1, 30));
      args = [a];
      res = new D(a)[op]();
      break;
    }
    case 'eval': {
      // The evaluator reads numbers through doubles, so the oracle does too.
      const bop = pick(['+', '-', '*', '/', '**']);
      const a = literalText();
      let b = literalText();
      if (bop === '**') b = String(rnd() < 0.5 ? int(-12, 12) : Number((rnd() * 6 - 3).toFixed(int(1, 4))));
      if (b === '0' && bop === '/') b = '3';
      const neg = rnd() < 0.3;
      const formula = `${neg ? '-' : ''}${a}${bop}${b.startsWith('-') ? `(${b})` : b}`;
      const x = new D(neg ? -Number(a) : Number(a));
      const y = new D(Number(b));
      res = bop === '+' ? x.plus(y) : bop === '-' ? x.minus(y) : bop === '*' ? x.times(y) : bop === '/' ? x.div(y) : x.pow(y);
      args = [formula];
      break;
    }
    case 'fixed': {
      const a = rnd() < 0.5 ? tieText(int(1, 12)) : decimalText(25, -12, 12);
      const dp = int(0, 12);
      args = [a, String(dp)];
      res = new Decimal(a).toFixed(dp, Decimal.ROUND_HALF_UP);
      break;
    }
    case 'sd': {
      const a = rnd() < 0.5 ? tieText(int(1, 12)) : decimalText(25, -12, 12);
      const sd = int(1, 12);
      args = [a, String(sd)];
      res = new Decimal(a).toSignificantDigits(sd, Decimal.ROUND_HALF_UP);
      break;
    }
  }
  emit(op, p, r, args, res.toString());
  if (out.length >= 2000) {
    process.stdout.write(out.join('\n') + '\n');
    out.length = 0;
  }
}
process.stdout.write(out.join('\n') + (out.length ? '\n' : ''));
