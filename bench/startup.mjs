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
const SETTLE_MS = 3000;       // after the load event, before memory is read
const IDLE_AFTER_MS = 20_000;  // WebKit's own after-load work (caches, memory sampling) is done by then
const IDLE_MS = 10_000;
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

function cpuTicks(file) {
  const stat = fs.readFileSync(file, 'utf8');
  const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  return Number(fields[11]) + Number(fields[12]);  // utime + stime
}

// CPU time of the browser process, all its threads and its main thread (where the shell's own
// code runs), over the idle window.
async function idleCpu(pid) {
  const before = { all: cpuTicks(`/proc/${pid}/stat`), main: cpuTicks(`/proc/${pid}/task/${pid}/stat`) };
  await sleep(IDLE_MS);
  const toMs = (ticks) => (ticks * 1000) / ticksPerSecond;
  return {
    all: toMs(cpuTicks(`/proc/${pid}/stat`) - before.all),
    main: toMs(cpuTicks(`/proc/${pid}/task/${pid}/stat`) - before.main),
  };
}

async function measure(name, command, args, { idle = false } = {}) {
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
    let cpu = null;
    if (idle) {
      await sleep(IDLE_AFTER_MS - SETTLE_MS);
      cpu = await idleCpu(child.pid);
    }
    return { loadMs, rss, pss, processes: pids.length, cpu };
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
      const idle = round === 0;  // the idle window is long: once per side is enough
      const r = who === 'ours'
        ? await measure('the shell', shellPath, [], { idle })
        : await measure('MiniBrowser', miniBrowser, ['http://127.0.0.1:3007/'], { idle });
      results[who].push(r);
      const cpu = r.cpu ? `, idle cpu ${r.cpu.all} ms (main thread ${r.cpu.main} ms)` : '';
      console.log(`round ${round + 1} ${who.padEnd(4)}: load ${r.loadMs.toFixed(0)} ms, rss ${(r.rss / 1024).toFixed(1)} MiB, pss ${(r.pss / 1024).toFixed(1)} MiB, ${r.processes} processes${cpu}`);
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
  cpu: results[who].find((r) => r.cpu).cpu,
});
const ours = summary('ours');
const mini = summary('mini');
console.log(`median exec -> load event: ours ${ours.loadMs.toFixed(0)} ms, MiniBrowser ${mini.loadMs.toFixed(0)} ms`);
console.log(`median resident memory of the process tree: ours ${(ours.rss / 1024).toFixed(1)} MiB, MiniBrowser ${(mini.rss / 1024).toFixed(1)} MiB (pss ${(ours.pss / 1024).toFixed(1)} vs ${(mini.pss / 1024).toFixed(1)} MiB)`);
console.log(`CPU time while idle for ${IDLE_MS / 1000} s, from ${IDLE_AFTER_MS / 1000} s after the load: ours ${ours.cpu.all} ms (main thread ${ours.cpu.main} ms), MiniBrowser ${mini.cpu.all} ms (main thread ${mini.cpu.main} ms)`);
console.log(`time ratio: ${(ours.loadMs / mini.loadMs).toFixed(2)} (goal <= 1.2)`);
console.log(`memory ratio: ${(ours.rss / mini.rss).toFixed(2)} (goal <= 1.1)`);
