// The web build in a real browser: the same program as the native one, to
// the pixel and the byte, driven through its page.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { fieldDrawn, fieldIndices, finished, inQueryWords, kNative, openBrowser, runPage } from './browser.mjs';
import { decodeIndexedPng, diffPng } from './png.mjs';

const kScratch = mkdtempSync(join(tmpdir(), 'colony-web-'));
// Kept only when it holds a diff picture for a failure to point at.
let keepScratch = false;
process.on('exit', () => keepScratch || rmSync(kScratch, { recursive: true, force: true }));
const kPalette = [0x000000, 0x55ffff, 0xff55ff, 0xffffff];

// The native program's report, status and snapshot for the same options.
function nativeRun(...args) {
  const snapshot = join(kScratch, `native-${args.join('_').replace(/\W/g, '')}.png`);
  const run = spawnSync(kNative, ['--display', 'none', '--delay', '0', ...args, '--snapshot', snapshot],
                        { stdio: ['ignore', 'pipe', 'pipe'], encoding: 'latin1' });
  return { status: run.status, stdout: run.stdout, picture: decodeIndexedPng(readFileSync(snapshot)) };
}

// Fails with a diff picture beside the two when the page's field is not the picture.
function assertSameField(indices, picture, name) {
  const page = { width: picture.width, height: picture.height, palette: kPalette, indices };
  const differing = indices.filter((value, i) => value !== picture.indices[i]).length;
  if (differing > 0) {
    const diff = join(kScratch, `${name}-diff.png`);
    writeFileSync(diff, diffPng(page, picture));
    keepScratch = true;
    assert.fail(`${differing} pixels differ from the native snapshot; see ${diff}`);
  }
}

