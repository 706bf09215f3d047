#!/usr/bin/env node
// The web build against the native program: flat-out ticks a second in
// headless chromium (?delay=0&ticks=N) and with --display none, and the
// page's weight as served.
//
// The page is timed inside itself: performance.now() is taken when the field
// opens (just before the first look at the keys) and when the exit status is
// set, and read back once the run has ended, so that neither the browser's
// start nor the bench's polling is counted. "Navigation to exit" is the
// second figure alone (performance.now() counts from the navigation). A
// one-tick run is subtracted from both, and from the native wall time.
// Page and native runs are taken in turns, ROUNDS of each; fastest and median.
// The weight is said against the page's budget, 60 KB gzipped.
//   node bench/web.mjs [TICKS]    (after make build web)
//   node bench/web.mjs weight     (the weight alone)
import { spawnSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { brotliCompressSync, constants, gzipSync } from 'node:zlib';

import { kNative, kWebDir, openBrowser } from '../tests/web/browser.mjs';

const kBudgetKb = 60;

function weigh() {
  console.log('== Page weight as served: bytes, gzip -9, brotli -q 11');
  const total = { bytes: 0, gzip: 0, brotli: 0 };
  const kb = n => `${(n / 1024).toFixed(1)} KB`;
  for (const name of ['index.html', 'colony.js', 'colony.wasm']) {
    const bytes = readFileSync(join(kWebDir, name));
    const sizes = {
      bytes: bytes.length,
      gzip: gzipSync(bytes, { level: 9 }).length,
      brotli: brotliCompressSync(bytes, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length,
    };
    for (const key in total) total[key] += sizes[key];
    console.log(`${name.padEnd(12)} ${kb(sizes.bytes)}, ${kb(sizes.gzip)} gzipped, ${kb(sizes.brotli)} brotli`);
  }
  console.log(`${'together'.padEnd(12)} ${kb(total.bytes)}, ${kb(total.gzip)} gzipped, ${kb(total.brotli)} brotli`);
  const left = kBudgetKb - total.gzip / 1024;
  console.log(`${'budget'.padEnd(12)} ${kBudgetKb} KB gzipped: ${left >= 0 ? `${left.toFixed(1)} KB to spare` : `${(-left).toFixed(1)} KB over`}`);
}

if (process.argv[2] === 'weight') {
  weigh();
  process.exit(0);
}

const ticks = Number(process.argv[2] ?? 10_000_000);
const rounds = Number(process.env.ROUNDS ?? 9);

function nativeSeconds(count) {
  const start = process.hrtime.bigint();
  spawnSync(kNative, ['--display', 'none', '--seed', '1', '--delay', '0', '--ticks', String(count)],
            { stdio: 'ignore' });
  return Number(process.hrtime.bigint() - start) / 1e9;
}

// Wraps the hooks the page hands the module, as the page sets them.
function recordTimes() {
  let module;
  Object.defineProperty(window, 'Module', {
    configurable: true,
    get: () => module,
    set: value => {
      const { fieldOpened, onExit } = value;
      value.fieldOpened = (...args) => {
        window.benchOpenedMs = performance.now();
        return fieldOpened?.(...args);
      };
      value.onExit = (...args) => {
        window.benchExitMs = performance.now();
        return onExit?.(...args);
      };
      module = value;
    },
  });
}

// { run, navigation } in seconds: field opened to exit, navigation to exit.
async function pageSeconds(page, base, count) {
  await page.goto(`${base}?seed=1&delay=0&ticks=${count}`);
  await page.waitForSelector('#status[data-status]', { timeout: 600_000 });
  const times = await page.evaluate(() => ({ opened: window.benchOpenedMs, exit: window.benchExitMs }));
  if (times.opened === undefined || times.exit === undefined) throw new Error('the page was not timed');
  return { run: (times.exit - times.opened) / 1e3, navigation: times.exit / 1e3 };
}

const web = await openBrowser();
const page = await web.context.newPage();
await page.addInitScript(recordTimes);
const samples = { native: [], run: [], navigation: [] };
for (let round = 0; round < rounds; ++round) {
  samples.native.push(nativeSeconds(ticks) - nativeSeconds(1));
  const long = await pageSeconds(page, web.base, ticks);
  const short = await pageSeconds(page, web.base, 1);
  samples.run.push(long.run - short.run);
  samples.navigation.push(long.navigation - short.navigation);
}
await web.close();

const fastest = values => Math.min(...values);
const median = values => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const rate = seconds => `${(ticks / seconds / 1e6).toFixed(1)} million ticks/s`;
const line = (name, values) =>
  `${name}${fastest(values).toFixed(3)} s (median ${median(values).toFixed(3)} s), ${rate(fastest(values))}`;
console.log(`== Flat out, ${ticks} ticks, ${rounds} rounds in turns, one-tick run subtracted`);
console.log(line('native --display none, wall:       ', samples.native));
console.log(line('page, field opened to exit:         ', samples.run));
console.log(line('page, navigation to exit:           ', samples.navigation));
console.log(`page / native, fastest: ${(fastest(samples.run) / fastest(samples.native)).toFixed(2)} ` +
            `(navigation ${(fastest(samples.navigation) / fastest(samples.native)).toFixed(2)}); ` +
            `median: ${(median(samples.run) / median(samples.native)).toFixed(2)} ` +
            `(navigation ${(median(samples.navigation) / median(samples.native)).toFixed(2)})`);

weigh();
