#!/usr/bin/env node
// The page server's memory and speed with a large file: the server's peak
// resident set (VmHWM) while COUNT clients at once GET, or HEAD, a 300 MB
// file to the last byte, and how long the GETs took. A fresh server for each.
//   node bench/serve.mjs [SERVE]    (SERVE: the server to run, tools/serve.mjs)
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { mkdtempSync, readFileSync, rmSync, truncateSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';

const kServe = process.argv[2] ?? join(dirname(fileURLToPath(import.meta.url)), '..', 'tools', 'serve.mjs');
const kSize = 300 * 1e6;
const kCount = 4;

const folder = mkdtempSync(join(tmpdir(), 'serve-bench-'));
writeFileSync(join(folder, 'big.bin'), '');
truncateSync(join(folder, 'big.bin'), kSize);

async function measure(method) {
  const child = spawn(process.execPath, [kServe, folder, '0'], { stdio: ['ignore', 'pipe', 'inherit'] });
  try {
    const [line] = await once(createInterface({ input: child.stdout }), 'line');
    const url = `http://127.0.0.1:${line.match(/:(\d+)\/$/)[1]}/big.bin`;
    const start = process.hrtime.bigint();
    const sizes = await Promise.all(Array.from({ length: kCount }, async () => {
      const response = await fetch(url, { method });
      let bytes = 0;
      for await (const chunk of response.body ?? []) bytes += chunk.length;
      return bytes;
    }));
    const seconds = Number(process.hrtime.bigint() - start) / 1e9;
    if (sizes.some(bytes => bytes !== (method === 'GET' ? kSize : 0))) throw new Error(`${method}: ${sizes}`);
    const peak = Number(readFileSync(`/proc/${child.pid}/status`, 'utf8').match(/VmHWM:\s+(\d+) kB/)[1]);
    return { peak: peak / 1024, seconds };
  } finally {
    child.kill();
    await once(child, 'exit');
  }
}

try {
  console.log(`== ${kServe}: ${kCount} clients at once, a ${kSize / 1e6} MB file`);
  for (const method of ['GET', 'HEAD']) {
    const { peak, seconds } = await measure(method);
    console.log(`${method}: server's peak resident set ${peak.toFixed(0)} MiB, ${seconds.toFixed(2)} s` +
      (method === 'GET' ? ` (${((kCount * kSize) / 1e6 / seconds).toFixed(0)} MB/s together)` : ''));
  }
} finally {
  rmSync(folder, { recursive: true, force: true });
}
