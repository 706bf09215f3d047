// The page's pictures, as headless chromium shows them:
//   node docs/page_picture.mjs OUTPUT.png                  a seeded run of three
//                                                          million ticks, ended
//   node docs/page_picture.mjs OUTPUT.png WIDTHxHEIGHT     the page at that size,
//     an interactive run paused past three million ticks, the whole page
//   node docs/page_picture.mjs OUTPUT.png focus            that run's field at
//     800 x 660 with the focus Tab gives it, and its ring
// (COLONY_WEB_DIR: the built page)
import { fieldDrawn, openBrowser, runPage } from '../tests/web/browser.mjs';

const [output, asked] = process.argv.slice(2);
const focus = asked === 'focus';
const size = focus ? '800x660' : asked;
const [width, height] = (size ?? '').split('x').map(Number);
if (!output || (size !== undefined && !(width > 0 && height > 0))) {
  console.error('usage: node docs/page_picture.mjs OUTPUT.png [WIDTHxHEIGHT]');
  process.exit(2);
}
const web = await openBrowser();
try {
  const page = await web.context.newPage();
  if (size === undefined) {
    const run = await runPage(page, web.base, '?seed=1&ticks=3000000&delay=0');
    if (run.status !== '0') throw new Error(`the page's run ended with status ${run.status}`);
    await page.screenshot({ path: output });
  } else {
    await page.setViewportSize({ width, height });
    await page.goto(`${web.base}?seed=1&interactive&delay=0`);
    await fieldDrawn(page);
    await page.waitForFunction(() => {
      const match = /^tick ([\d,]+) /.exec(document.getElementById('figures').textContent);
      return match && Number(match[1].replace(/,/g, '')) >= 3_000_000;
    }, null, { timeout: 120_000 });
    await page.keyboard.press(' ');
    await page.waitForFunction(() => / · paused, /.test(document.getElementById('figures').textContent));
    if (focus) {
      // Tab away and back: the focus as the keyboard gives it.
      await page.keyboard.press('Tab');
      await page.keyboard.press('Shift+Tab');
      const box = await page.$eval('#field', field => {
        const { x, y, width: w, height: h } = field.getBoundingClientRect();
        return { x, y, width: w, height: h };
      });
      await page.screenshot({ path: output, clip: { x: box.x - 12, y: box.y - 12, width: box.width + 24, height: box.height + 24 } });
    } else {
      await page.screenshot({ path: output, fullPage: true });
    }
  }
} finally {
  await web.close();
}
