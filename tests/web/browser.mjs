// The web build served on 127.0.0.1 and opened in Debian's chromium, headless,
// through playwright-core. Shared by the tests and the bench.
import { existsSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

import { serve } from '../../tools/serve.mjs';

export const kRoot = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
export const kChromium = '/usr/bin/chromium';
export const kWebDir = process.env.COLONY_WEB_DIR ?? join(kRoot, 'build', 'web');
export const kNative = process.env.COLONY_BINARY ?? join(kRoot, 'build', 'colony');

// Why the page cannot be tested here, or null. A test never skips for it: it
// fails saying so.
function missingTool() {
  if (!existsSync(join(kWebDir, 'index.html'))) return `no page built in ${kWebDir} (make web builds it)`;
  if (!existsSync(kChromium)) return `no ${kChromium} (make setup-browser installs Debian's chromium)`;
  return null;
}

// { base, browser, context, offsite, refused, thrown, close }: offsite lists
// every request for an address other than the server's, each refused;
// refused, what the server's Content-Security-Policy kept the page from
// doing; thrown, the errors no code of the page caught.
export async function openBrowser() {
  const missing = missingTool();
  if (missing) throw new Error(missing);
  const { chromium } = await import('playwright-core');
  const server = await serve(kWebDir, 0);
  const base = `http://127.0.0.1:${server.address().port}/`;
  const browser = await chromium.launch({ executablePath: kChromium, headless: true });
  const context = await browser.newContext({ acceptDownloads: true, viewport: { width: 800, height: 660 } });
  const offsite = [];
  const refused = [];
  const thrown = [];
  context.on('console', message => {
    if (message.text().includes('Content Security Policy')) refused.push(message.text());
  });
  context.on('page', page => page.on('pageerror', error => thrown.push(`${page.url()}: ${error.message}`)));
  await context.route('**/*', route => {
    const url = route.request().url();
    if (url.startsWith(base) || url.startsWith('data:') || url.startsWith('blob:')) return route.continue();
    offsite.push(url);
    return route.abort();
  });
  const close = async () => {
    await browser.close();
    await new Promise(done => server.close(done));
  };
  return { base, browser, context, offsite, refused, thrown, close };
}

// Opens the page at query and waits for the run's exit status.
export async function runPage(page, base, query, timeout = 120_000) {
  await page.goto(base + query);
  return finished(page, timeout);
}

// { status, console } once the run has ended.
export async function finished(page, timeout = 120_000) {
  const status = await page.waitForSelector('#status[data-status]', { timeout });
  return {
    status: await status.getAttribute('data-status'),
    console: (await page.textContent('#console')).replace(/\n$/, ''),
  };
}

// Once the field shows a frame; the page has then heard whether the run is
// interactive.
export async function fieldDrawn(page) {
  await page.waitForFunction(() => document.getElementById('field').getContext('2d')
                                        .getImageData(0, 0, 320, 200).data.some(v => v === 85));
}

// The canvas read back as colour indices, by the four colours of the field;
// 255 for a pixel of any other colour.
export async function fieldIndices(page) {
  const text = await page.evaluate(() => {
    const canvas = document.getElementById('field');
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    const colors = { '0,0,0': '0', '85,255,255': '1', '255,85,255': '2', '255,255,255': '3' };
    let out = '';
    for (let i = 0; i < data.length; i += 4) out += colors[`${data[i]},${data[i + 1]},${data[i + 2]}`] ?? 'x';
    return out;
  });
  return Uint8Array.from(text, c => (c === 'x' ? 255 : Number(c)));
}

// A line of the native program's standard error as the page says it: the
// query's names for the options, and its own help.
export function inQueryWords(line) {
  return line.replace(/ \(see --help\)$/, ' (see ?help)')
    .replace(/--([a-z][a-z-]*) (\d+|auto|window|terminal|none|faithful|conserving)\b/g, '$1=$2')
    .replace(/--([a-z][a-z-]*)/g, '$1');
}
