// Packs the page for serving: main.js and everything it imports into one
// module, global.css and its imports with the main page's sheets into one
// sheet, and an index.html that
// loads both. The modules themselves are served too, so the page can still be
// read and loaded from them (modules.html).
// Usage: node pack_page.mjs WEB_DIR OUT_DIR
import { build } from 'esbuild';
import { readFileSync, writeFileSync, mkdirSync } from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

const [webDir, outDir] = process.argv.slice(2).map((p) => path.resolve(p));
if (!webDir || !outDir) {
  console.error('usage: node pack_page.mjs WEB_DIR OUT_DIR');
  process.exit(2);
}

// The bridge holds the page's identity and event listeners: it stays one module
// at its own address, so a module loaded apart from the pack shares it.
const bridge = path.join(webDir, 'lib/bridge.js');
const sharedBridge = {
  name: 'shared-bridge',
  setup(b) {
    b.onResolve({ filter: /bridge\.js$/ }, (args) =>
      path.resolve(args.resolveDir, args.path) === bridge ? { path: './lib/bridge.js', external: true } : undefined);
  },
};

// The main page's sheets go into the one sheet the page starts with, so opening
// the main page fetches none; the packed code is given their list empty.
const mainSheets = path.join(webDir, 'pages/index/sheets.js');
const { MAIN_SHEETS } = await import(pathToFileURL(mainSheets).href);
const sheetsInPack = {
  name: 'sheets-in-pack',
  setup(b) {
    b.onResolve({ filter: /sheets\.js$/ }, (args) =>
      path.resolve(args.resolveDir, args.path) === mainSheets ? { path: mainSheets, namespace: 'sheets-in-pack' } : undefined);
    b.onLoad({ filter: /.*/, namespace: 'sheets-in-pack' }, () => ({ contents: 'export const MAIN_SHEETS = [];', loader: 'js' }));
  },
};

const common = { bundle: true, write: true, logLevel: 'warning', legalComments: 'none', charset: 'utf8' };

// htm reads its templates at run time, so their text must stay as written:
// whitespace and syntax are minified, template literals are left alone by both.
await build({
  ...common,
  entryPoints: [path.join(webDir, 'main.js')],
  outfile: path.join(outDir, 'app.js'),
  format: 'esm',
  target: 'es2022',
  minifyWhitespace: true,
  minifySyntax: true,
  plugins: [sharedBridge, sheetsInPack],
});

await build({
  ...common,
  stdin: {
    contents: ['./styles/global.css', ...MAIN_SHEETS].map((href) => `@import url("${href}");`).join('\n'),
    resolveDir: webDir,
    sourcefile: 'app.css',
    loader: 'css',
  },
  outfile: path.join(outDir, 'styles/app.css'),
  minifyWhitespace: true,
});

// The served index.html is the source one with the entry module and sheet swapped;
// a source that no longer names them must not silently serve the modules.
const source = readFileSync(path.join(webDir, 'index.html'), 'utf8');
const swaps = [
  ['<script type="module" src="./main.js"></script>', '<script type="module" src="./app.js"></script>'],
  ['<link rel="stylesheet" href="./styles/global.css">', '<link rel="stylesheet" href="./styles/app.css">'],
];
let packed = source;
for (const [from, to] of swaps) {
  if (!packed.includes(from)) {
    console.error(`pack_page: index.html no longer has ${from}`);
    process.exit(1);
  }
  packed = packed.replace(from, to);
}
mkdirSync(outDir, { recursive: true });
writeFileSync(path.join(outDir, 'index.html'), packed);
