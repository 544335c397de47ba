// Test harness for the bridge agent: a stand-in service on 127.0.0.1 that records every
// request and answers from per-route scripts, stand-in AI tools (small executable scripts),
// and the real bridge.mjs started as a child process the way the shell starts it.
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { mkdir, mkdtemp, readdir, realpath, rm, symlink, writeFile } from 'node:fs/promises';
import http from 'node:http';
import https from 'node:https';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { setTimeout as delay } from 'node:timers/promises';
import { fileURLToPath } from 'node:url';
import { waitFor } from '../e2e/lib/wait.mjs';

export const BRIDGE = fileURLToPath(new URL('../../tools/claude-bridge/bridge.mjs', import.meta.url));
export const POLL_MS = 2000;
export const TOKEN = 'tok-Abc.123_xyz';
// Generous: several engineers share a 2-core machine, and a job starts two Node.js processes.
const PATIENCE_MS = 180000;

// The promise, or a failure once the patience has run out.
export function within(promise, what, timeout = PATIENCE_MS) {
  const late = delay(timeout, null, { ref: false }).then(() => {
    throw new Error(`timed out waiting for ${what}`);
  });
  return Promise.race([promise, late]);
}

// The one poll of every Node.js suite: waitFor(check, { what, timeout, interval }).
export { waitFor };

// ── workspace: stand-in tools, a PATH without real tools, a linked temporary directory ──

// A stand-in tool: a shell script that answers "--version" itself (cheap, as the probe runs
// it for every agent start) and hands a job to a Node.js script beside it. `run` is an async
// function source executed with the helper object `h`; its return value is the exit code.
// Every start is appended to the workspace log, with the token it was given (null for none).
function versionScript(bin, { version = `${bin} 1.0.0`, versionExit = 0 }) {
  const octal = [...Buffer.from(version, 'utf8')].map((b) => `\\${b.toString(8).padStart(3, '0')}`).join('');
  return `#!/bin/sh
if [ "$1" = "--version" ]; then
  if [ -n "\${MVN_TOKEN+set}" ]; then token="\\"$MVN_TOKEN\\""; else token=null; fi
  printf '%s\\n' "{\\"bin\\":\\"${bin}\\",\\"probe\\":true,\\"token\\":$token}" >> "$STANDIN_LOG"
  printf '${octal}'
  exit ${versionExit}
fi
exec node "$0.cjs" "$@"
`;
}

function jobScript(bin, { run = async () => 0, params = {} }) {
  return `const patience = ${PATIENCE_MS};
const fs = require('fs');
const path = require('path');
const config = ${JSON.stringify({ bin, params })};
const argv = process.argv.slice(2);
const log = (entry) => fs.appendFileSync(process.env.STANDIN_LOG, JSON.stringify({ bin: config.bin, ...entry }) + '\\n');
const tree = (dir, rel = '') => {
  const out = {};
  for (const e of fs.readdirSync(dir, { withFileTypes: true })) {
    const p = path.join(dir, e.name);
    if (e.isDirectory()) Object.assign(out, tree(p, rel + e.name + '/'));
    else out[rel + e.name] = fs.readFileSync(p, 'utf8');
  }
  return out;
};
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const signals = process.env.STANDIN_SIGNALS;
const prompt = argv.find((a) => a.includes('\\n')) ?? '';
const h = {
  bin: config.bin, argv, prompt, task: prompt.split('\\n')[0], cwd: process.cwd(), params: config.params, fs, path, sleep,
  out: (s) => process.stdout.write(s),
  line: (s) => process.stdout.write(s + '\\n'),
  json: (v) => process.stdout.write(JSON.stringify(v) + '\\n'),
  err: (s) => process.stderr.write(s),
  write: (rel, content) => { fs.mkdirSync(path.dirname(rel), { recursive: true }); fs.writeFileSync(rel, content); },
  signal: (name) => fs.writeFileSync(path.join(signals, name), ''),
  // Keeps a connection to the test's lifeline server open for as long as this process lives.
  lifeline: (name) => require('net').connect(Number(process.env.STANDIN_LIFELINE), '127.0.0.1').write(name + '\\n'),
  waitFor: async (name) => {
    const end = Date.now() + patience;
    while (!fs.existsSync(path.join(signals, name))) {
      if (Date.now() > end) throw new Error('signal ' + name + ' never came');
      await sleep(10);
    }
  },
};
log({ argv, cwd: process.cwd(), token: process.env.MVN_TOKEN ?? null, mark: process.env.STANDIN_MARK ?? null, tree: tree(process.cwd()) });
(${String(run)})(h).then((code) => process.exit(code ?? 0));
`;
}