describe('the page', () => {
  let web;
  before(async () => {
    web = await openBrowser();
  });
  after(async () => {
    await web?.close();
  });

  const kRuns = [
    { seed: 1, ticks: 20, delay: null },  // the default 30 ms a tick
    { seed: 1, ticks: 100000, delay: 0 },
    { seed: 4242, ticks: 20, delay: null },
    { seed: 4242, ticks: 100000, delay: 0 },
    { seed: 7, ticks: 100000, delay: 0, rules: 'conserving' },
  ];
  for (const { seed, ticks, delay, rules } of kRuns) {
    const query = `?seed=${seed}&ticks=${ticks}` + (delay === null ? '' : `&delay=${delay}`) +
                  (rules ? `&rules=${rules}` : '');
    test(`${query} shows the native program's field and report`, async () => {
      const native = nativeRun('--seed', String(seed), '--ticks', String(ticks),
                               ...(rules ? ['--rules', rules] : []));
      const page = await web.context.newPage();
      const run = await runPage(page, web.base, query);
      assert.equal(run.status, String(native.status));
      assert.equal(run.console, native.stdout.replace(/\r\n$/, ''));
      assertSameField(await fieldIndices(page), native.picture, `seed${seed}-ticks${ticks}`);
      await page.close();
    });
  }

  // The faithful run (no options: 30 ms a tick, seeded from the clock) and
  // one flat out, which must still hear the key.
  for (const query of ['?faithful', '?delay=0']) {
    test(`a key ends the run at '${query}' with the report`, async () => {
      const page = await web.context.newPage();
      await page.goto(web.base + query);
      await page.waitForFunction(() => document.getElementById('field').getContext('2d')
                                            .getImageData(0, 0, 320, 200).data.some(v => v === 85));
      await page.keyboard.press('x');
      const run = await finished(page);
      assert.equal(run.status, '0');
      assert.match(run.console, /^pocet nakladu: \d+<$/);
      await page.close();
    });
  }

  test('Ctrl+Pause is the break: ^C and status 255', async () => {
    const page = await web.context.newPage();
    await page.goto(web.base + '?delay=0');
    await page.waitForFunction(() => document.getElementById('field').getContext('2d')
                                          .getImageData(0, 0, 320, 200).data.some(v => v === 85));
    await page.keyboard.press('Control+Pause');
    assert.deepEqual(await finished(page), { status: '255', console: '^C' });
    await page.close();
  });

  // The query string goes through the native parser: the same refusals,
  // word for word, pointing to the page's own help.
  for (const [query, args] of [
    ['?ticks=0', ['--ticks=0']],
    ['?s=5', ['--s=5']],
    ['?stats-every=5', ['--stats-every=5']],
    ['?stats=run.csv&stats-every=0/decade', ['--stats=run.csv', '--stats-every=0/decade']],
    ['?stats=run&record=run', ['--stats=run', '--record=run']],
    ['?interactive=maybe', ['--interactive=maybe']],
    ['?display=%C2%9B2J', ['--display=\u009b2J']],
    // An empty value or none is refused, never the next parameter taken for it.
    ['?snapshot=&seed=5&ticks=3&delay=0', ['--snapshot=', '--seed=5', '--ticks=3', '--delay=0']],
    ['?stats=&ticks=3', ['--stats=', '--ticks=3']],
    ['?record&ticks=3', ['--record=', '--ticks=3']],
  ]) {
    test(`a bad query (${query}) shows the parser's one-line error and status 2, and runs nothing`, async () => {
      const native = spawnSync(kNative, args, { encoding: 'utf8' });
      const page = await web.context.newPage();
      const run = await runPage(page, web.base, query);
      assert.equal(native.status, 2);
      assert.match(native.stderr, /^colony: [^\n]* \(see --help\)\n$/);
      assert.deepEqual(run, { status: '2', console: inQueryWords(native.stderr.replace(/\n$/, '')) });
      assert.ok((await fieldIndices(page)).every(value => value === 0), 'the field stays black');
      await page.close();
    });
  }

  test('an abbreviation in the query is the option it begins', async () => {
    const native = nativeRun('--seed', '7', '--ticks', '300', '--carriers', '4');
    const page = await web.context.newPage();
    const run = await runPage(page, web.base, '?se=7&ti=300&car=4&del=0');
    assert.deepEqual(run, { status: String(native.status), console: native.stdout.replace(/\r\n$/, '') });
    assertSameField(await fieldIndices(page), native.picture, 'abbreviated');
    await page.close();
  });

  // Another field: the canvas takes its size and shows all of it, 1.2 times
  // as tall as wide a pixel, as the window does.
  test('?field=640x400 draws the whole 640 x 400 field of the native run', async () => {
    const args = ['--field', '640x400', '--start', 'random', '--seed', '5', '--ticks', '3000'];
    const native = nativeRun(...args);
    assert.equal(native.picture.width, 640);
    const page = await web.context.newPage();
    const run = await runPage(page, web.base, '?field=640x400&start=random&seed=5&ticks=3000&delay=0');
    assert.equal(run.status, String(native.status));
    assert.equal(run.console, native.stdout.replace(/\r\n$/, ''));
    const canvas = await page.$eval('#field', field => {
      const box = field.getBoundingClientRect();
      return { width: field.width, height: field.height, ratio: box.width / box.height };
    });
    assert.deepEqual([canvas.width, canvas.height], [640, 400]);
    assert.ok(Math.abs(canvas.ratio - 640 / 480) < 0.01, `shown at ${canvas.ratio}, not 4:3`);
    assertSameField(await fieldIndices(page), native.picture, 'field640x400');
    await page.close();
  });

  // A field larger than the page's first memory: it grows to hold it.
  test('?field=4096x4096 runs as the native program does', async () => {
    const native = spawnSync(kNative, ['--display=none', '--delay=0', '--field=4096x4096', '--seed=2', '--ticks=10'],
                             { encoding: 'latin1' });
    const page = await web.context.newPage();
    const run = await runPage(page, web.base, '?field=4096x4096&seed=2&ticks=10&delay=0');
    assert.deepEqual(run, { status: String(native.status), console: native.stdout.replace(/\r\n$/, '') });
    assert.deepEqual(await page.$eval('#field', field => [field.width, field.height]), [4096, 4096]);
    await page.close();
  });

  // The page's canvas stands in for the window; a page has no terminal, and
  // says so as the native program does where there is none (which, its
  // output going to a file, writes no failure line there).
  test('?display=terminal says there is no terminal and ends as the native run does', async () => {
    const expected = spawnSync(kNative, ['--display=terminal'], { stdio: ['ignore', 'pipe', 'pipe'], encoding: 'latin1' });
    const page = await web.context.newPage();
    const run = await runPage(page, web.base, '?display=terminal');
    assert.deepEqual(run, {
      status: String(expected.status),
      console: 'colony: no surface could be opened: a web page has no terminal; display=none runs it unseen, ' +
               'with only its report on standard output\nBGI Error: Graphics not initialized (use InitGraph)',
    });
    assert.match(expected.stderr, /^colony: no surface could be opened: .*--display none/);
    assert.equal(expected.stdout, '');
    await page.close();
  });

  const kDisplays = [
    { query: '?display=window&seed=2&ticks=300&delay=0', native: ['--display=none', '--seed=2', '--ticks=300', '--delay=0'] },
    { query: '?display=none&seed=2&ticks=300&delay=0', native: ['--display=none', '--seed=2', '--ticks=300', '--delay=0'] },
  ];
  for (const { query, native } of kDisplays) {
    test(`${query} ends as the native run does`, async () => {
      const expected = spawnSync(kNative, native, { stdio: ['ignore', 'pipe', 'pipe'], encoding: 'latin1' });
      const page = await web.context.newPage();
      const run = await runPage(page, web.base, query);
      assert.deepEqual(run, { status: String(expected.status), console: expected.stdout.replace(/\r\n$/, '') });
      await page.close();
    });
  }

  test('--snapshot downloads the same picture the native program writes', async () => {
    const native = nativeRun('--seed', '3', '--ticks', '5000');
    const page = await web.context.newPage();
    const download = page.waitForEvent('download');
    await runPage(page, web.base, '?seed=3&ticks=5000&delay=0&snapshot=field.png');
    const file = await download;
    assert.equal(file.suggestedFilename(), 'field.png');
    const picture = decodeIndexedPng(readFileSync(await file.path()));
    assert.deepEqual(picture.palette, kPalette);
    assertSameField(picture.indices, native.picture, 'download');
    await page.close();
  });

  test('the buttons are there in interactive mode only, and send their keys', async () => {
    const page = await web.context.newPage();
    // The buttons wait for the program to say whether the run is interactive.
    await page.goto(web.base + '?interactive=1');
    await fieldDrawn(page);
    assert.equal(await page.isVisible('#buttons'), true);
    await page.goto(web.base + '?delay=0');
    await fieldDrawn(page);
    assert.equal(await page.isVisible('#buttons'), false);
    await page.evaluate(() => document.querySelector('button[data-key="q"]').click());
    const run = await finished(page);
    assert.equal(run.status, '0');
    assert.match(run.console, /^pocet nakladu: \d+<$/);
    await page.close();
  });

  // The tick the figures line shows, once it shows one.
  async function figuresTick(page) {
    const handle = await page.waitForFunction(() => {
      const match = /^tick ([\d,]+) /.exec(document.getElementById('figures').textContent);
      return match && Number(match[1].replace(/,/g, ''));
    }, null, { timeout: 60_000 });
    return handle.jsonValue();
  }

  async function figuresPastTick(page, tick) {
    await page.waitForFunction(last => {
      const match = /^tick ([\d,]+) /.exec(document.getElementById('figures').textContent);
      return match && Number(match[1].replace(/,/g, '')) > last;
    }, tick, { timeout: 60_000 });
  }

  test('interactive: the figures are the title and the line, space pauses, a step adds one tick, end reports', async () => {
    const page = await web.context.newPage();
    await page.goto(web.base + '?seed=5&interactive=1&delay=0');
    await figuresPastTick(page, 1000);
    assert.match(await page.title(), /^colony · tick [\d,]+ · [\d,]+\/s · [\d,]+\/[\d,]+ loads · \d+ heaps?/);
    await page.keyboard.press(' ');
    await page.waitForFunction(() => / · paused/.test(document.getElementById('figures').textContent));
    const paused = await figuresTick(page);
    // Paused, the figures go on being shown, with the pace resuming will take,
    // and the tick stays put.
    await page.waitForFunction(() => / · paused, resumes flat out · /.test(document.getElementById('figures').textContent));
    assert.equal(await figuresTick(page), paused);
    assert.match(await page.title(), / · paused/);
    await page.click('button[data-key="."]');
    await page.waitForFunction(tick => document.getElementById('figures').textContent
                                          .startsWith(`tick ${tick.toLocaleString('en-US')} `), paused + 1);
    assert.match(await page.textContent('#figures'), / · paused/);
    await page.click('button[data-key="q"]');
    const run = await finished(page);
    assert.equal(run.status, '0');
    assert.match(run.console, /^pocet nakladu: \d+<$/);
    await page.close();
  });

  test('interactive: the snapshot button downloads the field as a PNG', async () => {
    const page = await web.context.newPage();
    await page.goto(web.base + '?seed=5&interactive=1&delay=0');
    await figuresTick(page);
    await page.keyboard.press(' ');
    await page.waitForFunction(() => / · paused/.test(document.getElementById('figures').textContent));
    const download = page.waitForEvent('download');
    await page.click('button[data-key="s"]');
    const file = await download;
    assert.match(file.suggestedFilename(), /^colony-5-\d+\.png$/);
    const picture = decodeIndexedPng(readFileSync(await file.path()));
    assert.deepEqual(picture.palette, kPalette);
    await page.click('button[data-key="q"]');
    assert.equal((await finished(page)).status, '0');
    await page.close();
  });

  test('?rate= keeps the pace and the run is the native one', async () => {
    const native = nativeRun('--seed', '5', '--ticks', '3000', '--carriers', '20');
    const page = await web.context.newPage();
    const started = Date.now();
    const run = await runPage(page, web.base, '?seed=5&ticks=3000&rate=2000&interactive=1&carriers=20');
    // 3,000 ticks at 2,000 a second cannot take less than 1.5 s.
    assert.ok(Date.now() - started >= 1400, `took ${Date.now() - started} ms`);
    assert.equal(run.status, String(native.status));
    assert.equal(run.console, native.stdout.replace(/\r\n$/, ''));
    assertSameField(await fieldIndices(page), native.picture, 'rate');
    await page.close();
  });

  // A page's files are downloads, byte for byte the files the native program
  // writes for the same run (the snapshot pixel for pixel): many loads make a first frame noisy enough to
  // fill the recording's code table more than once.
  const kFiles = [
    { query: 'seed=3&ticks=3000', files: ['stats=run.csv', 'stats-every=250', 'record=run.gif', 'record-every=100'] },
    { query: 'seed=8&ticks=60&loads=30000&carriers=40', files: ['record=noisy.gif', 'record-every=7'] },
    { query: 'seed=2&ticks=500', files: ['record=one.gif', 'record-every=1', 'record-scale=3', 'stats=one.csv', 'snapshot=one.png'] },
    // Outputs larger than the program's starting memory: 4.5 MB of rows, a
    // frame a tick for 100,000 ticks.
    { query: 'seed=5&ticks=70000', files: ['stats=long.csv', 'stats-every=1'] },
    { query: 'seed=6&ticks=100000', files: ['record=long.gif', 'record-every=1'] },
  ];
  for (const { query, files } of kFiles) {
    test(`?${query}&${files.join('&')} downloads the native program's files`, async () => {
      const names = files.filter(option => /^(stats|record|snapshot)=/.test(option)).map(option => option.split('=')[1]);
      const folder = mkdtempSync(join(kScratch, 'native-'));
      const nativeArgs = [...query.split('&'), ...files].map(option => {
        const [name, value] = option.split('=');
        return `--${name}=${names.includes(value) ? join(folder, value) : value}`;
      });
      const native = spawnSync(kNative, ['--display=none', '--delay=0', ...nativeArgs], { encoding: 'latin1' });
      assert.equal(native.status, 0, native.stderr);

      const page = await web.context.newPage();
      const downloads = new Map();
      const allThere = new Promise(done => {
        page.on('download', download => {
          downloads.set(download.suggestedFilename(), download);
          if (downloads.size === names.length) done();
        });
      });
      const run = await runPage(page, web.base, `?${query}&delay=0&${files.join('&')}`);
      assert.equal(run.status, '0');
      assert.equal(run.console, native.stdout.replace(/\r\n$/, ''));
      await allThere;
      for (const name of names) {
        const bytes = readFileSync(await downloads.get(name).path());
        const expected = readFileSync(join(folder, name));
        // The PNG encoders differ (libpng natively); the pictures may not, and
        // the page's is no larger.
        if (name.endsWith('.png')) {
          assert.deepEqual(decodeIndexedPng(bytes), decodeIndexedPng(expected));
          assert.ok(bytes.length <= expected.length, `${bytes.length} bytes against ${expected.length}`);
        } else {
          assert.ok(bytes.equals(expected), `${name} differs from the native file`);
        }
      }
      await page.close();
    });
  }

  // A page is no terminal: no progress line, however long the run.
  test('?display=none shows the report alone, no progress line', async () => {
    const native = nativeRun('--seed', '9', '--ticks', '1500');
    const page = await web.context.newPage();
    const run = await runPage(page, web.base, '?display=none&seed=9&ticks=1500&delay=1');
    assert.equal(run.status, '0');
    assert.equal(run.console, native.stdout.replace(/\r\n$/, ''));
    await page.close();
  });

  test('no request left 127.0.0.1, the page kept to its policy, and nothing was thrown uncaught', () => {
    assert.deepEqual(web.offsite, []);
    assert.deepEqual(web.refused, []);
    assert.deepEqual(web.thrown, []);
  });
});
