// The page as an app: its controls and the query string, the chart, the
// field as a key, run again, and text standing in the field's place.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { after, before, describe, test } from 'node:test';

import { fieldDrawn, finished, inQueryWords, kNative, kWebDir, openBrowser, runPage } from './browser.mjs';

function nativeReport(...args) {
  const run = spawnSync(kNative, ['--display=none', '--delay=0', ...args], { encoding: 'latin1' });
  assert.equal(run.status, 0, run.stderr);
  return run.stdout.replace(/\r\n$/, '');
}

async function controls(page) {
  return page.evaluate(() => Object.fromEntries(
    ['seed', 'carriers', 'loads', 'pace', 'pace-shown'].map(id => {
      const element = document.getElementById(id);
      return [id, element.value ?? element.textContent];
    })));
}

async function setSlider(page, position) {
  await page.$eval('#pace', (slider, value) => {
    slider.value = value;
    slider.dispatchEvent(new Event('input', { bubbles: true }));
  }, position);
}

describe('the page as an app', () => {
  let web;
  before(async () => {
    web = await openBrowser();
  });
  after(async () => {
    await web?.close();
  });

  test('a query fills the controls', async () => {
    const page = await web.context.newPage();
    await runPage(page, web.base, '?seed=7&carriers=20&loads=100&rate=1024&ticks=5');
    assert.deepEqual(await controls(page), {
      seed: '7', carriers: '20', loads: '100', pace: '10', 'pace-shown': '1,024 ticks a second',
    });
    // Shortened as the parser allows, and written again in full.
    await runPage(page, web.base, '?se=7&car=20&lo=100&ra=1024&ti=5');
    assert.deepEqual(await controls(page), {
      seed: '7', carriers: '20', loads: '100', pace: '10', 'pace-shown': '1,024 ticks a second',
    });
    await page.fill('#seed', '8');
    assert.equal(await page.evaluate(() => location.search), '?ti=5&seed=8&carriers=20&loads=100&rate=1024&interactive');
    await runPage(page, web.base, '?ticks=5&delay=0');
    assert.deepEqual(await controls(page), {
      seed: '', carriers: '10', loads: '300', pace: '27', 'pace-shown': 'flat out',
    });
    await runPage(page, web.base, '?ticks=5&delay=20');
    assert.equal((await controls(page))['pace-shown'], '20 ms a tick');
    // The program's own pace, which the build writes into the page.
    await runPage(page, web.base, '?ticks=5');
    assert.equal((await controls(page))['pace-shown'], '30 ms a tick');
    assert.match((await page.textContent('#run')).replace(/\s+/g, ' '), /faithful run: the original's own, 30 ms a tick,/);
    await page.close();
  });

  test('the controls make the query they show, and run it', async () => {
    const page = await web.context.newPage();
    await runPage(page, web.base, '?ticks=300&delay=0');
    await page.fill('#seed', '9');
    await page.fill('#carriers', '15');
    await page.fill('#loads', '200');
    await setSlider(page, 12);
    const query = '?ticks=300&seed=9&carriers=15&loads=200&rate=4096&interactive';
    assert.equal(await page.evaluate(() => location.search), query);
    assert.equal((await controls(page))['pace-shown'], '4,096 ticks a second');
    await Promise.all([page.waitForURL(web.base + query), page.click('#again')]);
    const run = await finished(page);
    assert.equal(run.status, '0');
    assert.equal(run.console, nativeReport('--seed=9', '--carriers=15', '--loads=200', '--ticks=300'));
    assert.deepEqual(await controls(page), {
      seed: '9', carriers: '15', loads: '200', pace: '12', 'pace-shown': '4,096 ticks a second',
    });
    // Back to the defaults, the numbers leave the query; a blank seed is the clock.
    await page.fill('#seed', '');
    await page.fill('#carriers', '10');
    assert.equal(await page.evaluate(() => location.search), '?ticks=300&loads=200&rate=4096&interactive');
    await page.close();
  });

  test('the field and the start come from the query and go into it', async () => {
    const page = await web.context.newPage();
    const run = await runPage(page, web.base, '?fi=640x400&start=600,30&seed=3&ticks=100&delay=0');
    assert.equal(run.console, nativeReport('--field=640x400', '--start=600,30', '--seed=3', '--ticks=100'));
    assert.equal(await page.inputValue('#field-size'), '640x400');
    assert.equal(await page.inputValue('#start-point'), '600,30');
    // A larger field allows more carriers, as the program does, and keeps
    // those asked for; a button offers the default's density.
    assert.equal(await page.getAttribute('#carriers', 'max'), '40000');
    assert.equal(await page.inputValue('#carriers'), '10');
    assert.equal(await page.textContent('#density'), 'the default\'s density: 40 carriers, 1200 loads');
    await page.click('#density');
    assert.equal(await page.evaluate(() => location.search),
                 '?ticks=100&seed=3&carriers=40&loads=1200&field=640x400&start=600%2C30&delay=0&interactive');
    assert.equal(await page.isVisible('#density'), false);
    await page.fill('#carriers', '10');
    await page.fill('#loads', '300');
    assert.equal(await page.isVisible('#density'), true);
    await page.fill('#start-point', 'random');
    assert.equal(await page.evaluate(() => location.search), '?ticks=100&seed=3&field=640x400&start=random&delay=0&interactive');
    await page.fill('#field-size', '320x200');
    await page.fill('#start-point', '100,100');
    assert.equal(await page.evaluate(() => location.search), '?ticks=100&seed=3&delay=0&interactive');
    assert.equal(await page.getAttribute('#carriers', 'max'), '10000');
    await page.close();
  });

  test('start runs the controls\' query in place of the run going on', async () => {
    const page = await web.context.newPage();
    await page.goto(web.base);
    await fieldDrawn(page);
    await page.fill('#seed', '11');
    await setSlider(page, 27);
    await Promise.all([page.waitForURL(`${web.base}?seed=11&delay=0&interactive`), page.click('#start')]);
    // The buttons wait for the program to say the run is interactive.
    await fieldDrawn(page);
    assert.equal(await page.isVisible('#buttons'), true);
    await page.click('button[data-key="q"]');
    assert.equal((await finished(page)).status, '0');
    await page.close();
  });

  test('the rules come from the query and go into it', async () => {
    const page = await web.context.newPage();
    const run = await runPage(page, web.base, '?rules=conserving&seed=4&ticks=2000&delay=0');
    assert.equal(run.status, '0');
    assert.equal(run.console, nativeReport('--rules=conserving', '--seed=4', '--ticks=2000'));
    assert.equal(await page.inputValue('#rules'), 'conserving');
    await page.selectOption('#rules', 'faithful');
    assert.equal(await page.evaluate(() => location.search), '?ticks=2000&seed=4&delay=0&interactive');
    await page.selectOption('#rules', 'conserving');
    assert.equal(await page.evaluate(() => location.search), '?ticks=2000&seed=4&rules=conserving&delay=0&interactive');
    await page.close();
  });

  test('the buttons follow the program\'s own reading of the flag', async () => {
    const page = await web.context.newPage();
    const kQueries = [['?inter=yes', true], ['?interactive', true], ['?interactive=on', true],
                      ['?interactive=no', false], ['?interactive=off', false], ['?interactive=n', false],
                      ['?interactive=0', false]];
    for (const [query, shown] of kQueries) {
      await page.goto(web.base + query);
      await fieldDrawn(page);
      assert.equal(await page.isVisible('#buttons'), shown, query);
      await page.click('button[data-key="q"]');
      assert.equal((await finished(page)).status, '0');
    }
    await page.close();
  });

  // Long enough flat out for the feed's thousand points a second to be many.
  test('the chart draws the run and keeps its last point', async () => {
    const page = await web.context.newPage();
    const run = await runPage(page, web.base, '?seed=1&ticks=2000000&delay=0');
    const loads = Number(/^pocet nakladu: (\d+)<$/.exec(run.console)[1]);
    await page.waitForFunction(() => document.getElementById('chart').dataset.last?.startsWith('2000000,'));
    const chart = await page.evaluate(() => {
      const canvas = document.getElementById('chart');
      const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
      const count = colour => {
        let n = 0;
        for (let i = 0; i < data.length; i += 4) {
          if (data[i] === colour[0] && data[i + 1] === colour[1] && data[i + 2] === colour[2]) ++n;
        }
        return n;
      };
      return { points: Number(canvas.dataset.points), last: canvas.dataset.last,
               loads: count([0x55, 0xff, 0xff]), heaps: count([0xff, 0xaa, 0x00]),
               carriers: count([0xff, 0x55, 0xff]) + count([0xff, 0xff, 0xff]), held: canvas.dataset.held };
    });
    assert.ok(chart.points > 20, `${chart.points} points`);
    assert.match(chart.last, new RegExp(`^2000000,${loads},\\d+$`));
    assert.ok(chart.loads > 50 && chart.heaps > 50, `${chart.loads} and ${chart.heaps} pixels of the lines`);
    // No line in a carrier's colour; no held loads under the faithful rules.
    assert.equal(chart.carriers, 0);
    assert.equal(chart.held, '-1');
    await page.close();
  });

  // Clicking a canvas is how people give it the focus: in an interactive run
  // that is all a click or a tap does.
  for (const { how, touch } of [{ how: 'click', touch: false }, { how: 'tap', touch: true }]) {
    test(`a ${how} on the field of an interactive run gives it the focus, and the run goes on`, async () => {
      const context = touch ? await web.browser.newContext({ hasTouch: true, isMobile: true, viewport: { width: 390, height: 844 } })
        : web.context;
      const page = await context.newPage();
      await page.goto(web.base);
      await fieldDrawn(page);
      await page.waitForFunction(() => /tick [1-9]/.test(document.getElementById('figures').textContent));
      await page.evaluate(() => document.activeElement.blur());
      if (touch) await page.tap('#field'); else await page.click('#field');
      assert.equal(await page.evaluate(() => document.activeElement.id), 'field');
      const then = await page.evaluate(() => document.getElementById('figures').textContent);
      const tickOf = text => Number(/tick ([\d,]+)/.exec(text)[1].replace(/,/g, ''));
      await page.waitForFunction(since => Number(/tick ([\d,]+)/.exec(document.getElementById('figures').textContent)[1]
        .replace(/,/g, '')) > since + 1000, tickOf(then));
      assert.equal(await page.$('#status[data-status]'), null);
      // Its keys now go to the field.
      await page.keyboard.press('q');
      assert.equal((await finished(page)).status, '0');
      await page.close();
      if (touch) await context.close();
    });
  }

  test('a click on the field ends the faithful run, and run again takes the place of the buttons', async () => {
    const page = await web.context.newPage();
    await page.goto(web.base + '?faithful');
    await fieldDrawn(page);
    assert.equal(await page.isVisible('#again'), false);
    await page.click('#field');
    const run = await finished(page);
    assert.equal(run.status, '0');
    assert.match(run.console, /^pocet nakladu: \d+<$/);
    assert.equal(await page.isVisible('#again'), true);
    for (const gone of ['#start', '#end', '#buttons']) assert.equal(await page.isVisible(gone), false, gone);
    assert.equal(await page.isVisible('#field'), true);
    await page.close();
  });

  test('keys typed into the controls stay there and leave the run alone', async () => {
    const page = await web.context.newPage();
    await page.goto(web.base + '?faithful');
    await fieldDrawn(page);
    await page.click('#seed');
    await page.keyboard.type('42');
    assert.equal(await page.inputValue('#seed'), '42');
    assert.equal(await page.$('#status[data-status]'), null);
    await page.keyboard.press('Enter');
    await page.waitForURL(`${web.base}?seed=42&interactive`);
    await fieldDrawn(page);
    await page.click('#field');
    await page.keyboard.press('q');
    assert.equal((await finished(page)).status, '0');
    await page.close();
  });

  // Paused, the figures give the pace that resuming will take. A run that
  // starts slower than a tick a second can be slowed further by the keys.
  for (const { start, below } of [{ start: 'delay=0', below: 'at 1/s' },
                                  { start: 'delay=2000', below: 'at 1 tick every 8 s' }]) {
    test(`the slider takes an interactive run from ${start} to its pace, whatever the pace was`, async () => {
      const page = await web.context.newPage();
      await page.goto(`${web.base}?seed=5&interactive&${start}`);
      await fieldDrawn(page);
      await page.keyboard.press(' ');
      const resumes = async text => page.waitForFunction(
        expected => document.getElementById('figures').textContent.includes(`paused, resumes ${expected} `), text);
      for (const [position, text] of [[12, 'at 4,096/s'], [0, 'at 1/s'], [26, 'at 67,108,864/s'], [27, 'flat out'], [3, 'at 8/s']]) {
        await setSlider(page, position);
        await resumes(text);
      }
      assert.equal(await page.evaluate(() => location.search), '?seed=5&rate=8&interactive');
      for (let i = 0; i < 6; ++i) await page.keyboard.press('-');
      await resumes(below);
      await setSlider(page, 1);
      await resumes('at 2/s');
      await page.keyboard.press('q');
      assert.equal((await finished(page)).status, '0');
      await page.close();
    });
  }

  // The address runs what is showing, and the slider says its pace, whatever
  // key moved it: a rate that is no doubling halves and doubles as it is.
  test('the pace keys take the slider and the address along, to the pace itself', async () => {
    const page = await web.context.newPage();
    await page.goto(`${web.base}?seed=5&rate=100000&interactive=1`);
    await fieldDrawn(page);
    const kept = async (rate, text) => {
      await page.waitForFunction(search => location.search === search, `?seed=5&rate=${rate}&interactive`);
      assert.equal((await controls(page))['pace-shown'], text);
    };
    await page.keyboard.press('-');
    await kept(50000, '50,000 ticks a second');
    await page.keyboard.press('+');
    await page.keyboard.press('+');
    await kept(200000, '200,000 ticks a second');
    // Start runs that pace again.
    await Promise.all([page.waitForURL(`${web.base}?seed=5&rate=200000&interactive`), page.click('#start')]);
    await fieldDrawn(page);
    assert.equal((await controls(page))['pace-shown'], '200,000 ticks a second');
    await page.keyboard.press('q');
    assert.equal((await finished(page)).status, '0');
    await page.close();
  });

  // Paused, a run reaches no ticks; slower from flat out halves what it was
  // reaching before the pause, not one tick a second.
  test('paused at flat out, one - halves the speed the run reached', async () => {
    const page = await web.context.newPage();
    await page.goto(`${web.base}?seed=5&interactive&delay=0`);
    await page.waitForFunction(() => {
      const match = /^tick [\d,]+ · ([\d,]+)\/s /.exec(document.getElementById('figures').textContent);
      return match && Number(match[1].replace(/,/g, '')) > 10000;
    }, null, { timeout: 60_000 });
    await page.keyboard.press(' ');
    await page.waitForFunction(() => / · paused, resumes flat out · /.test(document.getElementById('figures').textContent));
    await page.keyboard.press('-');
    const handle = await page.waitForFunction(() => {
      const match = / · paused, resumes at ([\d,]+)\/s · /.exec(document.getElementById('figures').textContent);
      return match && Number(match[1].replace(/,/g, ''));
    });
    const rate = await handle.jsonValue();
    assert.ok(rate >= 5000, `resumes at ${rate}/s`);
    await page.waitForFunction(search => location.search === search, `?seed=5&rate=${rate}&interactive`);
    await page.keyboard.press('q');
    assert.equal((await finished(page)).status, '0');
    await page.close();
  });

  test('at the end the figures and the title say it ended, not paused', async () => {
    const page = await web.context.newPage();
    await page.goto(`${web.base}?seed=5&interactive&delay=0`);
    await fieldDrawn(page);
    await page.keyboard.press(' ');
    await page.waitForFunction(() => / · paused/.test(document.getElementById('figures').textContent));
    await page.keyboard.press('q');
    const run = await finished(page);
    const loads = /^pocet nakladu: (\d+)<$/.exec(run.console)[1];
    const figures = await page.textContent('#figures');
    assert.match(figures, new RegExp(`^tick [\\d,]+ · ended · ${loads}/\\d+ loads · \\d+ heaps?$`));
    assert.equal(await page.title(), `colony · ${figures}`);
    await page.close();
  });

  // Refusals of the page's own: what a command line cannot hold, and two
  // downloads under one name.
  for (const [query, line] of [
    ['?ticks=5%00', 'colony: an option holds a NUL (%00), which no command line can (see ?help)'],
    ['?stats=x.csv&record=y/x.csv', "colony: record and stats name the same file, 'x.csv' (see ?help)"],
  ]) {
    test(`${query} is refused with status 2 and runs nothing`, async () => {
      const page = await web.context.newPage();
      assert.deepEqual(await runPage(page, web.base, query), { status: '2', console: line });
      assert.equal(await page.isVisible('#field'), false);
      await page.close();
    });
  }

  test('opened as a file, the page says what to run instead', async () => {
    const context = await web.browser.newContext();
    const page = await context.newPage();
    await page.goto(pathToFileURL(join(kWebDir, 'index.html')).href);
    const run = await finished(page);
    assert.match(run.console, /^colony: this page runs only when served, .* run `make serve` and open http:\/\/127\.0\.0\.1:8000\/$/);
    assert.equal(await page.isVisible('#stage #console'), true);
    await context.close();
  });

  // A first visit shows heaps forming at a pace to watch, its command line
  // in the address; the faithful run is one click away.
  test('no query is an interactive run at a watchable pace; ?faithful is the original\'s run', async () => {
    const page = await web.context.newPage();
    await page.goto(web.base);
    await fieldDrawn(page);
    assert.equal(page.url(), `${web.base}?rate=32768&interactive`);
    assert.equal(await page.isVisible('#buttons'), true);
    assert.equal((await controls(page))['pace-shown'], '32,768 ticks a second');
    assert.match((await page.textContent('#run')).replace(/\s+/g, ' '), /faithful run: the original's own, 30 ms a tick, seeded by the clock, any key ends it/);
    await Promise.all([page.waitForURL(`${web.base}?faithful`), page.click('#faithful')]);
    await fieldDrawn(page);
    assert.equal(await page.isVisible('#buttons'), false);
    assert.equal((await controls(page))['pace-shown'], '30 ms a tick');
    await page.keyboard.press('x');
    const run = await finished(page);
    assert.equal(run.status, '0');
    assert.match(run.console, /^pocet nakladu: \d+<$/);
    await page.close();
  });

  // A query typed by hand is the command line; what the page writes itself
  // keeps the pace the visitor had.
  test('run again after an error, or after help, keeps the visitor\'s pace', async () => {
    const page = await web.context.newPage();
    await page.goto(web.base);
    await fieldDrawn(page);
    await setSlider(page, 12);
    await page.goto(`${web.base}?field=640x400&ticks=5`);
    assert.equal((await finished(page)).status, '0');
    assert.equal((await controls(page))['pace-shown'], '30 ms a tick');
    await page.goto(`${web.base}?rate=4096&interactive`);
    await fieldDrawn(page);
    for (const query of ['?seed=abc', '?help']) {
      await runPage(page, web.base, query);
      assert.equal((await controls(page))['pace-shown'], '4,096 ticks a second', query);
      await Promise.all([page.waitForURL(`${web.base}?rate=4096&interactive`), page.click('#again')]);
      await fieldDrawn(page);
    }
    await page.keyboard.press('q');
    assert.equal((await finished(page)).status, '0');
    // A new tab that never ran has the first visit's pace.
    const fresh = await web.context.newPage();
    await runPage(fresh, web.base, '?sede=5');
    assert.equal((await controls(fresh))['pace-shown'], '32,768 ticks a second');
    await page.close();
    await fresh.close();
  });

  test('? shows the keys over the field as the window does; the next key hides them', async () => {
    const page = await web.context.newPage();
    await page.goto(`${web.base}?seed=5&interactive&rate=1000`);
    await fieldDrawn(page);
    assert.equal(await page.isVisible('#keys'), false);
    await page.keyboard.press('?');
    await page.waitForSelector('#keys', { state: 'visible' });
    assert.match(await page.textContent('#keys'), /^space {7}pause \/ resume\n[^]*the next key hides them\n$/);
    await page.keyboard.press('x');
    await page.waitForSelector('#keys', { state: 'hidden' });
    await page.keyboard.press('q');
    assert.equal((await finished(page)).status, '0');
    await page.close();
  });

  test('under the conserving rules the chart draws the loads held', async () => {
    const page = await web.context.newPage();
    await runPage(page, web.base, '?seed=4&ticks=20000&delay=0&rules=conserving');
    await page.waitForFunction(() => document.getElementById('chart').dataset.last?.startsWith('20000,'));
    const held = await page.evaluate(() => {
      const canvas = document.getElementById('chart');
      const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
      let white = 0;
      for (let i = 0; i < data.length; i += 4) if (data[i] === 255 && data[i + 1] === 255 && data[i + 2] === 255) ++white;
      return { white, held: Number(canvas.dataset.held) };
    });
    assert.ok(held.held >= 0 && held.held <= 10, `${held.held} held`);
    assert.ok(held.white > 20, `${held.white} pixels of the held line`);
    await page.close();
  });

  test('an error stands in the field\'s place, large, with its status', async () => {
    const native = spawnSync(kNative, ['--carriers=0'], { encoding: 'latin1' });
    const page = await web.context.newPage();
    const run = await runPage(page, web.base, '?carriers=0');
    assert.deepEqual(run, { status: '2', console: inQueryWords(native.stderr.replace(/\n$/, '')) });
    assert.equal(await page.isVisible('#field'), false);
    assert.equal(await page.isVisible('#stage #console'), true);
    assert.equal(await page.textContent('#stage #status'), 'exit status 2');
    const size = await page.$eval('#console', element => parseFloat(getComputedStyle(element).fontSize));
    assert.ok(size >= 20, `${size}px`);
    await page.close();
  });

  // The help speaks the query: every option of the program's --help by the
  // name the query gives it, and the keys a page has.
  test('?help lists the query\'s names for every option and the page\'s keys, left-aligned', async () => {
    const native = spawnSync(kNative, ['--help'], { encoding: 'latin1' });
    const options = [...native.stdout.matchAll(/^ {2}(?:-\w, )?--([a-z-]+)(?: (\S+))? /gm)]
      .map(([, name, value]) => (value ? `${name}=${value}` : name));
    assert.ok(options.length > 15, options.join(' '));
    const page = await web.context.newPage();
    const run = await runPage(page, web.base, '?help');
    assert.equal(run.status, '0');
    assert.equal(await page.isVisible('#field'), false);
    assert.equal(await page.isVisible('#console'), false);
    const help = await page.evaluate(() => {
      const element = document.getElementById('help');
      const [names, keys] = element.querySelectorAll('dl');
      return { names: [...names.querySelectorAll('dt')].map(dt => dt.textContent),
               keys: [...keys.querySelectorAll('dt')].map(dt => dt.textContent),
               text: element.textContent, align: getComputedStyle(element).textAlign };
    });
    assert.deepEqual(help.names, options);
    assert.ok(help.keys.includes('space') && help.keys.includes('Tab'), help.keys.join(', '));
    assert.doesNotMatch(help.text, /--[a-z]|Ctrl-Z|terminal view|F11/);
    assert.match(help.text, /carriers=40 loads=1200/);
    assert.match(help.text, /cyan is a load, magenta an empty carrier, white a loaded one/);
    assert.equal(help.align, 'left');
    await page.close();
  });

  test('an error names the query\'s parameters, not the command line\'s options', async () => {
    const page = await web.context.newPage();
    for (const [query, line] of [
      ['?sede=5', "colony: 'sede=5' was not expected; did you mean seed? (see ?help)"],
      ['?ticks=0', "colony: ticks takes a whole number from 1 up, not '0' (see ?help)"],
    ]) {
      assert.deepEqual(await runPage(page, web.base, query), { status: '2', console: line });
    }
    await page.close();
  });

  test('no request left 127.0.0.1, the page kept to its policy, and nothing was thrown uncaught', () => {
    assert.deepEqual(web.offsite, []);
    assert.deepEqual(web.refused, []);
    assert.deepEqual(web.thrown, []);
  });
});