export async function workspace(t) {
  const root = await realpath(await mkdtemp(path.join(os.tmpdir(), 'mvn-agent-test-')));
  t.after(() => rm(root, { recursive: true, force: true }));
  const ws = {
    root,
    bin: path.join(root, 'bin'),
    nodeDir: path.join(root, 'node'),
    tmp: path.join(root, 'tmp'), // a link, as the temporary directory is on some systems
    tmpReal: path.join(root, 'tmp-real'),
    signals: path.join(root, 'signals'),
    log: path.join(root, 'tools.jsonl'),
    async tool(bin, options = {}) {
      await writeFile(path.join(ws.bin, `${bin}.cjs`), jobScript(bin, options));
      await writeFile(path.join(ws.bin, bin), versionScript(bin, options), { mode: 0o755 });
    },
    async tools(bins, options = {}) {
      for (const bin of bins) await ws.tool(bin, options);
    },
    signal: (name) => writeFile(path.join(ws.signals, name), ''),
    // Every tool start, probes included, in order.
    starts() {
      if (!existsSync(ws.log)) return [];
      return readFileSync(ws.log, 'utf8').trim().split('\n').filter(Boolean).map((l) => JSON.parse(l));
    },
    runs: () => ws.starts().filter((s) => !s.probe),
    jobDirsLeft: () => readdir(ws.tmpReal),
  };
  for (const dir of [ws.bin, ws.nodeDir, ws.tmpReal, ws.signals]) await mkdir(dir);
  await symlink(process.execPath, path.join(ws.nodeDir, 'node'));
  await symlink(ws.tmpReal, ws.tmp);
  return ws;
}

// ── the stand-in service ──

const ROUTES = [
  ['/bridge/poll', 'poll'],
  ['/bridge/event', 'event'],
  ['/bridge/done', 'done'],
  ['/code/files', 'files'],
  ['/code/raw', 'raw'],
  ['/code/write', 'write'],
];

const parse = (text) => {
  try {
    return JSON.parse(text);
  } catch {
    return undefined;
  }
};

// Poll answers in order; once they are used up, a 401 ends the agent after the requests
// still in flight (progress events) have arrived.
export function polls(...answers) {
  let next = 0;
  return (request, svc) => {
    const answer = answers[next++] ?? (async () => (await svc.quiet(150), { status: 401 }));
    return typeof answer === 'function' ? answer(request, svc) : answer;
  };
}

export const job = (value) => ({ json: { job: value } });

const DEFAULTS = {
  poll: polls(),
  event: () => ({ json: { ok: true } }),
  done: () => ({ json: { ok: true } }),
  files: () => ({ json: { files: [] } }),
  raw: () => ({ status: 404, json: { ok: false } }),
  write: () => ({ json: { ok: true } }),
  other: () => ({ status: 404, text: '' }),
};

// routes: { poll, event, done, files, raw, write }, each (request, svc) => answer, where an
// answer is { status = 200, json | text } or { destroy: true } (connection dropped).
// `tls` ({ key, cert }) serves https instead of http.
export async function service(t, routes = {}, { tls } = {}) {
  const requests = [];
  let last = performance.now();
  const svc = {
    requests,
    of: (route) => requests.filter((r) => r.route === route),
    events: () => svc.of('event').map((r) => r.json),
    uploads: () => svc.of('write').map((r) => r.json),
    dones: () => svc.of('done').map((r) => r.json),
    // Resolves once no request has arrived for `ms`.
    quiet: (ms) => waitFor(() => performance.now() - last >= ms, { what: 'a quiet service', interval: 20 }),
  };
  const handle = (req, res) => {
    const chunks = [];
    req.on('data', (c) => chunks.push(c));
    req.on('end', async () => {
      const body = Buffer.concat(chunks).toString('utf8');
      const url = new URL(req.url, 'http://stand-in');
      const route = ROUTES.find(([suffix]) => url.pathname.endsWith(suffix))?.[1] ?? 'other';
      const request = {
        route, method: req.method, url: req.url, pathname: url.pathname,
        query: Object.fromEntries(url.searchParams), headers: req.headers, body, json: parse(body),
        at: performance.now(),
      };
      last = request.at;
      requests.push(request);
      let answer;
      try {
        answer = await (routes[route] ?? DEFAULTS[route])(request, svc);
      } catch (e) {
        answer = { status: 599, text: String(e) };
      }
      if (answer.destroy) return req.socket.destroy();
      const status = answer.status ?? 200;
      request.status = status;
      const text = status === 204 ? '' : answer.text ?? JSON.stringify(answer.json ?? {});
      res.writeHead(status, { 'Content-Type': answer.text === undefined ? 'application/json' : 'text/plain' });
      res.end(text);
    });
  };
  const server = tls ? https.createServer(tls, handle) : http.createServer(handle);
  await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
  t.after(() => new Promise((ok) => server.close(() => ok())));
  server.unref();
  const { port } = server.address();
  svc.server = server;
  svc.port = port;
  svc.base = `${tls ? 'https' : 'http'}://127.0.0.1:${port}/ai`;
  // The service goes away (nothing listens, open connections are cut) and comes back on the
  // same port.
  svc.down = () => {
    const closed = new Promise((ok) => server.close(() => ok()));
    server.closeAllConnections();
    return closed;
  };
  svc.up = () => new Promise((ok) => server.listen(port, '127.0.0.1', ok));
  return svc;
}

