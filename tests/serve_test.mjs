// tools/serve.mjs run as `make serve` runs it, against requests a hostile
// client would send.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { once } from 'node:events';
import { mkdtemp, mkdir, open, rm, symlink, writeFile } from 'node:fs/promises';
import { createHash } from 'node:crypto';
import { connect } from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';

const kServe = join(dirname(fileURLToPath(import.meta.url)), '..', 'tools', 'serve.mjs');
let work, server, port;
const kBig = 3 * 2 ** 30;
const kTyped = [['a.gif', 'GIF89a', 'image/gif'], ['a.csv', 'a,b\n', 'text/csv; charset=utf-8'],
  ['a.svg', '<svg/>', 'image/svg+xml'], ['a.png', 'png', 'image/png'], ['a.json', '{}', 'application/json'],
  ['a.txt', 'text', 'text/plain; charset=utf-8'], ['a.wasm', 'wasm', 'application/wasm'],
  ['index.html', '<p>page</p>', 'text/html; charset=utf-8'], ['sub/a.js', 'let a;', 'text/javascript; charset=utf-8'],
  ['a.bin', 'bin', 'application/octet-stream']];

// Starts the server as a user does; resolves once it says where it listens.
// With limits, through sh's ulimit, e.g. ['-n', '64'].
async function start(args, limits = []) {
  const command = limits.length ? ['/bin/sh', ['-c', `ulimit ${limits.join(' ')} && exec "$0" "$@"`,
    process.execPath, kServe, ...args]] : [process.execPath, [kServe, ...args]];
  const child = spawn(...command, { stdio: ['ignore', 'pipe', 'pipe'] });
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

// Stops a child by its pid, once.
async function stop(child) {
  if (child.exitCode !== null || child.signalCode !== null) return;
  child.kill();
  await once(child, 'exit');
}

// One raw request line; resolves to the status of the answer.
async function rawStatus(requestLine, method = 'GET', host = `Host: 127.0.0.1:${port}\r\n`) {
  const socket = connect(port, '127.0.0.1');
  await once(socket, 'connect');
  socket.write(`${requestLine.replace('METHOD', method)}\r\n${host}Connection: close\r\n\r\n`);
  let text = '';
  socket.on('data', chunk => (text += chunk));
  await once(socket, 'close');
  return { status: Number(text.split(' ')[1]), text };
}

before(async () => {
  work = await mkdtemp(join(tmpdir(), 'serve-test-'));
  await mkdir(join(work, 'web', 'sub'), { recursive: true });
  await mkdir(join(work, 'web-private'));
  await writeFile(join(work, 'web-private', 'secret.txt'), 'secret');
  await writeFile(join(work, 'outside.txt'), 'outside');
  await symlink(join(work, 'outside.txt'), join(work, 'web', 'link.txt'));
  await symlink(join(work, 'web-private'), join(work, 'web', 'private'));
  await symlink(join(work, 'web', 'sub', 'a.js'), join(work, 'web', 'inner.js'));
  for (const [name, body] of kTyped) await writeFile(join(work, 'web', name), body);
  execFileSync('mkfifo', [join(work, 'web', 'fifo.txt'), join(work, 'fifo')]);
  // What the races swap in and out, each in turn under the name asked for.
  await writeFile(join(work, 'web', 'file'), 'inside');
  await symlink(join(work, 'outside.txt'), join(work, 'web', 'link-out'));
  await mkdir(join(work, 'web', 'dir'));
  await writeFile(join(work, 'web', 'dir', 'secret.txt'), 'inside');
  const big = await open(join(work, 'web', 'big.bin'), 'w');
  await big.truncate(kBig);
  await big.close();
  ({ child: server, port } = await start([join(work, 'web'), '0']));
});

after(async () => {
  await stop(server);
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
    'METHOD /nothing.html HTTP/1.1', 'METHOD /fifo.txt HTTP/1.1', 'METHOD /sub/ HTTP/1.1']) {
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
    [[join(work, 'outside.txt'), '0'], 2, 'is not a folder'],
    [[join(work, 'web'), String(port)], 1, 'EADDRINUSE'],
  ]) {
    const result = await runToEnd(...args);
    assert.equal(result.status, status, args.join(' '));
    assert.equal(result.err.trimEnd().split('\n').length, 1, result.err);
    assert.ok(result.err.includes(words), result.err);
  }
});

