// Lint of the page code and its node tests, for faults rather than style (run by CTest: page_lint).
import js from '@eslint/js';
import globals from 'globals';
import importX from 'eslint-plugin-import-x';
import { pageResolver } from './tests/page/page-resolver.js';

const faults = {
  ...js.configs.recommended.rules,
  'no-unused-vars': ['error', { args: 'after-used', caughtErrors: 'none', ignoreRestSiblings: true }],
  // Chinese texts are written with full-width spaces.
  'no-irregular-whitespace': ['error', { skipStrings: true, skipTemplates: true, skipRegExps: true }],
};

// Imports as the browser resolves them: a relative path to an existing file (no extension guessed)
// or a name of the import map; every imported name must be exported.
const imports = {
  'import-x/no-unresolved': 'error',
  'import-x/named': 'error',
  'import-x/default': 'error',
  'import-x/namespace': 'error',
  'import-x/export': 'error',
  'import-x/no-duplicates': 'error',
  'import-x/no-self-import': 'error',
};

export default [
  { ignores: ['build*/**', 'node_modules/**', 'tests/e2e/output/**'] },
  {
    files: ['web/**/*.js'],
    languageOptions: { ecmaVersion: 2024, sourceType: 'module', globals: globals.browser },
    plugins: { 'import-x': importX },
    settings: { 'import-x/resolver-next': [pageResolver] },
    rules: {
      ...faults,
      ...imports,
      // A computed path is fetched apart from the pack, with a second Preact.
      'no-restricted-syntax': [
        'error',
        {
          selector: "ImportExpression[source.type!='Literal']",
          message: 'Load page modules with a literal import() path so the build packs them.',
        },
      ],
    },
  },
  {
    // The event worker runs in a shared worker, not a window.
    files: ['web/lib/events-worker.js'],
    languageOptions: { globals: { ...globals.sharedworker } },
  },
  {
    // Node tests; what they hand to page.evaluate runs in the browser.
    files: ['tests/page/**/*.js', 'tests/e2e/**/*.mjs', 'tests/host/**/*.mjs'],
    languageOptions: {
      ecmaVersion: 2024,
      sourceType: 'module',
      globals: { ...globals.node, ...globals.browser },
    },
    rules: faults,
  },
];
