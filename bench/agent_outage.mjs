// The bridge agent while the service is away for a long time (OUTAGE_SECONDS, default 600):
// the first half nothing listens on the service's port (connection refused), the second half
// every request is answered 500. Measured: the agent's CPU time during the outage (goal: under
// 1 % of one core), the lines it writes (goal: a handful, not one per attempt), its attempts,
// and how long it takes to pick up a job once the service is back (goal: within the 30 s cap
// and its jitter).
import { execFileSync, spawn } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { mkdir, mkdtemp, rm, writeFile } from 'node:fs/promises';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { setTimeout as delay } from 'node:timers/promises';
import { fileURLToPath } from 'node:url';

const BRIDGE = fileURLToPath(new URL('../tools/claude-bridge/bridge.mjs', import.meta.url));
const OUTAGE_S = Number(process.env.OUTAGE_SECONDS ?? 600);
const fmt = (n, digits = 1) => n.toFixed(digits);

const work = await mkdtemp(path.join(os.tmpdir(), 'mvn-bench-outage-'));
let server;
let agent;
try {
  // The service: 500 while failing, then one job, then empty answers held for a while.
  let mode = 'refused';
  const attempts = { refused: 0, 500: 0 };
  let done = null;
  server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://bench');
    req.resume();
    req.on('end', () => {
      if (mode === '500') {
        attempts[500] += 1;
        res.writeHead(500).end('down');
        return;
      }
      if (url.pathname.endsWith('/bridge/poll')) {
        if (server.handedOut) return void setTimeout(() => res.end('{}'), 1000);
        server.handedOut = true;
        return void res.end(JSON.stringify({ job: { id: 'after', provider: 'claude', task: 'back', sessionId: 's' } }));
      }
      if (url.pathname.endsWith('/bridge/done')) done ??= performance.now();
      res.end(url.pathname.endsWith('/code/files') ? '{"files":[]}' : '{"ok":true}');
    });
  });
  await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
  const { port } = server.address();
  await new Promise((ok) => server.close(ok)); // refused from the start

  const bin = path.join(work, 'bin');
  const tmp = path.join(work, 'tmp');
  await mkdir(bin);
  await mkdir(tmp);
  await writeFile(
    path.join(bin, 'claude'),
    `#!/bin/sh\nif [ "$1" = "--version" ]; then echo 1.0.0; exit 0; fi\necho '{"type":"result","is_error":false,"result":"ok"}'\n`,
    { mode: 0o755 },
  );
  agent = spawn(process.execPath, [BRIDGE], {
    env: { PATH: `${bin}:${path.dirname(process.execPath)}`, TMPDIR: tmp, MVN_TOKEN: 'bench-token', MVN_AI_BASE: `http://127.0.0.1:${port}/ai` },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let output = '';
  agent.stdout.setEncoding('utf8').on('data', (s) => (output += s));
  agent.stderr.setEncoding('utf8').on('data', (s) => (output += s));
  const ticks = Number(execFileSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }));
  const cpuSeconds = () => {
    const fields = readFileSync(`/proc/${agent.pid}/stat`, 'utf8').split(') ')[1].split(' ');
    return (Number(fields[11]) + Number(fields[12])) / ticks; // utime + stime
  };
  // Measured from the first failed attempt on, past the one-time cost of loading the HTTP client.
  for (let i = 0; !output.includes('服务端不可达'); i++) {
    if (i > 1500) throw new Error(`the agent never tried the service:\n${output}`);
    await delay(20);
  }
  const startLines = output.split('\n').length - 1; // the warning counts as an outage line
  const before = cpuSeconds();
  const start = performance.now();
  await delay((OUTAGE_S * 1000) / 2);
  mode = '500';
  await new Promise((ok) => server.listen(port, '127.0.0.1', ok));
  await delay((OUTAGE_S * 1000) / 2);
  const used = cpuSeconds() - before;
  const wall = (performance.now() - start) / 1000;
  const outageLines = output.split('\n').slice(startLines - 1, -1);
  mode = 'back';
  const back = performance.now();
  for (let i = 0; done === null; i++) {
    if (i > 3000) throw new Error(`no job picked up within 60 s of the service's return:\n${output}`);
    await delay(20);
  }
  const resumeS = (done - back) / 1000;
  const share = (100 * used) / wall;
  console.log(`outage of ${fmt(wall, 0)} s (half refused, half answered 500):`);
  console.log(`  agent CPU ${fmt(used, 2)} s = ${fmt(share, 3)} % of one core (goal < 1 %): ${share < 1 ? 'met' : 'MISSED'}`);
  console.log(`  attempts answered 500 in the second half: ${attempts[500]} (a poll every 2 s would be ${Math.round(wall / 4)})`);
  console.log(`  lines written during the outage: ${outageLines.length} (goal ≤ 10): ${outageLines.length <= 10 ? 'met' : 'MISSED'}`);
  for (const line of outageLines) console.log(`    ${line}`);
  console.log(`  job done ${fmt(resumeS, 1)} s after the service was back (goal ≤ 40 s): ${resumeS <= 40 ? 'met' : 'MISSED'}`);
  const after = output.split('\n').filter((l) => l.includes('服务端已恢复'));
  console.log(`  ${after[0] ?? 'no line saying the service is back: MISSED'}`);
} finally {
  agent?.kill('SIGKILL');
  server?.closeAllConnections();
  server?.close();
  await rm(work, { recursive: true, force: true });
}