// ── the agent ──

// Starts bridge.mjs with only the stand-in tools reachable. `token` and `base` undefined
// leave the variable unset.
export function agent(t, ws, options = {}) {
  const { token, base, env = {}, ownGroup = false, cwd } = { token: TOKEN, ...options };
  const vars = {
    PATH: `${ws.bin}${path.delimiter}${ws.nodeDir}`,
    TMPDIR: ws.tmp,
    STANDIN_LOG: ws.log,
    STANDIN_SIGNALS: ws.signals,
    STANDIN_MARK: 'inherited',
    ...(ws.lifelinePort && { STANDIN_LIFELINE: String(ws.lifelinePort) }),
    ...env,
  };
  if (token !== undefined) vars.MVN_TOKEN = token;
  if (base !== undefined) vars.MVN_AI_BASE = base;
  // ownGroup: the agent leads a process group of its own, as a console's foreground job does.
  const child = spawn(process.execPath, [BRIDGE], { env: vars, cwd, stdio: ['ignore', 'pipe', 'pipe'], detached: ownGroup });
  const out = { stdout: '', stderr: '' };
  child.stdout.setEncoding('utf8').on('data', (s) => (out.stdout += s));
  child.stderr.setEncoding('utf8').on('data', (s) => (out.stderr += s));
  const exited = new Promise((ok) => child.on('close', (code, signal) => ok({ code, signal })));
  t.after(() => {
    if (child.exitCode === null && child.signalCode === null) child.kill('SIGKILL');
  });
  return {
    child,
    exited,
    get stdout() {
      return out.stdout;
    },
    get stderr() {
      return out.stderr;
    },
    // Waits for the agent to end by itself; returns its exit code and output.
    async result(timeout = PATIENCE_MS) {
      const timer = delay(timeout, null, { ref: false }).then(() => ({ code: 'still running' }));
      const { code } = await Promise.race([exited, timer]);
      return { code, stdout: out.stdout, stderr: out.stderr };
    },
  };
}

export const lines = (text) => text.split('\n').filter((l) => l !== '');

// A server on 127.0.0.1 that stand-in processes connect to (h.lifeline(name)) and keep the
// connection open while they live: a closed connection tells that its process has ended.
// Its port goes to the tools as STANDIN_LIFELINE.
export async function lifelines(t) {
  const open = new Map(); // name -> the promise of its end
  const waiting = new Map();
  const server = net.createServer((socket) => {
    let name = '';
    let ended;
    const end = new Promise((ok) => (ended = ok));
    socket.setEncoding('utf8');
    socket.on('data', (text) => {
      if (name) return;
      name = text.trim();
      open.set(name, end);
      waiting.get(name)?.();
    });
    socket.on('close', () => ended());
    socket.on('error', () => {});
  });
  await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
  t.after(() => {
    server.close();
  });
  server.unref();
  return {
    port: server.address().port,
    // Resolves when the named process has connected.
    connected: (name) => within(open.has(name) ? Promise.resolve() : new Promise((ok) => waiting.set(name, ok)), `${name} to connect`),
    // Resolves when the named process has ended.
    ended: (name) => within(open.get(name), `${name} to end`),
  };
}

