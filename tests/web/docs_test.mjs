// The numbers the docs give that can be checked at once against what the
// build made: the page's weight as served (docs/figures.md, measured by
// bench/web.mjs), read from the doc, so that the test fails when the doc no
// longer says what the build is. A figure is the build's within 2 %: every
// change to the program moves the bytes a little (and brotli's output differs
// between its builds), and a figure that stale is still the page's weight; a
// feature or a change of the build's flags is more.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { brotliCompressSync, constants, gzipSync } from 'node:zlib';

import { kRoot, kWebDir } from './browser.mjs';

const kFiles = ['index.html', 'colony.js', 'colony.wasm'];
const kNear = 0.02;

// As bench/web.mjs weighs them: gzip -9 and brotli -q 11.
function weighed(name) {
  const bytes = readFileSync(join(kWebDir, name));
  return {
    bytes: bytes.length,
    gzip: gzipSync(bytes, { level: 9 }).length,
    brotli: brotliCompressSync(bytes, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length,
  };
}

test('docs/figures.md gives the page\'s weight as the build makes it', () => {
  const doc = readFileSync(join(kRoot, 'docs', 'figures.md'), 'utf8');
  const row = doc.split('\n').find(line => line.startsWith('| page weight as served'));
  assert.ok(row, 'no "page weight as served" row in docs/figures.md');
  const said = /([\d,]+), ([\d,]+) and ([\d,]+) bytes \(([\d.]+) KB\); ([\d.]+) KB gzipped \(([\d.]+) \+ ([\d.]+) \+ ([\d.]+)\), ([\d.]+) KB with brotli \(([\d.]+) \+ ([\d.]+) \+ ([\d.]+)\)/.exec(row);
  assert.ok(said, `the row's figures are not in their form: ${row}`);
  const [bytes, totalKb, gzipTotal, gzip, brotliTotal, brotli] = [
    said.slice(1, 4).map(n => Number(n.replace(/,/g, ''))), Number(said[4]), Number(said[5]),
    said.slice(6, 9).map(Number), Number(said[9]), said.slice(10, 13).map(Number)];
  const sizes = kFiles.map(weighed);
  const sum = key => sizes.reduce((total, size) => total + size[key], 0);
  const near = (documented, built, what) => assert.ok(Math.abs(documented - built) <= kNear * built + 0.05,
    `docs/figures.md gives ${what} as ${documented}, the build makes ${built.toFixed(1)} (node bench/web.mjs weighs it)`);
  kFiles.forEach((name, i) => {
    near(bytes[i], sizes[i].bytes, `${name}'s bytes`);
    near(gzip[i], sizes[i].gzip / 1024, `${name} gzipped, KB`);
    near(brotli[i], sizes[i].brotli / 1024, `${name} with brotli, KB`);
  });
  near(totalKb, sum('bytes') / 1024, 'the bytes together, KB');
  near(gzipTotal, sum('gzip') / 1024, 'gzipped together, KB');
  near(brotliTotal, sum('brotli') / 1024, 'with brotli together, KB');
});
