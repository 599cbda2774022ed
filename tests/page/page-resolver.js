// Resolves imports the way the page's browser does, for the linter's import checks: a relative
// path names a file exactly (no extension or index guessed), a bare name must be in the import map
// of web/index.html. Anything else fails in the browser even when a bundler would find it.
import { existsSync, readFileSync, statSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = path.resolve(import.meta.dirname, '../..');

export function importMapOf(html) {
  const m = html.match(/<script type="importmap">([\s\S]*?)<\/script>/);
  return m ? JSON.parse(m[1]).imports : {};
}

const importMap = importMapOf(readFileSync(path.join(root, 'web/index.html'), 'utf8'));

function isFile(p) {
  return existsSync(p) && statSync(p).isFile();
}

export const pageResolver = {
  interfaceVersion: 3,
  name: 'page-import-map',
  resolve(source, file) {
    if (source.startsWith('./') || source.startsWith('../')) {
      const p = path.resolve(path.dirname(file), source);
      return isFile(p) ? { found: true, path: p } : { found: false };
    }
    if (Object.hasOwn(importMap, source)) {
      // The map's targets are copied from node_modules at build time; check exports there.
      return { found: true, path: fileURLToPath(import.meta.resolve(source)) };
    }
    return { found: false };
  },
};
