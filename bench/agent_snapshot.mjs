// The bridge agent's file synchronisation:
//   1. one snapshot of a job directory of 10,000 files in 100 directories, against
//      `find <dir> -printf '%T@ %s %p\n'` on the same tree in the same run (goal: ratio ≤ 2);
//   2. the agent's CPU time during one minute of an idle job, scan ticks only
//      (goal: under 2 % of one core).
import { execFileSync, spawn, spawnSync } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { mkdir, mkdtemp, rm, writeFile } from 'node:fs/promises';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { setTimeout as delay } from 'node:timers/promises';
import { fileURLToPath } from 'node:url';
import { snapshot } from '../tools/claude-bridge/bridge.mjs';

const BRIDGE = fileURLToPath(new URL('../tools/claude-bridge/bridge.mjs', import.meta.url));
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const fmt = (n, digits = 1) => n.toFixed(digits);

async function makeTree(root, dirs, perDir) {
  for (let d = 0; d < dirs; d++) {
    const dir = path.join(root, `d${String(d).padStart(3, '0')}`);
    await mkdir(dir, { recursive: true });
    for (let f = 0; f < perDir; f++) await writeFile(path.join(dir, `f${String(f).padStart(3, '0')}.js`), `// file ${d}/${f}\n`);
  }
}

async function snapshotAgainstFind(work) {
  const root = path.join(work, 'tree');
  await makeTree(root, 100, 100);
  const timeSnapshot = () => {
    const start = performance.now();
    const found = snapshot(root);
    const ms = performance.now() - start;
    if (found.size !== 10000) throw new Error(`snapshot found ${found.size} files`);
    return ms;
  };
  const timeFind = () => {
    const start = performance.now();
    const run = spawnSync('find', [root, '-printf', '%T@ %s %p\\n'], { maxBuffer: 64 << 20 });
    const ms = performance.now() - start;
    if (run.status !== 0) throw new Error(`find failed: ${run.stderr}`);
    return ms;
  };
  for (let i = 0; i < 3; i++) timeSnapshot(), timeFind(); // warm caches and the JIT
  const ours = [];
  const theirs = [];
  for (let i = 0; i < 21; i++) {
    ours.push(timeSnapshot());
    theirs.push(timeFind());
  }
  const ratio = median(ours) / median(theirs);
  console.log(`snapshot of 10,000 files in 100 directories: median ${fmt(median(ours))} ms`);
  console.log(`find -printf '%T@ %s %p\\n' on the same tree:   median ${fmt(median(theirs))} ms`);
  console.log(`ratio ${fmt(ratio, 2)} (goal ≤ 2): ${ratio <= 2 ? 'met' : 'MISSED'}`);
  return median(ours);
}

// A service that hands out one job and then holds every further poll; a tool that sleeps.
async function idleJobCpu(work, files) {
  const listed = Array.from({ length: files }, (_, i) => `src/part${i % 10}/file${i}.js`);
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://bench');
    const answer = (value) => res.end(JSON.stringify(value));
    if (url.pathname.endsWith('/bridge/poll')) {
      if (server.handedOut) return; // held until the end
      server.handedOut = true;
      return answer({ job: { id: 'bench', provider: 'claude', task: 'idle', sessionId: 's' } });
    }
    if (url.pathname.endsWith('/code/files')) return answer({ files: listed });
    if (url.pathname.endsWith('/code/raw')) return answer({ ok: true, content: `// ${url.searchParams.get('path')}\n`.repeat(40) });
    req.resume();
    req.on('end', () => answer({ ok: true }));
  });
  await new Promise((ok) => server.listen(0, '127.0.0.1', ok));

  const bin = path.join(work, 'bin');
  const tmp = path.join(work, 'tmp');
  const started = path.join(work, 'tool.pid');
  await mkdir(bin);
  await mkdir(tmp);
  await writeFile(
    path.join(bin, 'claude'),
    `#!/bin/sh\nif [ "$1" = "--version" ]; then echo 1.0.0; exit 0; fi\necho $$ > "${started}"\nexec /bin/sleep 120\n`,
    { mode: 0o755 },
  );
  const agent = spawn(process.execPath, [BRIDGE], {
    env: { PATH: bin, TMPDIR: tmp, MVN_TOKEN: 'bench-token', MVN_AI_BASE: `http://127.0.0.1:${server.address().port}/ai` },
    stdio: 'ignore',
  });
  const ticks = Number(execFileSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }));
  const cpuSeconds = () => {
    const fields = readFileSync(`/proc/${agent.pid}/stat`, 'utf8').split(') ')[1].split(' ');
    return (Number(fields[11]) + Number(fields[12])) / ticks; // utime + stime
  };
  try {
    for (let i = 0; !existsSync(started) || !readFileSync(started, 'utf8').trim(); i++) {
      if (i > 1500) throw new Error('the stand-in tool never started');
      await delay(20);
    }
    await delay(1000);
    const before = cpuSeconds();
    const start = performance.now();
    await delay(60000);
    const used = cpuSeconds() - before;
    const wall = (performance.now() - start) / 1000;
    const share = (100 * used) / wall;
    console.log(`agent CPU during ${fmt(wall, 0)} s of an idle job (${files} files, a scan every 1.2 s): ${fmt(used, 2)} s`);
    console.log(`= ${fmt(share, 2)} % of one core (goal < 2 %): ${share < 2 ? 'met' : 'MISSED'}`);
  } finally {
    agent.kill('SIGKILL');
    const pid = existsSync(started) ? Number(readFileSync(started, 'utf8')) : 0;
    if (pid) {
      try {
        process.kill(pid, 'SIGKILL');
      } catch {
        // already gone
      }
    }
    server.closeAllConnections();
    server.close();
  }
}

const work = await mkdtemp(path.join(os.tmpdir(), 'mvn-bench-agent-'));
try {
  const snapshotMs = await snapshotAgainstFind(work);
  console.log(`(a scan of 10,000 files every 1.2 s would cost about ${fmt((100 * snapshotMs) / 1200, 1)} % of one core)`);
  await idleJobCpu(work, 200);
} finally {
  await rm(work, { recursive: true, force: true });
}
