// The page at a phone's size and a desktop's, in the real browser: nothing
// wider than the screen, every control reached by Tab in order with a
// visible focus and no run ended by it, and the help read from its first line.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { fieldDrawn, finished, openBrowser, runPage } from './browser.mjs';

const kSizes = [{ name: 'phone', width: 390, height: 844 }, { name: 'desktop', width: 1280, height: 800 }];

// What Tab reaches after the field in an interactive run, by id or by words.
const kTabOrder = ['seed', 'carriers', 'loads', 'field-size', 'start-point', 'rules', 'pace', 'start',
                   'pause / resume', 'step', 'snapshot', 'end', 'faithful'];

async function sideways(page) {
  return page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
}

// The focused element's name, and whether its outline shows.
async function focused(page) {
  return page.evaluate(() => {
    const element = document.activeElement;
    const style = getComputedStyle(element);
    return { name: element.id && element.tagName !== 'BUTTON' ? element.id : element.textContent.trim(),
             outlined: style.outlineStyle !== 'none' && parseFloat(style.outlineWidth) >= 2,
             ring: style.outlineColor };
  });
}

describe('the page\'s layout', () => {
  let web;
  before(async () => {
    web = await openBrowser();
  });
  after(async () => {
    await web?.close();
  });

  for (const { name, width, height } of kSizes) {
    test(`${name} (${width} x ${height}): no sideways scroll; Tab reaches every control in order, outlined, and ends nothing`, async () => {
      const page = await web.context.newPage();
      await page.setViewportSize({ width, height });
      await page.goto(`${web.base}?seed=5&interactive&rate=1000`);
      await fieldDrawn(page);
      await page.waitForFunction(() => document.getElementById('figures').textContent !== '');
      assert.equal(await sideways(page), 0);
      const shown = await page.$eval('#pace-shown', element => element.getBoundingClientRect().right);
      assert.ok(shown <= width, `the pace's words end at ${shown}`);
      assert.equal((await focused(page)).name, 'field');
      const reached = [];
      for (let i = 0; i < kTabOrder.length; ++i) {
        await page.keyboard.press('Tab');
        const { name: control, outlined } = await focused(page);
        assert.ok(outlined, `${control} shows its focus`);
        reached.push(control);
      }
      assert.deepEqual(reached, kTabOrder);
      for (let i = 0; i < kTabOrder.length; ++i) await page.keyboard.press('Shift+Tab');
      // The field shows the same ring as every control.
      assert.deepEqual(await focused(page), { name: 'field', outlined: true, ring: 'rgb(255, 255, 85)' });
      assert.equal(await page.$('#status[data-status]'), null, 'the run goes on');
      await page.keyboard.press('q');
      assert.equal((await finished(page)).status, '0');
      await page.close();
    });

    // Read down the page as a whole, never in a box cut off mid-line: each
    // name and its words inside the screen's width.
    test(`${name}: ?help is read from its first line, no wider than the screen`, async () => {
      const page = await web.context.newPage();
      await page.setViewportSize({ width, height });
      await runPage(page, web.base, '?help');
      const seen = await page.evaluate(() => {
        const help = document.getElementById('help');
        const box = help.firstElementChild.getBoundingClientRect();
        const stage = document.getElementById('stage');
        const outside = [...help.querySelectorAll('dt, dd, p')].filter(element => {
          const place = element.getBoundingClientRect();
          return place.left < 0 || place.right > window.innerWidth;
        }).length;
        return { first: help.firstElementChild.textContent.slice(0, 6), top: box.top, left: box.left,
                 scrolled: window.scrollY, outside, clipped: stage.scrollHeight > stage.clientHeight + 1 };
      });
      assert.equal(seen.first, 'Usage:');
      assert.ok(seen.top >= 0 && seen.top < height && seen.left >= 0, `the first line at ${seen.left}, ${seen.top}`);
      assert.equal(seen.scrolled, 0);
      assert.equal(seen.outside, 0);
      assert.equal(seen.clipped, false, 'the help is cut off in a box');
      assert.equal(await sideways(page), 0);
      await page.close();
    });
  }

  test('phone: the controls stand in one column, their names beside them', async () => {
    const page = await web.context.newPage();
    await page.setViewportSize({ width: 360, height: 780 });
    await page.goto(`${web.base}?seed=5&interactive&rate=1000`);
    await fieldDrawn(page);
    const lefts = await page.evaluate(() => ['seed', 'carriers', 'loads', 'rules', 'pace'].map(
      id => Math.round(document.getElementById(id).getBoundingClientRect().left)));
    assert.equal(new Set(lefts).size, 1, `the controls start at ${lefts}`);
    assert.equal(await sideways(page), 0);
    await page.keyboard.press('q');
    assert.equal((await finished(page)).status, '0');
    await page.close();
  });

  // Without --interactive any key ends the run: Tab is the page's, not one.
  test('in the faithful run Tab moves the focus and ends nothing; a key in the field ends it', async () => {
    const page = await web.context.newPage();
    await page.goto(`${web.base}?faithful`);
    await fieldDrawn(page);
    await page.keyboard.press('Tab');
    await page.keyboard.type('5');
    assert.equal(await page.inputValue('#seed'), '5');
    for (let i = 0; i < 8; ++i) await page.keyboard.press('Tab');
    assert.equal((await focused(page)).name, 'end');
    await page.keyboard.press('x');
    assert.equal(await page.$('#status[data-status]'), null, 'the run goes on');
    await page.focus('#field');
    await page.keyboard.press('x');
    const run = await finished(page);
    assert.equal(run.status, '0');
    assert.match(run.console, /^pocet nakladu: \d+<$/);
    await page.close();
  });

  test('no request left 127.0.0.1, the page kept to its policy, and nothing was thrown uncaught', () => {
    assert.deepEqual(web.offsite, []);
    assert.deepEqual(web.refused, []);
    assert.deepEqual(web.thrown, []);
  });
});
