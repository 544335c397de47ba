// Start-up time and memory of the shell against WebKitGTK's own MiniBrowser, on the same local
// page, in one run: from exec to the page's load event, then the resident memory of the whole
// process tree (the browser process and WebKit's web and network processes) once loaded, and
// the CPU time the shell process uses while it sits idle on the loaded page.
//
// Goals: time ratio <= 1.2, memory ratio <= 1.1, no CPU used while idle.
// Runs under make bench's display; without one it starts its own Xvfb.
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { acquirePageServer } from '../tests/e2e/lib/page_server.mjs';
import { makeSandbox } from '../tests/e2e/lib/sandbox.mjs';
import { buildDir } from '../tests/e2e/lib/shell.mjs';
import { sleep, waitFor } from '../tests/e2e/lib/wait.mjs';

const ROUNDS = Number(process.env.MVN_BENCH_ROUNDS || 5);
const SETTLE_MS = 3000;
const IDLE_MS = 5000;
const miniBrowser = '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';
const shellPath = path.join(buildDir, 'murmelvane-dev');
const ticksPerSecond = Number(spawnSync('getconf', ['CLK_TCK']).stdout.toString().trim()) || 100;

let xvfb = null;
if (!process.env.DISPLAY) {
  process.env.DISPLAY = ':97';
  xvfb = spawn('Xvfb', [':97', '-screen', '0', '1600x1000x24', '-nolisten', 'tcp'], { stdio: 'ignore' });
  await sleep(1500);
}

// A page of ordinary weight: text, styles, a script; no timers, so idle means idle.
const body = Array.from({ length: 200 }, (_, i) => `<p class="m">Message ${i}: 你好，Murmelvane ${'lorem ipsum '.repeat(8)}</p>`).join('');
const html = `<!doctype html><html><head><meta charset="utf-8"><title>Murmelvane</title>
<style>body{font:15px sans-serif;margin:0;display:flex}.side{width:260px;background:#0e6e6a;color:#fff;height:100vh}.m{margin:6px 12px}</style>
<script>addEventListener('load', () => fetch('/report', { method: 'POST', body: JSON.stringify({ kind: 'load' }) }));</script>
</head><body><div class="side"><h2>Murmelvane</h2></div><main>${body}</main></body></html>`;

const server = await acquirePageServer();
server.route('/', html);

function children() {
  const map = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!map.has(ppid)) map.set(ppid, []);
      map.get(ppid).push(Number(entry));
    } catch { /* gone */ }
  }
  return map;
}

function tree(pid) {
  const map = children();
  const all = [];
  const walk = (p) => { all.push(p); for (const c of map.get(p) ?? []) walk(c); };
  walk(pid);
  return all;
}

function kib(pid, file, key) {
  try {
    const m = fs.readFileSync(`/proc/${pid}/${file}`, 'utf8').match(new RegExp(`^${key}:\\s+(\\d+) kB`, 'm'));
    return m ? Number(m[1]) : 0;
  } catch { return 0; }
}

function cpuTicks(pid) {
  const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
  const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  return Number(fields[11]) + Number(fields[12]);  // utime + stime
}

async function measure(name, command, args) {
  const sandbox = makeSandbox('mvn-bench-');
  server.clearReports();
  const started = process.hrtime.bigint();
  const child = spawn(command, args, { env: sandbox.env, stdio: 'ignore' });
  try {
    await server.waitForReport((r) => r.kind === 'load', { timeout: 120_000, interval: 5, what: `${name} to load the page` });
    const loadMs = Number(process.hrtime.bigint() - started) / 1e6;
    await sleep(SETTLE_MS);
    const pids = tree(child.pid);
    const rss = pids.reduce((sum, p) => sum + kib(p, 'status', 'VmRSS'), 0);
    const pss = pids.reduce((sum, p) => sum + kib(p, 'smaps_rollup', 'Pss'), 0);
    const before = cpuTicks(child.pid);
    await sleep(IDLE_MS);
    const idleTicks = cpuTicks(child.pid) - before;
    return { loadMs, rss, pss, processes: pids.length, idleMs: (idleTicks * 1000) / ticksPerSecond };
  } finally {
    child.kill('SIGTERM');
    await new Promise((resolve) => (child.exitCode !== null ? resolve() : child.once('exit', resolve)));
    await sleep(500);  // WebKit's helper processes follow their parent out
    sandbox.remove();
  }
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const results = { ours: [], mini: [] };
try {
  for (let round = 0; round < ROUNDS; round++) {
    // Alternate the order so a warm cache or a busy moment does not favour one side.
    const order = round % 2 === 0 ? ['ours', 'mini'] : ['mini', 'ours'];
    for (const who of order) {
      const r = who === 'ours'
        ? await measure('the shell', shellPath, [])
        : await measure('MiniBrowser', miniBrowser, ['http://127.0.0.1:3007/']);
      results[who].push(r);
      console.log(`round ${round + 1} ${who.padEnd(4)}: load ${r.loadMs.toFixed(0)} ms, rss ${(r.rss / 1024).toFixed(1)} MiB, pss ${(r.pss / 1024).toFixed(1)} MiB, ${r.processes} processes, idle cpu ${r.idleMs} ms`);
    }
  }
} finally {
  await server.close();
  xvfb?.kill();
}

const summary = (who) => ({
  loadMs: median(results[who].map((r) => r.loadMs)),
  rss: median(results[who].map((r) => r.rss)),
  pss: median(results[who].map((r) => r.pss)),
  idleMs: Math.max(...results[who].map((r) => r.idleMs)),
});
const ours = summary('ours');
const mini = summary('mini');
console.log(`median exec -> load event: ours ${ours.loadMs.toFixed(0)} ms, MiniBrowser ${mini.loadMs.toFixed(0)} ms`);
console.log(`median resident memory of the process tree: ours ${(ours.rss / 1024).toFixed(1)} MiB, MiniBrowser ${(mini.rss / 1024).toFixed(1)} MiB (pss ${(ours.pss / 1024).toFixed(1)} vs ${(mini.pss / 1024).toFixed(1)} MiB)`);
console.log(`shell CPU time while idle for ${IDLE_MS / 1000} s: at most ${ours.idleMs} ms`);
console.log(`time ratio: ${(ours.loadMs / mini.loadMs).toFixed(2)} (goal <= 1.2)`);
console.log(`memory ratio: ${(ours.rss / mini.rss).toFixed(2)} (goal <= 1.1)`);
