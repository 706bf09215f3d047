#!/usr/bin/env node
// Serves a directory of static files (the web build's page) on 127.0.0.1.
//   node tools/serve.mjs [DIR] [PORT]    (PORT 0: any free one)
// Only GET and HEAD, only regular files inside the real DIR, asked for by a
// Host naming this server; a request that cannot be read is answered 400 and
// the server goes on.
import { createHash } from 'node:crypto';
import { constants, createReadStream } from 'node:fs';
import { open, readlink, realpath, stat } from 'node:fs/promises';
import { createServer } from 'node:http';
import { extname, join, sep } from 'node:path';
import { pipeline } from 'node:stream/promises';
import { fileURLToPath } from 'node:url';

const kTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.json': 'application/json',
  '.txt': 'text/plain; charset=utf-8',
  '.csv': 'text/csv; charset=utf-8',
  '.png': 'image/png',
  '.gif': 'image/gif',
  '.svg': 'image/svg+xml',
};

// Every answer: no sniffing a type, no framing, no referrer sent on.
const kCommonHeaders = {
  'X-Content-Type-Options': 'nosniff',
  'Referrer-Policy': 'no-referrer',
  'Cache-Control': 'no-cache',
};
const kStrictPolicy = "default-src 'none'; frame-ancestors 'none'; base-uri 'none'; form-action 'none'";

// A page larger than this gets no allowance for its inline scripts and styles
// rather than being held in memory to hash them.
const kMaxHashedPage = 1 << 20;

// Nonblocking, so that a FIFO swapped in cannot hold a thread; the last
// component no link, so what was checked is what is opened.
const kOpenFlags = constants.O_RDONLY | constants.O_NOFOLLOW | constants.O_NONBLOCK;

// The policy for an HTML page: its own inline scripts and styles by hash,
// scripts and the wasm module from this server, nothing from elsewhere.
function pagePolicy(html) {
  const hashes = tag => {
    const found = [];
    const elements = new RegExp(`<${tag}(\\s[^>]*)?>([\\s\\S]*?)</${tag}`, 'gi');
    for (const [, attributes, text] of html.matchAll(elements)) {
      if (/\bsrc\s*=/i.test(attributes ?? '')) continue;
      // The browser hashes the text after its parser has made every line end LF.
      const digest = createHash('sha256').update(text.replace(/\r\n?/g, '\n')).digest('base64');
      found.push(` 'sha256-${digest}'`);
    }
    return found.join('');
  };
  return `default-src 'none'; script-src 'self' 'wasm-unsafe-eval'${hashes('script')}; ` +
    `style-src 'self'${hashes('style')}; img-src 'self' data:; connect-src 'self'; ` +
    "base-uri 'none'; form-action 'self'; frame-ancestors 'none'";
}

// { path, pathname, search }: the request's path decoded, as a file name
// under root, and as asked; null when it is no path.
function requestedPath(url) {
  if (!url.startsWith('/')) return null;
  let parsed, path;
  try {
    parsed = new URL(url, 'http://localhost');
    path = decodeURIComponent(parsed.pathname);
  } catch {
    return null;
  }
  if (path.includes('\0')) return null;
  return { path, pathname: parsed.pathname, search: parsed.search };
}

function inside(root, path) {
  return root === sep ? path.startsWith(sep) : path === root || path.startsWith(root + sep);
}

// The Host values that name this server: a page from any other name (DNS
// rebinding) gets nothing.
function hostsFor(address, port) {
  const names = ['localhost', '127.0.0.1', '[::1]', address.includes(':') ? `[${address}]` : address];
  const hosts = new Set(names.map(name => `${name}:${port}`));
  if (port === 80) for (const name of names) hosts.add(name);
  return hosts;
}

// { handle, size, directory } of the file asked for, or the status to answer
// instead. The opened file itself is checked (by its name in /proc, so
// without /proc nothing is served), as a link or a FIFO may have taken the
// name since its path was resolved.
async function openInside(realRoot, path) {
  let real;
  try {
    real = await realpath(join(realRoot, path));
  } catch {
    return 404;
  }
  if (!inside(realRoot, real)) return 404;
  let handle;
  try {
    handle = await open(real, kOpenFlags);
  } catch (error) {
    return error.code === 'EMFILE' || error.code === 'ENFILE' ? 503 : 404;
  }
  try {
    const opened = await readlink(`/proc/self/fd/${handle.fd}`);
    const info = await handle.stat();
    if (!inside(realRoot, opened) || !(info.isFile() || info.isDirectory())) throw new Error('not served');
    return { handle, size: info.size, directory: info.isDirectory() };
  } catch {
    await handle.close();
    return 404;
  }
}

