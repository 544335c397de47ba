// Start-up time and memory of the shell against WebKitGTK's own MiniBrowser and Chromium in app
// mode (`chromium --app=URL`, a fresh profile), on the same local page, in one run with
// alternating rounds: from exec to the page's load event, then the proportional memory (PSS,
// shared pages counted once) and the resident memory of the whole process tree at load + 3 s,
// and the CPU time used while idle on the loaded page.
//
// Goals: load time <= 0.6x MiniBrowser; tree PSS <= 0.8x MiniBrowser and <= 0.5x Chromium; the
// shell's main thread idle (0 ms over 10 s) and its tree's idle CPU <= MiniBrowser's.
// Each program runs with its own defaults: the variables the e2e sandbox sets to force WebKit's
// non-composited drawing are removed here, so the shell's own rendering choice is measured.
// Runs under make bench's display and session bus; without a display it starts its own Xvfb.
//
// MVN_BENCH_SHELLS adds more builds of the shell to the same run, to compare them side by side:
// a JSON list of {"name", "path" (default: this build's shell), "env" (added to its
// environment)}. The shell's own start trace (MVN_TRACE_STARTUP) is collected on every start
// and printed as the median time of each step.
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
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
const chromium = '/usr/bin/chromium';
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
  const treeTicks = () => tree(pid).reduce((sum, p) => { try { return sum + cpuTicks(`/proc/${p}/stat`); } catch { return sum; } }, 0);
  const before = { all: cpuTicks(`/proc/${pid}/stat`), main: cpuTicks(`/proc/${pid}/task/${pid}/stat`), tree: treeTicks() };
  await sleep(IDLE_MS);
  const toMs = (ticks) => (ticks * 1000) / ticksPerSecond;
  return {
    all: toMs(cpuTicks(`/proc/${pid}/stat`) - before.all),
    main: toMs(cpuTicks(`/proc/${pid}/task/${pid}/stat`) - before.main),
    tree: toMs(treeTicks() - before.tree),
  };
}

// The shell's start trace lines: "[shell] 启动跟踪：<ms> ms <step>".
function traceSteps(stderr) {
  const steps = [];
  for (const m of stderr.matchAll(/^\[shell\] 启动跟踪：(\d+) ms (.+)$/gm)) steps.push([m[2], Number(m[1])]);
  return steps;
}

async function measure(name, command, args, { idle = false, extraEnv = {} } = {}) {
  const sandbox = makeSandbox('mvn-bench-');
  server.clearReports();
  const started = process.hrtime.bigint();
  const env = { ...sandbox.env, MVN_TRACE_STARTUP: '1', ...extraEnv };
  delete env.WEBKIT_DISABLE_COMPOSITING_MODE;
  delete env.WEBKIT_DISABLE_DMABUF_RENDERER;
  const child = spawn(command, args.map((a) => a.replaceAll('{root}', sandbox.root)), { env, stdio: ['ignore', 'ignore', 'pipe'] });
  let stderr = '';
  child.stderr.setEncoding('utf8').on('data', (text) => { stderr += text; });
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
    return { loadMs, rss, pss, processes: pids.length, cpu, trace: traceSteps(stderr) };
  } finally {
    child.kill('SIGTERM');
    await new Promise((resolve) => (child.exitCode !== null ? resolve() : child.once('exit', resolve)));
    await sleep(500);  // WebKit's helper processes follow their parent out
    sandbox.remove();
  }
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const URL_ = 'http://127.0.0.1:3007/';
// Chromium as the probe of this machine runs it: no first-run UI, nothing fetched in the
// background (the network is closed), a profile of its own.
const sides = {
  ours: { name: 'the shell', command: shellPath, args: [] },
  mini: { name: 'MiniBrowser', command: miniBrowser, args: [URL_] },
  chromium: {
    name: 'Chromium', command: chromium,
    args: ['--no-first-run', '--no-default-browser-check', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--disable-quic', '--password-store=basic',
      ...(process.getuid?.() === 0 ? ['--no-sandbox'] : []),
      '--user-data-dir={root}/chromium-profile', `--app=${URL_}`],
  },
};
for (const [i, extra] of JSON.parse(process.env.MVN_BENCH_SHELLS || '[]').entries()) {
  sides[`ours${i + 2}`] = { name: `shell: ${extra.name}`, command: extra.path || shellPath, args: [], env: extra.env || {} };
}
const shells = Object.keys(sides).filter((k) => k.startsWith('ours'));
const who = Object.keys(sides).filter((k) => k !== 'chromium' || fs.existsSync(chromium));
const results = Object.fromEntries(who.map((k) => [k, []]));
try {
  for (let round = 0; round < ROUNDS; round++) {
    // Rotate the order so a warm cache or a busy moment does not favour one side.
    const order = who.map((_, i) => who[(i + round) % who.length]);
    for (const k of order) {
      const idle = round === 0;  // the idle window is long: once per side is enough
      const r = await measure(sides[k].name, sides[k].command, sides[k].args, { idle, extraEnv: sides[k].env });
      results[k].push(r);
      const cpu = r.cpu ? `, idle cpu ${r.cpu.all} ms (tree ${r.cpu.tree} ms, main thread ${r.cpu.main} ms)` : '';
      console.log(`round ${round + 1} ${sides[k].name.padEnd(16)}: load ${r.loadMs.toFixed(0)} ms, rss ${(r.rss / 1024).toFixed(1)} MiB, pss ${(r.pss / 1024).toFixed(1)} MiB, ${r.processes} processes${cpu}`);
    }
  }
} finally {
  await server.close();
  xvfb?.kill();
}

