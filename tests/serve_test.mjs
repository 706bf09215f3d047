// tools/serve.mjs run as `make serve` runs it, against requests a hostile
// client would send.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { mkdtemp, mkdir, rm, symlink, writeFile } from 'node:fs/promises';
import { connect } from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';

const kServe = join(dirname(fileURLToPath(import.meta.url)), '..', 'tools', 'serve.mjs');
let work, server, port;

// Starts the server as a user does; resolves once it says where it listens.
async function start(...args) {
  const child = spawn(process.execPath, [kServe, ...args], { stdio: ['ignore', 'pipe', 'pipe'] });
  const lines = createInterface({ input: child.stdout });
  const [line] = await once(lines, 'line');
  return { child, port: Number(line.match(/:(\d+)\/$/)[1]) };
}

// Runs serve.mjs to its end: its status and standard error.
async function runToEnd(...args) {
  const child = spawn(process.execPath, [kServe, ...args], { stdio: ['ignore', 'ignore', 'pipe'] });
  let err = '';
  child.stderr.on('data', chunk => (err += chunk));
  const [status] = await once(child, 'exit');
  return { status, err };
}

// One raw request line; resolves to the status of the answer.
async function rawStatus(requestLine, method = 'GET') {
  const socket = connect(port, '127.0.0.1');
  await once(socket, 'connect');
  socket.write(`${requestLine.replace('METHOD', method)}\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n`);
  let text = '';
  socket.on('data', chunk => (text += chunk));
  await once(socket, 'close');
  return { status: Number(text.split(' ')[1]), text };
}

before(async () => {
  work = await mkdtemp(join(tmpdir(), 'serve-test-'));
  await mkdir(join(work, 'web', 'sub'), { recursive: true });
  await writeFile(join(work, 'web', 'index.html'), '<p>page</p>');
  await writeFile(join(work, 'web', 'sub', 'a.js'), 'let a;');
  await mkdir(join(work, 'web-private'));
  await writeFile(join(work, 'web-private', 'secret.txt'), 'secret');
  await writeFile(join(work, 'outside.txt'), 'outside');
  await symlink(join(work, 'outside.txt'), join(work, 'web', 'link.txt'));
  await symlink(join(work, 'web-private'), join(work, 'web', 'private'));
  await symlink(join(work, 'web', 'sub', 'a.js'), join(work, 'web', 'inner.js'));
  ({ child: server, port } = await start(join(work, 'web'), '0'));
});

after(async () => {
  server.kill();
  await once(server, 'exit');
  await rm(work, { recursive: true, force: true });
});

test('the page and the files inside are served, a link inside to inside too', async () => {
  for (const [path, body] of [['/', '<p>page</p>'], ['/sub/a.js', 'let a;'], ['/inner.js', 'let a;']]) {
    const response = await fetch(`http://127.0.0.1:${port}${path}`);
    assert.equal(response.status, 200, path);
    assert.equal(await response.text(), body, path);
  }
});

test('malformed requests get 400 and the server goes on serving', async () => {
  for (const line of ['METHOD /%ff HTTP/1.1', 'METHOD //[ HTTP/1.1', 'METHOD /a%00b HTTP/1.1',
    'METHOD * HTTP/1.1', 'METHOD http://[ HTTP/1.1']) {
    const { status } = await rawStatus(line);
    assert.equal(status, 400, line);
    assert.equal((await fetch(`http://127.0.0.1:${port}/`)).status, 200, `after ${line}`);
  }
});

test('nothing outside the folder: siblings, climbing, links out', async () => {
  for (const line of ['METHOD /%2e%2e%2fweb-private/secret.txt HTTP/1.1', 'METHOD /../outside.txt HTTP/1.1',
    'METHOD /%2e%2e/outside.txt HTTP/1.1', 'METHOD /link.txt HTTP/1.1', 'METHOD /private/secret.txt HTTP/1.1',
    'METHOD /sub HTTP/1.1', 'METHOD /nothing.html HTTP/1.1']) {
    const { status, text } = await rawStatus(line);
    assert.equal(status, 404, line);
    assert.ok(!text.includes('secret') && !text.includes('outside'), line);
  }
});

test('only GET and HEAD', async () => {
  const head = await rawStatus('METHOD /sub/a.js HTTP/1.1', 'HEAD');
  assert.equal(head.status, 200);
  assert.match(head.text, /Content-Length: 6\r\n/);
  assert.ok(!head.text.includes('let a;'));
  for (const method of ['POST', 'PUT', 'DELETE', 'OPTIONS', 'TRACE', 'PATCH']) {
    const { status, text } = await rawStatus('METHOD /sub/a.js HTTP/1.1', method);
    assert.equal(status, 405, method);
    assert.match(text, /Allow: GET, HEAD/, method);
  }
});

test('a bad PORT or folder is one line', async () => {
  for (const [args, status, words] of [
    [[join(work, 'web'), 'eighty'], 2, "PORT takes a whole number from 0 to 65535, not 'eighty'"],
    [[join(work, 'web'), '65536'], 2, 'not \'65536\''],
    [[join(work, 'web'), '-1'], 2, "not '-1'"],
    [[join(work, 'no-such-folder'), '0'], 2, 'no folder'],
    [[join(work, 'web'), String(port)], 1, 'EADDRINUSE'],
  ]) {
    const result = await runToEnd(...args);
    assert.equal(result.status, status, args.join(' '));
    assert.equal(result.err.trimEnd().split('\n').length, 1, result.err);
    assert.ok(result.err.includes(words), result.err);
  }
});
