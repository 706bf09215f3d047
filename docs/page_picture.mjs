// The page's pictures, as headless chromium shows them:
//   node docs/page_picture.mjs OUTPUT.png                  a seeded run of three
//                                                          million ticks, ended
//   node docs/page_picture.mjs OUTPUT.png WIDTHxHEIGHT     the page at that size,
//     an interactive run paused past three million ticks, the whole page
// (COLONY_WEB_DIR: the built page)
import { fieldDrawn, openBrowser, runPage } from '../tests/web/browser.mjs';

const [output, size] = process.argv.slice(2);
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
    await page.screenshot({ path: output, fullPage: true });
  }
} finally {
  await web.close();
}