const summary = (k) => ({
  loadMs: median(results[k].map((r) => r.loadMs)),
  rss: median(results[k].map((r) => r.rss)),
  pss: median(results[k].map((r) => r.pss)),
  cpu: results[k].find((r) => r.cpu).cpu,
});
const s = Object.fromEntries(who.map((k) => [k, summary(k)]));
const mib = (kib) => `${(kib / 1024).toFixed(1)} MiB`;
console.log(`load average while measuring: ${fs.readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ')} (${os.cpus().length} cores)`);
console.log('median of', ROUNDS, 'rounds      exec->load   tree PSS    tree RSS   idle CPU 10 s (tree / main thread)');
for (const k of who) {
  console.log(`${sides[k].name.padEnd(24)} ${`${s[k].loadMs.toFixed(0)} ms`.padStart(9)} ${mib(s[k].pss).padStart(11)} ${mib(s[k].rss).padStart(11)}   ${s[k].cpu.tree} ms / ${s[k].cpu.main} ms`);
}
const ratio = (a, b) => (a / b).toFixed(2);
for (const k of shells) {
  const o = s[k];
  console.log(`-- ${sides[k].name}`);
  console.log(`vs MiniBrowser: time ${ratio(o.loadMs, s.mini.loadMs)} (goal <= 0.6), PSS ${ratio(o.pss, s.mini.pss)} (goal <= 0.8), RSS ${ratio(o.rss, s.mini.rss)}, idle tree CPU ${o.cpu.tree} vs ${s.mini.cpu.tree} ms (goal <=)`);
  if (s.chromium) console.log(`vs Chromium:    time ${ratio(o.loadMs, s.chromium.loadMs)}, PSS ${ratio(o.pss, s.chromium.pss)} (goal <= 0.5), RSS ${ratio(o.rss, s.chromium.rss)}`);
  console.log(`main thread idle: ${o.cpu.main} ms over ${IDLE_MS / 1000} s (goal 0)`);
  // The median time of each traced step, in the order the steps came.
  const steps = [...new Set(results[k].flatMap((r) => r.trace.map(([step]) => step)))];
  for (const step of steps) {
    const times = results[k].map((r) => r.trace.find(([name]) => name === step)?.[1]).filter((t) => t !== undefined);
    console.log(`   ${`${median(times)} ms`.padStart(8)}  ${step}`);
  }
}
if (s.chromium) console.log(`MiniBrowser vs Chromium: time ${ratio(s.mini.loadMs, s.chromium.loadMs)}, PSS ${ratio(s.mini.pss, s.chromium.pss)}`);
else console.log('Chromium not installed (make bench installs it): no Chromium column');
