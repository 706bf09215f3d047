// The README's picture of the page: a seeded run of three million ticks,
// as headless chromium shows it.
//   node docs/page_picture.mjs OUTPUT.png   (COLONY_WEB_DIR: the built page)
import { openBrowser, runPage } from '../tests/web/browser.mjs';

const output = process.argv[2];
if (!output) {
  console.error('usage: node docs/page_picture.mjs OUTPUT.png');
  process.exit(2);
}
const web = await openBrowser();
try {
  const page = await web.context.newPage();
  const run = await runPage(page, web.base, '?seed=1&ticks=3000000&delay=0');
  if (run.status !== '0') throw new Error(`the page's run ended with status ${run.status}`);
  await page.screenshot({ path: output });
} finally {
  await web.close();
}
