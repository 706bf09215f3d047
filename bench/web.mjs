#!/usr/bin/env node
// The web build against the native program, in one run: flat-out ticks a
// second in headless chromium (?delay=0&ticks=N) and with --display none,
// and the page's weight. Taken in turns, fastest of ROUNDS; start-up is taken
// out by subtracting a one-tick run.
//   node bench/web.mjs [TICKS]    (after make build web)
import { spawnSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';

import { kNative, kWebDir, openBrowser, runPage } from '../tests/web/browser.mjs';

const ticks = Number(process.argv[2] ?? 10_000_000);
const rounds = Number(process.env.ROUNDS ?? 5);

function nativeSeconds(count) {
  const start = process.hrtime.bigint();
  spawnSync(kNative, ['--display', 'none', '--seed', '1', '--delay', '0', '--ticks', String(count)],
            { stdio: 'ignore' });
  return Number(process.hrtime.bigint() - start) / 1e9;
}

async function pageSeconds(page, base, count) {
  const start = process.hrtime.bigint();
  await runPage(page, base, `?seed=1&delay=0&ticks=${count}`, 600_000);
  return Number(process.hrtime.bigint() - start) / 1e9;
}

const web = await openBrowser();
const page = await web.context.newPage();
const best = { native: Infinity, page: Infinity };
for (let round = 0; round < rounds; ++round) {
  best.native = Math.min(best.native, nativeSeconds(ticks) - nativeSeconds(1));
  best.page = Math.min(best.page, (await pageSeconds(page, web.base, ticks)) -
                                  (await pageSeconds(page, web.base, 1)));
}
await web.close();

const rate = seconds => `${(ticks / seconds / 1e6).toFixed(1)} million ticks/s`;
console.log(`== Flat out, ${ticks} ticks, fastest of ${rounds}`);
console.log(`native --display none: ${best.native.toFixed(2)} s, ${rate(best.native)}`);
console.log(`headless chromium:     ${best.page.toFixed(2)} s, ${rate(best.page)}`);
console.log(`page / native: ${(best.page / best.native).toFixed(2)}`);

console.log('== Page weight, gzip -9');
let total = 0;
for (const name of ['colony.js', 'colony.wasm']) {
  const bytes = readFileSync(join(kWebDir, name));
  const packed = gzipSync(bytes, { level: 9 }).length;
  total += packed;
  console.log(`${name}: ${(bytes.length / 1024).toFixed(0)} KB, ${(packed / 1024).toFixed(1)} KB gzipped`);
}
console.log(`together: ${(total / 1024).toFixed(1)} KB gzipped`);
