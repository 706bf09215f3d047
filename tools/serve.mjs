#!/usr/bin/env node
// Serves a directory of static files (the web build's page) on 127.0.0.1.
//   node tools/serve.mjs [DIR] [PORT]    (PORT 0: any free one)
// Only GET and HEAD, only files whose real path lies inside the real DIR; a
// request that cannot be read is answered 400 and the server goes on.
import { createServer } from 'node:http';
import { readFile, realpath, stat } from 'node:fs/promises';
import { extname, join, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

const kTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
};

// The request's path as a file name under root, or null when it is no path.
function requestedPath(url) {
  if (!url.startsWith('/')) return null;
  let path;
  try {
    path = decodeURIComponent(new URL(url, 'http://localhost').pathname);
  } catch {
    return null;
  }
  if (path.includes('\0')) return null;
  return path.endsWith('/') ? `${path}index.html` : path;
}

// The real path of the file asked for, when it is a file inside realRoot.
async function fileInside(realRoot, path) {
  let real;
  try {
    real = await realpath(join(realRoot, path));
  } catch {
    return null;
  }
  if (!real.startsWith(realRoot + sep)) return null;
  try {
    return (await stat(real)).isFile() ? real : null;
  } catch {
    return null;
  }
}

async function answer(realRoot, request, response) {
  if (request.method !== 'GET' && request.method !== 'HEAD') {
    response.writeHead(405, { Allow: 'GET, HEAD' }).end();
    return;
  }
  const path = requestedPath(request.url);
  if (path === null) {
    response.writeHead(400).end();
    return;
  }
  const file = await fileInside(realRoot, path);
  let body;
  try {
    body = file === null ? null : await readFile(file);
  } catch {
    body = null;
  }
  if (body === null) {
    response.writeHead(404).end();
    return;
  }
  response.writeHead(200, {
    'Content-Type': kTypes[extname(file)] ?? 'application/octet-stream',
    'Content-Length': body.length,
    'Cache-Control': 'no-cache',
  });
  response.end(request.method === 'HEAD' ? undefined : body);
}

// Resolves to the listening server; its address is server.address().
export async function serve(directory, port = 0) {
  const realRoot = await realpath(directory);
  const server = createServer((request, response) => {
    answer(realRoot, request, response).catch(() => {
      if (!response.headersSent) response.writeHead(500);
      response.end();
    });
  });
  return new Promise((done, fail) => {
    server.once('error', fail);
    server.listen(port, '127.0.0.1', () => {
      server.off('error', fail);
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
    if (error.code === 'ENOENT' || error.code === 'ENOTDIR')
      refuse(`no folder '${directory}' to serve (make web builds it)`, 2);
    refuse(`cannot serve on 127.0.0.1:${port}: ${error.code ?? error.message}`, 1);
  }
  console.log(`colony is served at http://127.0.0.1:${server.address().port}/`);
}