test('each answer has its type and the headers that keep it to itself', async () => {
  const policy = /frame-ancestors 'none'/;
  for (const [name, body, type] of [...kTyped, ['', '<p>page</p>', 'text/html; charset=utf-8']]) {
    const response = await fetch(`http://127.0.0.1:${port}/${name}`);
    assert.equal(response.status, 200, name);
    assert.equal(response.headers.get('content-type'), type, name);
    assert.equal(await response.text(), body, name);
  }
  for (const [line, status] of [['GET /a.txt HTTP/1.1', 200], ['GET /nothing HTTP/1.1', 404],
    ['POST / HTTP/1.1', 405], ['GET /%ff HTTP/1.1', 400], ['GET /sub HTTP/1.1', 301]]) {
    const { status: got, text } = await rawStatus(line);
    assert.equal(got, status, line);
    assert.match(text, /\r\nX-Content-Type-Options: nosniff\r\n/, line);
    assert.match(text, /\r\nReferrer-Policy: no-referrer\r\n/, line);
    assert.match(text.match(/\r\nContent-Security-Policy: ([^\r]*)/)?.[1] ?? '', policy, line);
  }
});

test('a page may run its own inline script and style and the wasm, nothing else', async () => {
  const page = '<style>p{}</style><script>run()</script>\r\n<script src="a.js"></script>';
  await writeFile(join(work, 'web', 'page.html'), page);
  const policy = (await fetch(`http://127.0.0.1:${port}/page.html`)).headers.get('content-security-policy');
  const hash = text => `'sha256-${createHash('sha256').update(text).digest('base64')}'`;
  assert.equal(policy, `default-src 'none'; script-src 'self' 'wasm-unsafe-eval' ${hash('run()')}; ` +
    `style-src 'self' ${hash('p{}')}; img-src 'self' data:; connect-src 'self'; base-uri 'none'; ` +
    "form-action 'self'; frame-ancestors 'none'");
});

test('a folder without its slash is sent on to it, never to another host', async () => {
  for (const [path, location] of [['/sub', '/sub/'], ['/sub?seed=1', '/sub/?seed=1'], ['/%2F%2Fsub', '/%2F%2Fsub/']]) {
    const { status, text } = await rawStatus(`GET ${path} HTTP/1.1`);
    assert.equal(status, 301, path);
    assert.equal(text.match(/\r\nLocation: ([^\r]*)/)?.[1], location, path);
  }
});

test('only a Host that names this server is answered', async () => {
  for (const [host, status] of [[`127.0.0.1:${port}`, 200], [`localhost:${port}`, 200], [`LocalHost:${port}`, 200],
    [`[::1]:${port}`, 200], [`evil.example:${port}`, 421], [`127.0.0.1.evil.example:${port}`, 421],
    ['127.0.0.1', 421], ['localhost:1', 421], ['', 421]]) {
    const { status: got } = await rawStatus('GET / HTTP/1.0', 'GET', host ? `Host: ${host}\r\n` : '');
    assert.equal(got, status, host);
  }
});

test('a 3 GiB file is streamed, HEAD sending its headers alone', async () => {
  const head = await rawStatus('HEAD /big.bin HTTP/1.1');
  assert.equal(head.status, 200);
  assert.match(head.text, new RegExp(`\r\nContent-Length: ${kBig}\r\n`));
  assert.ok(head.text.endsWith('\r\n\r\n'), head.text);
  const response = await fetch(`http://127.0.0.1:${port}/big.bin`);
  assert.equal(response.status, 200);
  assert.equal(response.headers.get('content-length'), String(kBig));
  const reader = response.body.getReader();
  const { value } = await reader.read();
  assert.ok(value.length > 0 && value.every(byte => byte === 0));
  await reader.cancel();
});