// A self-signed certificate for `name`, made by openssl in `dir`: { key, cert, certFile }.
export function certificate(dir, name) {
  const keyFile = path.join(dir, `${name}.key`);
  const certFile = path.join(dir, `${name}.pem`);
  execFileSync('openssl', [
    'req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes', '-days', '2',
    '-keyout', keyFile, '-out', certFile, '-subj', `/CN=${name}`, '-addext', `subjectAltName=DNS:${name}`,
  ], { stdio: 'ignore' });
  return { key: readFileSync(keyFile), cert: readFileSync(certFile), certFile };
}

// A recording http proxy on 127.0.0.1 in front of hosts that only it can reach: `hosts` maps
// "name:port" as clients ask for it to a port on 127.0.0.1. It tunnels CONNECT requests and
// forwards requests in absolute form, records each ({ target, authorization, status }) in
// `proxy.connects` and `proxy.forwards`, asks for `credentials` ("user:password") when given
// (407 otherwise), answers 502 for an unknown host, and answers every request with
// `proxy.refusal` while it is set. open() counts the tunnels still open. down() and up() stop
// and restart it on the same port.
export async function recordingProxy(t, { hosts = {}, credentials } = {}) {
  const expected = credentials == null ? undefined : `Basic ${Buffer.from(credentials).toString('base64')}`;
  const proxy = { connects: [], forwards: [], refusal: null };
  const tunnels = new Set();
  const verdict = (req, target) => {
    if (proxy.refusal) return proxy.refusal;
    if (expected !== undefined && req.headers['proxy-authorization'] !== expected) return 407;
    return hosts[target] === undefined ? 502 : 0;
  };
  const refusalHeaders = (status) => (status === 407 ? { 'Proxy-Authenticate': 'Basic realm="test proxy"' } : {});
  const server = http.createServer((req, res) => {
    let url;
    try {
      url = new URL(req.url);
    } catch {
      res.writeHead(400).end();
      return;
    }
    const target = `${url.hostname}:${url.port || 80}`;
    const entry = { method: req.method, url: req.url, target, authorization: req.headers['proxy-authorization'] ?? null };
    proxy.forwards.push(entry);
    entry.status = verdict(req, target);
    if (entry.status) {
      res.writeHead(entry.status, { ...refusalHeaders(entry.status), 'Content-Type': 'text/html' });
      res.end(`<html><body><h1>${entry.status}</h1>\n<p>test proxy</p></body></html>\n`);
      return;
    }
    const headers = { ...req.headers };
    delete headers['proxy-authorization'];
    const upstream = http.request({ host: '127.0.0.1', port: hosts[target], method: req.method, path: url.pathname + url.search, headers }, (answer) => {
      res.writeHead(answer.statusCode, answer.headers);
      answer.pipe(res);
    });
    upstream.on('error', () => res.destroy());
    req.pipe(upstream);
  });
  server.on('connect', (req, socket, head) => {
    const entry = { target: req.url, host: req.headers.host, authorization: req.headers['proxy-authorization'] ?? null };
    proxy.connects.push(entry);
    socket.on('error', () => {});
    entry.status = verdict(req, req.url);
    if (entry.status) {
      const extra = Object.entries(refusalHeaders(entry.status)).map(([k, v]) => `${k}: ${v}\r\n`).join('');
      socket.end(`HTTP/1.1 ${entry.status} ${http.STATUS_CODES[entry.status]}\r\n${extra}Content-Length: 0\r\n\r\n`);
      return;
    }
    tunnels.add(socket);
    socket.on('close', () => tunnels.delete(socket));
    const upstream = net.connect(hosts[req.url], '127.0.0.1', () => {
      socket.write('HTTP/1.1 200 Connection Established\r\n\r\n');
      upstream.write(head);
      socket.pipe(upstream).pipe(socket);
    });
    upstream.on('error', () => socket.destroy());
    socket.on('close', () => upstream.destroy());
  });
  const close = () => {
    const closed = new Promise((ok) => server.close(() => ok()));
    server.closeAllConnections();
    for (const socket of tunnels) socket.destroy();
    return closed;
  };
  await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
  t.after(close);
  server.unref();
  proxy.open = () => tunnels.size;
  proxy.port = server.address().port;
  proxy.url = `http://127.0.0.1:${proxy.port}`;
  proxy.down = close;
  proxy.up = () => new Promise((ok) => server.listen(proxy.port, '127.0.0.1', ok));
  return proxy;
}