async function answer(realRoot, hosts, request, response) {
  const reply = (status, headers = {}) =>
    response.writeHead(status, { ...kCommonHeaders, 'Content-Security-Policy': kStrictPolicy, ...headers }).end();
  if (!hosts.has(String(request.headers.host).toLowerCase())) return reply(421);
  if (request.method !== 'GET' && request.method !== 'HEAD') return reply(405, { Allow: 'GET, HEAD' });
  const asked = requestedPath(request.url);
  if (asked === null) return reply(400);
  const indexed = asked.path.endsWith('/');
  const name = indexed ? `${asked.path}index.html` : asked.path;
  const file = await openInside(realRoot, name);
  if (typeof file === 'number') return reply(file, file === 503 ? { 'Retry-After': '1' } : {});
  const { handle, size, directory } = file;
  let handed = false;
  try {
    if (directory) {
      if (indexed) return reply(404);
      // One leading slash, so the way on is never to another host.
      return reply(301, { Location: `/${asked.pathname.replace(/^\/+/, '')}/${asked.search}` });
    }
    const type = kTypes[extname(name).toLowerCase()] ?? 'application/octet-stream';
    const headers = { ...kCommonHeaders, 'Content-Type': type, 'Content-Length': size };
    let page = null;
    if (type.startsWith('text/html') && size <= kMaxHashedPage) {
      page = Buffer.alloc(size);
      const { bytesRead } = await handle.read(page, 0, size, 0);
      page = page.subarray(0, bytesRead);
      headers['Content-Length'] = page.length;
    }
    headers['Content-Security-Policy'] =
      type.startsWith('text/html') ? pagePolicy(page?.toString() ?? '') : kStrictPolicy;
    response.writeHead(200, headers);
    if (request.method === 'HEAD' || size === 0) return response.end();
    if (page !== null) return response.end(page);
    // No more than the length announced, should the file grow meanwhile.
    const body = createReadStream(null, { fd: handle, start: 0, end: size - 1 });
    handed = true;
    await pipeline(body, response);
  } finally {
    if (!handed) await handle.close();
  }
}

// Resolves to the listening server; its address is server.address().
export async function serve(directory, port = 0) {
  const realRoot = await realpath(directory);
  if (!(await stat(realRoot)).isDirectory())
    throw Object.assign(new Error(`${directory} is no folder`), { code: 'ENOTDIR' });
  let hosts;
  const server = createServer((request, response) => {
    answer(realRoot, hosts, request, response).catch(() => {
      // A body cut short is no answer: the client sees the connection drop.
      if (response.headersSent) return response.destroy();
      response.writeHead(500, kCommonHeaders).end();
    });
  });
  return new Promise((done, fail) => {
    server.once('error', fail);
    server.listen(port, '127.0.0.1', () => {
      server.off('error', fail);
      const { address, port: listening } = server.address();
      hosts = hostsFor(address, listening);
      done(server);
    });
  });
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const [directory = 'build/web', port = '8000'] = process.argv.slice(2);
  const refuse = (message, status) => {
    console.error(`serve.mjs: ${message}`);
    process.exit(status);
  };
  if (!/^[0-9]{1,5}$/.test(port) || Number(port) > 65535)
    refuse(`PORT takes a whole number from 0 to 65535, not '${port}'`, 2);
  let server;
  try {
    server = await serve(directory, Number(port));
  } catch (error) {
    if (error.code === 'ENOENT') refuse(`no folder '${directory}' to serve (make web builds it)`, 2);
    if (error.code === 'ENOTDIR') refuse(`'${directory}' is not a folder; give the folder to serve`, 2);
    refuse(`cannot serve on 127.0.0.1:${port}: ${error.code ?? error.message}`, 1);
  }
  console.log(`colony is served at http://127.0.0.1:${server.address().port}/`);
}
