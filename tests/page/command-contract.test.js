// Every command the page names must be one the core registers: a misspelt or
// removed name otherwise shows up only as a rejected promise at run time.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';

const root = path.resolve(import.meta.dirname, '../..');

function filesUnder(dir, ext) {
  return readdirSync(path.join(root, dir), { recursive: true, withFileTypes: true })
    .filter((e) => e.isFile() && e.name.endsWith(ext))
    .map((e) => path.join(e.parentPath ?? e.path, e.name));
}

function namesIn(files, pattern) {
  const found = new Map();
  for (const f of files) {
    for (const m of readFileSync(f, 'utf8').matchAll(pattern)) {
      if (!found.has(m[1])) found.set(m[1], path.relative(root, f));
    }
  }
  return found;
}

test('the page calls only registered commands', () => {
  const called = namesIn(filesUnder('web', '.js'), /\b(?:invoke|call)\(\s*'([A-Za-z]+\.[A-Za-z]+)'/g);
  // Registered one by one (`add("x.y", …)`) or as a row of a module's table (`{"x.y", …}`).
  const registered = namesIn(
    [...filesUnder('src', '.cpp')],
    /(?:\.add(?:Async)?\(|\{)\s*"([A-Za-z]+\.[A-Za-z]+)"\s*,/g,
  );
  assert.ok(called.size > 20 && registered.size > 20, 'the scans found the commands');
  const missing = [...called].filter(([name]) => !registered.has(name)).map(([name, file]) => `${name} (${file})`);
  assert.deepEqual(missing, []);
});
