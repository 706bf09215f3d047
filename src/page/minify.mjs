// The page's scripts as served, through Debian's terser: emscripten's
// colony.js, and the page's own inline scripts. Both share the page's global
// scope: colony.js's names are shortened around every name the page declares
// there, then the page's around colony.js's, and Module, through which they
// talk, is kept.
//   node minify.mjs colony.js IN OUT PAGE    (PAGE: the page, not yet minified)
//   node minify.mjs page IN OUT COLONY_JS    (COLONY_JS: the one minified)
import { readFileSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';

// Debian's node packages are found through NODE_PATH, as the build sets it.
const { minify } = createRequire(import.meta.url)('terser');

// The names a script declares at its top, where the other script sees them.
async function topNames(code) {
  const names = new Set();
  const result = await minify(code, {
    compress: false,
    mangle: false,
    output: { ast: true, code: false },
  });
  for (const statement of result.ast.body) {
    if (statement.definitions) for (const definition of statement.definitions) names.add(definition.name.name);
    if (statement.name) names.add(statement.name.name);
  }
  return [...names];
}

async function shortened(code, reserved) {
  const result = await minify(code, {
    ecma: 2020,
    compress: { passes: 2 },
    mangle: { toplevel: true, reserved: ['Module', ...reserved] },
    toplevel: true,
  });
  return result.code;
}

const kScript = /(<script>)([\s\S]*?)(<\/script>)/g;

const [kind, input, output, other] = process.argv.slice(2);
const text = readFileSync(input, 'utf8');
if (kind === 'colony.js') {
  const reserved = [];
  for (const match of readFileSync(other, 'utf8').matchAll(kScript)) reserved.push(...await topNames(match[2]));
  writeFileSync(output, await shortened(text, reserved));
} else if (kind === 'page') {
  const reserved = await topNames(readFileSync(other, 'utf8'));
  let page = '';
  let at = 0;
  for (const match of text.matchAll(kScript)) {
    page += text.slice(at, match.index) + match[1] + await shortened(match[2], reserved) + match[3];
    at = match.index + match[0].length;
  }
  // The style without the spaces around its punctuation.
  page = (page + text.slice(at)).replace(/<style>[\s\S]*?<\/style>/, style => style.replace(/\s*([{}:;,>])\s*/g, '$1'));
  writeFileSync(output, page);
} else {
  throw new Error(`minify.mjs: no such kind ${kind}`);
}
