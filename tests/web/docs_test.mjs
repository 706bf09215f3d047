// The numbers the docs give that can be checked at once against what the
// build made: the page's weight as served (docs/figures.md, measured by
// bench/web.mjs), read from the doc, so that the test fails when the doc no
// longer says what the build is.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { brotliCompressSync, constants, gzipSync } from 'node:zlib';

import { kRoot, kWebDir } from './browser.mjs';

const kFiles = ['index.html', 'colony.js', 'colony.wasm'];

// As bench/web.mjs weighs them: gzip -9 and brotli -q 11, in KB of 1,024 to a tenth.
function weighed(name) {
  const bytes = readFileSync(join(kWebDir, name));
  return {
    bytes: bytes.length,
    gzip: gzipSync(bytes, { level: 9 }).length,
    brotli: brotliCompressSync(bytes, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length,
  };
}
const kb = n => (n / 1024).toFixed(1);
const grouped = n => n.toLocaleString('en-US');

test('docs/figures.md gives the page\'s weight as the build makes it', () => {
  const doc = readFileSync(join(kRoot, 'docs', 'figures.md'), 'utf8');
  const row = doc.split('\n').find(line => line.startsWith('| page weight as served'));
  assert.ok(row, 'no "page weight as served" row in docs/figures.md');
  const sizes = kFiles.map(weighed);
  const sum = key => sizes.reduce((total, size) => total + size[key], 0);
  const said = `${sizes.slice(0, -1).map(s => grouped(s.bytes)).join(', ')} and ${grouped(sizes.at(-1).bytes)} ` +
    `bytes (${kb(sum('bytes'))} KB); ${kb(sum('gzip'))} KB gzipped (${sizes.map(s => kb(s.gzip)).join(' + ')}), `;
  assert.ok(row.includes(said), `docs/figures.md should say\n  ${said}\nin\n  ${row}\n(node bench/web.mjs weighs it)`);
  // Brotli's output differs a little from one build of the library to
  // another (node 18's and 20's): a tenth of a KB a file.
  const brotli = /([\d.]+) KB with brotli \(([\d.]+) \+ ([\d.]+) \+ ([\d.]+)\)/.exec(row);
  assert.ok(brotli, 'no brotli figures in the row');
  const near = (doc, bytes, files) => Math.abs(Number(doc) - bytes / 1024) <= 0.1 * files + 0.05;
  assert.ok(near(brotli[1], sum('brotli'), kFiles.length), `brotli together: ${brotli[1]} KB, ${kb(sum('brotli'))} KB built`);
  sizes.forEach((size, i) => assert.ok(near(brotli[i + 2], size.brotli, 1), `${kFiles[i]}: ${brotli[i + 2]} KB, ${kb(size.brotli)} KB built`));
});