// Swaps NAME, as fast as it can until stopped or a minute is up, between two
// entries: hard links of A and of B, or (dir) the folder NAME and a link to B.
const kSwapper = `
const { linkSync, renameSync, symlinkSync, unlinkSync } = require('node:fs');
const [mode, name, a, b] = process.argv.slice(1);
for (const end = Date.now() + 60_000; Date.now() < end;) {
  if (mode === 'dir') {
    renameSync(name, name + '.away'); symlinkSync(b, name); unlinkSync(name); renameSync(name + '.away', name);
  } else {
    for (const from of [a, b]) { linkSync(from, name + '.next'); renameSync(name + '.next', name); }
  }
}`;

test('a name swapped while it is asked for never serves outside nor blocks the server', async () => {
  const web = join(work, 'web');
  for (const [what, swap, path] of [
    ['a file and a link out', ['files', join(web, 'race'), join(web, 'file'), join(web, 'link-out')], '/race'],
    ['a folder and a link out', ['dir', join(web, 'dir'), '', join(work, 'web-private')], '/dir/secret.txt'],
    ['a file and a FIFO', ['files', join(web, 'race'), join(web, 'file'), join(work, 'fifo')], '/race'],
  ]) {
    const swapper = spawn(process.execPath, ['-e', kSwapper, ...swap], { stdio: 'ignore' });
    const leaks = new Set();
    let asked = 0;
    let stuck = null;
    const end = Date.now() + 10_000;
    const asker = async () => {
      while (asked < 2000 && Date.now() < end && stuck === null) {
        asked++;
        try {
          const response = await fetch(`http://127.0.0.1:${port}${path}`, { signal: AbortSignal.timeout(20_000) });
          const body = await response.text();
          if (response.status === 200 && body !== 'inside') leaks.add(body);
        } catch (error) {
          stuck = error.name;
        }
      }
    };
    try {
      await Promise.all(Array.from({ length: 8 }, asker));
    } finally {
      await stop(swapper);
    }
    assert.equal(stuck, null, `${what}: a request went unanswered`);
    assert.deepEqual([...leaks], [], what);
  }
});

test('out of descriptors is 503, and the server is well again once they are back', async () => {
  const { child, port: limited } = await start([join(work, 'web'), '0'], ['-n', '64']);
  const sockets = [];
  try {
    let status = 200;
    let unanswered = 0;
    // Each connection kept open holds a descriptor; one of them at last finds no
    // descriptor left for the file.
    while (status === 200 && sockets.length < 100 && unanswered < 100) {
      const socket = connect(limited, '127.0.0.1');
      sockets.push(socket);
      let text = '';
      socket.on('data', chunk => (text += chunk));
      socket.on('error', () => {});
      socket.write(`HEAD /a.txt HTTP/1.1\r\nHost: 127.0.0.1:${limited}\r\n\r\n`);
      // A reset closes the socket too; events.once would reject on its error.
      await Promise.race([new Promise(done => socket.on('data', () => text.includes('\r\n\r\n') && done())),
        new Promise(done => socket.on('close', done))]);
      status = Number(text.split(' ')[1]);
      // One that found no descriptor even to be accepted is closed unanswered
      // (libuv's way with EMFILE); it is asked again once the last answer's
      // file is closed.
      if (text === '') {
        sockets.pop().destroy();
        status = 200;
        unanswered += 1;
      }
    }
    assert.equal(status, 503);
    for (const socket of sockets) socket.destroy();
    for (const end = Date.now() + 30_000; ;) {
      const response = await fetch(`http://127.0.0.1:${limited}/a.txt`).catch(() => null);
      if (response?.status === 200) break;
      assert.ok(Date.now() < end, `still ${response?.status}`);
    }
  } finally {
    for (const socket of sockets) socket.destroy();
    await stop(child);
  }
});

test('a root of / serves the whole tree', async () => {
  const { child, port: whole } = await start(['/', '0']);
  try {
    const response = await fetch(`http://127.0.0.1:${whole}${join(work, 'web', 'sub', 'a.js')}`);
    assert.equal(response.status, 200);
    assert.equal(await response.text(), 'let a;');
  } finally {
    await stop(child);
  }
});
