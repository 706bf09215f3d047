// The page's scripts and the node scripts that test, bench and serve it, as
// `make format-check` checks them.
import js from '@eslint/js';
import globals from 'globals';

// The page's inline scripts, each at its own lines, so that a finding names
// the line of the page it is on.
const inlineScripts = {
  preprocess(text) {
    const blocks = [];
    for (const match of text.matchAll(/(<script(?![^>]*\bsrc\s*=)[^>]*>)([\s\S]*?)<\/script>/gi)) {
      const before = text.slice(0, match.index + match[1].length);
      const lines = before.split('\n').length - 1;
      const column = before.length - before.lastIndexOf('\n') - 1;
      blocks.push({ text: '\n'.repeat(lines) + ' '.repeat(column) + match[2], filename: `${blocks.length}.js` });
    }
    return blocks;
  },
  postprocess: messages => messages.flat(),
  supportsAutofix: false,
};

export default [
  { ignores: ['build/', 'build-*/', 'node_modules/'] },
  js.configs.recommended,
  {
    files: ['**/*.mjs'],
    languageOptions: { ecmaVersion: 2022, sourceType: 'module', globals: globals.node },
  },
  // What runs inside the page, handed to playwright as functions.
  {
    files: ['tests/web/**/*.mjs', 'bench/web.mjs', 'docs/page_picture.mjs'],
    languageOptions: { globals: { ...globals.node, ...globals.browser } },
  },
  { files: ['**/*.html'], plugins: { page: { processors: { scripts: inlineScripts } } }, processor: 'page/scripts' },
  {
    files: ['**/*.html/*.js'],
    languageOptions: { ecmaVersion: 2022, sourceType: 'script', globals: globals.browser },
    // The module's settings, read by colony.js.
    rules: { 'no-unused-vars': ['error', { varsIgnorePattern: '^Module$' }] },
  },
];
