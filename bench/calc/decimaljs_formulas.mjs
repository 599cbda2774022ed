// The same formulas in decimal.js at 20 digits, half-up: numbers pass through
// doubles as the evaluator reads them. With --cpp FILE (Google Benchmark JSON
// of calc_bench) it prints how many times faster the C++ side is, both in CPU
// time per evaluation.
import fs from 'node:fs';
import Decimal from 'decimal.js';

const D = Decimal.clone({ precision: 20, rounding: 4 });
const n = (x) => new D(Number(x));

const formulas = {
  hazen_williams: () => n('105').times(n('130').pow(n('-1.85'))).times(n('0.0511').pow(n('-4.87')))
    .times(n('0.00125').pow(n('1.85'))),
  manning_velocity: () => n('0.02865').pow(n('2').div(n('3')))
    .times(n('5').div(n('1000')).pow(n('1').div(n('2')))).div(n('0.013')),
  outflow_probability: () => n('100').times(n('1').plus(n('0.01939').times(n('600').minus(n('1')).pow(n('0.49')))))
    .div(n('600').pow(n('0.5'))),
  pipe_velocity: () => n('0.00125').div(new D('3.14159265358979323846').toSignificantDigits(20)
    .times(n('0.0511').div(n('2')).pow(n('2')))),
  division: () => n('2').div(n('3')),
};

// CPU time, as calc_bench's cpu_time beside it: on a busy machine the wall
// clock also counts the waits for a core, which once made the ratios tenfold.
function timeIt(fn) {
  for (let i = 0; i < 200; i++) fn();
  let iters = 200;
  for (;;) {
    const t0 = process.cpuUsage();
    for (let i = 0; i < iters; i++) fn();
    const used = process.cpuUsage(t0);
    const ns = (used.user + used.system) * 1000;
    if (ns > 5e8) return ns / iters;
    iters *= 2;
  }
}

const argv = process.argv.slice(2);
const cppFile = argv.indexOf('--cpp') >= 0 ? argv[argv.indexOf('--cpp') + 1] : null;
const cpp = {};
if (cppFile) {
  for (const b of JSON.parse(fs.readFileSync(cppFile, 'utf8')).benchmarks) {
    const m = /^evaluate\/(\w+)$/.exec(b.name);
    if (m) cpp[m[1]] = b.cpu_time * { ns: 1, us: 1e3, ms: 1e6 }[b.time_unit];
  }
}

console.log('formula'.padEnd(22), 'decimal.js ns'.padStart(14), 'C++ ns'.padStart(10), 'ratio'.padStart(8), ' result');
for (const [name, fn] of Object.entries(formulas)) {
  const js = timeIt(fn);
  const c = cpp[name];
  const ratio = c ? (js / c).toFixed(1) + 'x' : '-';
  console.log(name.padEnd(22), js.toFixed(0).padStart(14), (c ? c.toFixed(0) : '-').padStart(10), ratio.padStart(8), ' ' + fn().toString());
}
