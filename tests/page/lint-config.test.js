// The page lint must keep catching what breaks the page in the browser but not in a bundler;
// a resolver that found everything, or a rule left out, would pass every file silently.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { ESLint } from 'eslint';

const root = path.resolve(import.meta.dirname, '../..');
const eslint = new ESLint({ cwd: root });
// Linted as if it were a page module beside the bridge.
const filePath = path.join(root, 'web/lib/lint-case.js');

async function rulesHit(code) {
  const [result] = await eslint.lintText(code, { filePath });
  return [...new Set(result.messages.map((m) => m.ruleId ?? m.message))].sort();
}

const CASES = [
  ['a sound module', "import { invoke } from './bridge.js';\nimport { html } from 'htm/preact';\nexport const f = () => [invoke, html];\n", []],
  ['a relative path without its extension', "import { invoke } from './bridge';\nexport const f = () => invoke;\n", ['import-x/no-unresolved']],
  ['a file that is not there', "import { invoke } from './bridges.js';\nexport const f = () => invoke;\n", ['import-x/no-unresolved']],
  ['a path in the wrong case', "import { invoke } from './Bridge.js';\nexport const f = () => invoke;\n", ['import-x/no-unresolved']],
  ['a package outside the import map', "import Decimal from 'decimal.js';\nexport const f = () => Decimal;\n", ['import-x/no-unresolved']],
  ['an absolute path', "import { invoke } from '/lib/bridge.js';\nexport const f = () => invoke;\n", ['import-x/no-unresolved']],
  ['a name the module does not export', "import { invokeAll } from './bridge.js';\nexport const f = () => invokeAll;\n", ['import-x/named']],
  ['a name the import map target does not export', "import { useSignal } from 'preact/hooks';\nexport const f = () => useSignal;\n", ['import-x/named']],
  ['a computed page path', "const name = 'index';\nexport const f = () => import(`../pages/${name}/index.js`);\n", ['no-restricted-syntax']],
  ['a literal page path', "export const f = () => import('../pages/index/index.js');\n", []],
  ['an undefined name', 'export const f = () => invok();\n', ['no-undef']],
  ['an unused import', "import { invoke } from './bridge.js';\nexport const f = 1;\n", ['no-unused-vars']],
  ['a browser global', 'export const f = () => document.title;\n', []],
];

test('the page lint flags what fails in the browser, and only that', async () => {
  for (const [what, code, rules] of CASES) {
    assert.deepEqual(await rulesHit(code), rules, what);
  }
});
