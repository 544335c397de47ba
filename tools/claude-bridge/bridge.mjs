#!/usr/bin/env node
// Murmelvane 订阅桥（bridge agent）
//
// 在你自己的电脑上运行：从 Murmelvane 服务端领取你在工作室里的编码任务，交给本机已安装并
// 登录的 AI 命令行工具（Claude Code、Codex CLI、Gemini CLI、Copilot CLI、Qwen Code）去跑，
// 把进度和写出的文件送回服务端。桌面壳把本文件原样写到应用数据目录并用 node 启动它；
// 也可以在控制台里手动启动。
//
// 四条设计规矩：
//   1. AI 工具的凭据永远不到服务端。桥只发出站请求（轮询任务、回传事件、结果和文件），
//      各家工具的登录留在本机，一份订阅只给它的主人用。
//   2. 每个工具是注册表 PROVIDERS 里的一行（命令、参数、输出是不是事件流）；
//      多支持一个工具 = 多加一行。
//   3. 文件靠扫描任务目录同步，不读任何工具自己的事件格式；事件流只用来显示进度。
//   4. 启动时探测本机真正装了哪些工具，只向服务端申报这些。
//
// 另外几条安全约定：工具进程（探测版本的那次也算）拿不到 MVN_TOKEN（它跑的是模型的动作）；
// 读写文件只在任务目录里面，指向目录外的符号链接不跟随，服务端列出的越界路径不写；工具只在 PATH
// 的绝对路径条目里找，不找当前目录和相对条目；任务文本只作为一个参数交给工具，从不经过命令解释器
// （Windows 上 npm 的 .cmd 启动器也是读出它指向的脚本，用 node 直接启动）；
// 工具不和桥共用控制台信号（Ctrl+C 只到桥），桥一结束（哪怕被强杀）工具和它起的进程也一起结束。
//
// 代理：和 curl 一样读 https_proxy/HTTPS_PROXY（https 服务端）、http_proxy/HTTP_PROXY（http 服务端）
// 和 no_proxy/NO_PROXY，只支持 http:// 代理；https 经 CONNECT 隧道，证书照常校验。代理的用户名和密码
// 不写进任何一行日志。工具照样拿到这些变量。
//
// 用法：MVN_TOKEN=<web登录token> [MVN_AI_BASE=https://域名/ai] node tools/claude-bridge/bridge.mjs
//
// 只用 Node.js 自带模块，没有任何包依赖。

import { spawn, spawnSync } from 'node:child_process';
import { accessSync, constants as fsc, readdirSync, readFileSync, realpathSync, statSync } from 'node:fs';
import { lstat, mkdir, mkdtemp, open, readdir, readFile, realpath, rm, writeFile } from 'node:fs/promises';
import http from 'node:http';
import { BlockList, isIP } from 'node:net';
import { tmpdir, userInfo } from 'node:os';
import { dirname, extname, isAbsolute, join, resolve, sep } from 'node:path';
import tls from 'node:tls';
import { fileURLToPath } from 'node:url';

// ───────────────────────── constants and registry ─────────────────────────

const BASE = (process.env.MVN_AI_BASE ?? 'http://127.0.0.1:3011').replace(/\/$/, '');
const TOKEN = process.env.MVN_TOKEN ?? '';

const POLL_MS = 2000; // pause after a non-200 poll; the first pause while the service fails
const RETRY_CAP_MS = 30_000; // longest pause while the service keeps failing
const SUMMARY_FIRST_MS = 60_000; // an outage's first summary line; the gap then doubles
const SUMMARY_CAP_MS = 3_600_000; // longest gap between two summary lines
const SCAN_MS = 1200; // period of the job directory scan
const MAX_FILE = 1_500_000; // largest uploaded file, in bytes

// The tool versions this registry was last checked against, and when: flags against each
// tool's --help, output and failure formats from runs without sign-in and with keys that cannot
// reach their service. `tested` below says how far each row is verified.
const CHECKED = {
  date: '2026-12-18',
  claude: '@anthropic-ai/claude-code 2.1.351',
  codex: '@openai/codex 0.177.3',
  gemini: '@google/gemini-cli 0.72.0',
  copilot: '@github/copilot 1.0.102',
  qwen: '@qwen-code/qwen-code 0.15.10 (the newest on Node.js 20; 0.2x needs Node.js 22)',
};

// One row per AI tool, in the order of probing, announcing and falling back.
const PROVIDERS = {
  claude: {
    label: 'Claude 订阅（Claude Code）',
    bin: 'claude',
    tested: '端到端实测',
    args: (prompt) => ['-p', prompt, '--allowedTools', 'Write', 'Edit', 'Read', '--permission-mode', 'acceptEdits',
      '--output-format', 'stream-json', '--verbose'],
    jsonl: true,
    // Its stream always ends with a result line; an exit without one (claude exits 0 when it is
    // interrupted) is no success.
    endsWithResult: true,
  },
  codex: {
    label: 'ChatGPT 订阅（Codex CLI）',
    bin: 'codex',
    tested: 'flags 实证（codex-cli 0.151）',
    args: (prompt) => ['exec', '-s', 'workspace-write', '--skip-git-repo-check', '--ephemeral', '--json', prompt],
    jsonl: true,
  },
  gemini: {
    label: 'Google 订阅（Gemini CLI）',
    bin: 'gemini',
    tested: 'flags 实证（0.57）',
    // The job directory is always new, and headless gemini refuses folders it does not trust.
    args: (prompt) => ['-p', prompt, '--skip-trust', '--approval-mode', 'auto_edit', '-o', 'stream-json'],
    jsonl: true,
  },
  copilot: {
    label: 'GitHub Copilot（Copilot CLI）',
    bin: 'copilot',
    tested: 'flags 实证（无 JSON 流，stdout 直转）',
    args: (prompt) => ['-p', prompt, '--allow-all-tools'],
    jsonl: false,
  },
  qwen: {
    label: '通义订阅（Qwen Code）',
    bin: 'qwen',
    tested: 'flags 实证（0.22；headless 写文件放行未实测，失败会如实报）',
    // Only auto-edit gives a headless run its file-writing tools; the prompt is positional (-p is deprecated).
    args: (prompt) => ['--approval-mode', 'auto-edit', '-o', 'stream-json', prompt],
    jsonl: true,
  },
};

let stopRequested = false;

const say = (text) => console.log(`[bridge] ${text}`);
const warn = (text) => console.error(`[bridge] ${text}`);
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

// A pause of the polling loop, ended early by a stop request: the pauses grow to half a
// minute while the service fails, and Ctrl+C should not wait that long.
let wakeForStop = () => {};
const pauseUnlessStopped = (ms) =>
  new Promise((done) => {
    if (stopRequested) return done();
    const timer = setTimeout(done, ms);
    wakeForStop = () => {
      clearTimeout(timer);
      done();
    };
  });

// ───────────────────────── probe and start-up ─────────────────────────

// The installed tools: a row counts when "<bin> --version" exits with 0. The probe starts the
// tool as a job does (found the same way, no command interpreter, no service token).
function probe() {
  const available = [];
  for (const [key, row] of Object.entries(PROVIDERS)) {
    let launch;
    try {
      launch = toolLaunch(row.bin);
    } catch (e) {
      // Installed but not startable without a command interpreter: say so, or the user is
      // left wondering why a tool they have is missing.
      if (e.code !== 'ENOENT') warn(e.message);
      continue;
    }
    const run = spawnSync(launch.file, [...launch.prefix, '--version'], {
      env: toolEnv(),
      stdio: ['ignore', 'pipe', 'ignore'],
      encoding: 'utf8',
      windowsHide: true,
    });
    if (run.error || run.status !== 0) continue;
    const version = run.stdout.trim().split('\n')[0].replace(/\r$/, '');
    available.push({ key, ...row });
    say(`✅ ${row.label} · ${version} · ${row.tested}`);
  }
  return available;
}

async function main() {
  if (!TOKEN) {
    console.error('缺 MVN_TOKEN：在 Murmelvane web 登录后取会话 token');
    process.exit(2);
  }
  // A base that is no URL fails each request, as it always has.
  const base = URL.canParse(BASE) ? new URL(BASE) : null;
  let way = { proxy: null };
  try {
    if (base) way = proxyFor(base);
  } catch (e) {
    console.error(`代理设置无法使用：${e.message}`);
    process.exit(2);
  }
  if (way.proxy) route = proxyRoute(way.proxy, base);
  const leftJobs = await findLeftJobs();
  const available = probe();
  if (available.length === 0) {
    console.error('本机没有任何可用的 AI CLI（claude/codex/gemini/copilot/qwen）——先装并登录至少一个');
    process.exit(2);
  }
  say(`服务端 ${BASE} · 申报供应商：${available.map((p) => p.key).join(', ')}`);
  if (way.proxy) say(`经 ${way.proxy.variable} 的代理 ${way.proxy.shown} 连接服务端`);
  else if (way.bypassedBy) say(`服务端在 ${way.bypassedBy} 之列，不经代理`);
  say('知情提示：桥消耗的是你本人的订阅额度；各家服务条款与额度随上游政策变化（2026 年内已多次调整），');
  say('          违反上游条款的后果落在你的账号上。桥是个人工具：只跑你自己的任务，不要共享给他人使用。');
  process.on('SIGINT', () => {
    stopRequested = true;
    console.log('\n[bridge] 停止轮询（在跑的单会跑完）');
    wakeForStop();
  });
  say('开始轮询（Ctrl+C 退出）——去 web 的 Code 工作台，模型里选你的订阅桥');
  await pollLoop(available, leftJobs);
}

// ───────────────────────── the way to the service ─────────────────────────

// The proxy for requests to `url`, chosen from the environment as curl chooses it:
// https_proxy or HTTPS_PROXY for an https address, http_proxy or HTTP_PROXY for an http one, the
// lower-case name first; a variable that is empty counts as unset. (curl ignores upper-case
// HTTP_PROXY, which a CGI program would get from a request header; the agent is never run as a
// CGI program, and users and the shell set either case, so both count here.) ALL_PROXY is not
// read. no_proxy, else NO_PROXY, lists hosts reached directly (see `listed`).
// Returns { proxy } (null: direct) and, when a proxy is set but the list names the host,
// `bypassedBy`: the list's variable. A proxy setting that cannot be used throws, in words that
// never quote the setting's user name or password.
export function proxyFor(url, env = process.env) {
  const names = url.protocol === 'https:' ? ['https_proxy', 'HTTPS_PROXY'] : ['http_proxy', 'HTTP_PROXY'];
  const variable = names.find((name) => env[name]?.trim());
  if (!variable) return { proxy: null };
  const list = ['no_proxy', 'NO_PROXY'].find((name) => env[name]?.trim());
  if (list && listed(env[list], url)) return { proxy: null, bypassedBy: list };
  return { proxy: proxySetting(variable, env[variable].trim()) };
}

// A proxy variable's value: an http:// URL, or host[:port] standing for one; the port defaults
// to 80. User name and password, percent-encoded in the URL, become a Basic Proxy-Authorization.
function proxySetting(variable, value) {
  const text = /^[a-z][a-z0-9+.-]*:\/\//i.test(value) ? value : `http://${value}`;
  if (!URL.canParse(text)) throw new Error(`${variable} 不是有效的代理地址`);
  const url = new URL(text);
  if (url.protocol !== 'http:') throw new Error(`${variable} 是 ${url.protocol.slice(0, -1)} 代理，只支持 http:// 代理`);
  const port = Number(url.port || 80);
  if (!url.hostname || port === 0) throw new Error(`${variable} 不是有效的代理地址`);
  let authorization = null;
  if (url.username || url.password) {
    let user;
    let password;
    try {
      user = decodeURIComponent(url.username);
      password = decodeURIComponent(url.password);
    } catch {
      throw new Error(`${variable} 里的用户名或密码编码有误`);
    }
    authorization = `Basic ${Buffer.from(`${user}:${password}`, 'utf8').toString('base64')}`;
  }
  return { variable, host: bare(url.hostname), port, authorization, shown: `http://${url.host}` };
}

// Whether a no_proxy list names the host of `url`. curl's rules: entries are separated by commas
// or white space and compared without case; a name names itself and every host below it, with
// or without a leading "."; an IP address (IPv6 with or without brackets) names that address and
// a CIDR block the addresses in it, never a host name (nothing is resolved); localhost,
// 127.0.0.1 and ::1 go through the proxy unless listed. Besides, as other tools read the list:
// "*" among other entries names every host (curl: only as the whole list), "*." may lead a
// domain, and ":port" after an entry limits it to that port.
function listed(list, url) {
  const host = bare(url.hostname).toLowerCase().replace(/\.$/, '');
  const port = url.port || (url.protocol === 'https:' ? '443' : '80');
  const hostFamily = isIP(host);
  for (const item of list.toLowerCase().split(/[\s,]+/)) {
    let entry = item;
    let entryPort = '';
    const bracketed = /^\[([^\]]*)\](?::(\d+))?$/.exec(entry);
    const withPort = /^([^:]*):(\d+)$/.exec(entry);
    if (bracketed) [, entry, entryPort = ''] = bracketed;
    else if (withPort) [, entry, entryPort] = withPort;
    if (!entry || (entryPort && Number(entryPort) !== Number(port))) continue;
    if (entry === '*') return true;
    const [address, bits, ...more] = entry.split('/');
    const family = isIP(address);
    if (family) {
      if (family === hostFamily && more.length === 0 && inBlock(host, address, bits, family)) return true;
      continue;
    }
    const name = entry.replace(/^\*?\./, '').replace(/\.$/, '');
    if (name && (host === name || host.endsWith(`.${name}`))) return true;
  }
  return false;
}

// Whether an IP address is `address`, or lies in the block of `bits` leading bits from it.
function inBlock(host, address, bits, family) {
  const kind = family === 4 ? 'ipv4' : 'ipv6';
  const block = new BlockList();
  if (bits === undefined) block.addAddress(address, kind);
  else if (/^\d{1,3}$/.test(bits) && Number(bits) <= (family === 4 ? 32 : 128)) block.addSubnet(address, Number(bits), kind);
  else return false;
  return block.check(host, kind);
}

// A host name without the brackets of an IPv6 address.
const bare = (hostname) => hostname.replace(/^\[(.*)\]$/, '$1');

// How requests reach the service through a proxy, set at start-up; null: directly, with fetch.
let route = null;

const SETUP_MS = 10_000; // longest set-up of a tunnel: fetch waits as long for a connection
const IDLE_MS = 300_000; // longest silence while an answer or its body is awaited, as with fetch
const KEPT_MS = 4_000; // an unused connection is closed after this, as fetch closes its own

// An https service is reached through a CONNECT tunnel per connection, an http one by asking
// the proxy for the absolute URL. Connections are kept for the next request, as fetch keeps them.
function proxyRoute(proxy, base) {
  const tunnel = base.protocol === 'https:';
  return { proxy, tunnel, agent: tunnel ? new TunnelAgent(proxy) : new KeepingAgent() };
}

// Keeps connections for the next request, but not for long: a server closes an idle one after
// a while, and one closed just as a request goes out would fail that request.
class KeepingAgent extends http.Agent {
  constructor() {
    super({ keepAlive: true });
  }

  keepSocketAlive(socket) {
    const keep = super.keepSocketAlive(socket);
    if (keep) socket.setTimeout(KEPT_MS);
    return keep;
  }
}

class TunnelAgent extends KeepingAgent {
  constructor(proxy) {
    super();
    this.proxy = proxy;
  }

  createConnection(options, done) {
    openTunnel(this.proxy, options.host, options.port).then((socket) => done(null, socket), done);
  }
}

// A TLS connection to host:port through the proxy, with the certificate checked against the
// host's name as on a direct connection.
function openTunnel(proxy, host, port) {
  return new Promise((settle, fail) => {
    const target = `${isIP(host) === 6 ? `[${host}]` : host}:${port}`;
    const headers = { Host: target };
    if (proxy.authorization) headers['Proxy-Authorization'] = proxy.authorization;
    const connect = http.request({ host: proxy.host, port: proxy.port, method: 'CONNECT', path: target, headers, agent: false });
    let secure = null;
    let over = false;
    const failed = (e) => {
      if (over) return;
      over = true;
      clearTimeout(timer);
      connect.destroy();
      secure?.destroy();
      fail(e);
    };
    const timer = setTimeout(() => failed(new Error(`${SETUP_MS / 1000} 秒内没有接通 ${target}`)), SETUP_MS);
    connect.on('error', failed);
    connect.on('connect', (res, socket, head) => {
      if (res.statusCode < 200 || res.statusCode > 299) {
        socket.destroy();
        failed(new Error(`CONNECT ${target} 应答 ${res.statusCode} ${oneLine(res.statusMessage ?? '')}`.trim()));
        return;
      }
      if (head.length > 0) socket.unshift(head);
      secure = tls.connect({ socket, host, ...(isIP(host) === 0 && { servername: host }), ALPNProtocols: ['http/1.1'] });
      secure.once('error', failed);
      secure.once('secureConnect', () => {
        over = true;
        clearTimeout(timer);
        secure.off('error', failed);
        settle(secure);
      });
    });
    connect.end();
  });
}

// fetch's call through the proxy: resolves with a Response, fails as fetch fails (no
// connection, a proxy that refuses, a broken answer), with the proxy named in the message.
function proxied({ proxy, tunnel, agent }, address, { method = 'GET', headers, body }) {
  const url = new URL(address);
  const all = { Host: url.host, ...headers };
  if (body !== undefined) all['Content-Length'] = Buffer.byteLength(body);
  if (!tunnel && proxy.authorization) all['Proxy-Authorization'] = proxy.authorization;
  const options = tunnel
    ? { agent, host: bare(url.hostname), port: Number(url.port || 443), path: url.pathname + url.search, method, headers: all }
    : { agent, host: proxy.host, port: proxy.port, path: url.href, method, headers: all };
  return new Promise((settle, fail) => {
    const failed = (e) => fail(new Error(`经代理 ${proxy.shown}：${e?.message ?? e}`));
    const req = http.request(options, (res) => {
      if (!tunnel && res.statusCode === 407) {
        res.resume();
        failed(new Error(`应答 407 ${oneLine(res.statusMessage ?? '')}`.trim()));
        return;
      }
      try {
        settle(asResponse(res));
      } catch (e) {
        res.destroy();
        failed(e);
      }
    });
    req.setTimeout(IDLE_MS, () => req.destroy(new Error(`${IDLE_MS / 1000} 秒没有应答`)));
    req.on('error', failed);
    req.end(body);
  });
}

// An answer as fetch gives it; the agent reads status, ok, text(), json() and cancels bodies.
function asResponse(res) {
  const status = res.statusCode;
  if (status < 200 || status > 599) throw new Error(`应答状态 ${status} 无效`);
  const headers = new Headers();
  for (let i = 0; i + 1 < res.rawHeaders.length; i += 2) {
    try {
      headers.append(res.rawHeaders[i], res.rawHeaders[i + 1]);
    } catch {
      // a header that fetch would drop as well
    }
  }
  if (status === 204 || status === 205 || status === 304) {
    res.resume();
    return new Response(null, { status, headers });
  }
  return new Response(bodyOf(res), { status, headers });
}

function bodyOf(res) {
  let over = false;
  const end = (settle) => {
    if (over) return;
    over = true;
    settle();
  };
  return new ReadableStream({
    start(controller) {
      res.on('data', (chunk) => {
        if (over) return;
        controller.enqueue(new Uint8Array(chunk));
        if (controller.desiredSize <= 0) res.pause();
      });
      res.on('end', () => end(() => controller.close()));
      res.on('error', (e) => end(() => controller.error(e)));
      res.on('close', () => end(() => controller.error(new Error('应答没传完连接就断了'))));
    },
    pull() {
      res.resume();
    },
    cancel() {
      over = true;
      // An answer that has arrived in full leaves its connection to the next request; one
      // still arriving cuts it.
      res.destroy();
    },
  });
}

// ───────────────────────── service protocol ─────────────────────────

// A request to the service; a body makes it a JSON POST.
function api(path, body) {
  const headers = { Authorization: `Bearer ${TOKEN}` };
  const send = route ? (init) => proxied(route, BASE + path, init) : (init) => fetch(BASE + path, init);
  if (body === undefined) return send({ headers });
  headers['Content-Type'] = 'application/json';
  return send({ method: 'POST', headers, body: JSON.stringify(body) });
}

// Answers that are not read still hold a connection until their body is released.
const discard = (res) => res.body?.cancel().catch(() => {});

const parseJson = (text) => {
  try {
    return JSON.parse(text);
  } catch {
    return undefined;
  }
};

// Answers that say the service cannot take a request just now: worth another try later.
const unavailable = (status) => status >= 500 || status === 429;

// The service's availability as the agent's requests find it. A run of failures gets one line
// when it starts, a summary at doubling intervals while it lasts and one line when it ends,
// never a line per attempt; the pause before the next attempt doubles from POLL_MS up to
// RETRY_CAP_MS, with jitter, so that agents cut off together do not all come back at once.
// A run that starts with refusals by status (the service is there but failing) stays silent
// until its first summary, as a single such answer is an ordinary event.
export function serviceHealth({ now = Date.now, random = Math.random, onWarn = warn, onSay = say } = {}) {
  let failures = 0; // attempts in a row that failed
  let since = 0;
  let told = false; // whether this outage has been reported, and so its end will be
  let summaryGap = 0;
  let nextSummary = 0;
  let retryAt = 0;
  return {
    // Records a failed attempt; returns the pause before the next one.
    failed(error, { quiet = false } = {}) {
      // Error texts can quote an answer's body (a proxy's HTML page, for one): one line of it.
      const reason = oneLine(String(error));
      const t = now();
      failures += 1;
      if (failures === 1) {
        since = t;
        told = !quiet;
        summaryGap = SUMMARY_FIRST_MS;
        nextSummary = t + summaryGap;
        if (told) onWarn(`服务端不可达：${reason}（继续重试）`);
      } else if (t >= nextSummary) {
        told = true;
        onWarn(`服务端仍不可用：已持续 ${duration(t - since)}，试了 ${failures} 次，最近一次：${reason}（继续重试）`);
        summaryGap = Math.min(summaryGap * 2, SUMMARY_CAP_MS);
        nextSummary = t + summaryGap;
      }
      const base = POLL_MS * 2 ** Math.min(failures - 1, 16);
      const pause = Math.round(Math.max(POLL_MS, Math.min(RETRY_CAP_MS, base * (0.75 + 0.5 * random()))));
      retryAt = t + pause;
      return pause;
    },
    // Records an answer: the service is there again.
    answered() {
      if (failures > 0 && told) onSay(`服务端已恢复（中断 ${duration(now() - since)}）`);
      failures = 0;
      retryAt = 0;
    },
    // How long requests that can wait should still wait.
    pause: () => Math.max(0, retryAt - now()),
  };
}

const health = serviceHealth();

// "1 小时 5 分", "3 分 20 秒", "45 秒".
function duration(ms) {
  const total = Math.max(0, Math.round(ms / 1000)); // the clock may have been set back
  const hours = Math.floor(total / 3600);
  const minutes = Math.floor((total % 3600) / 60);
  const seconds = total % 60;
  if (hours > 0) return minutes > 0 ? `${hours} 小时 ${minutes} 分` : `${hours} 小时`;
  if (minutes > 0) return seconds > 0 ? `${minutes} 分 ${seconds} 秒` : `${minutes} 分`;
  return `${seconds} 秒`;
}

// Events are fire-and-settle: no failure reaches the caller, nothing is retried.
async function post(path, body) {
  try {
    discard(await api(path, body));
  } catch {
    // the service shows progress on a best-effort basis
  }
}

const postEvent = (jobId, event) => post('/bridge/event', { jobId, event });

// Sends a request that must reach the service (a job's end), again after a pause for as long
// as the service cannot be reached or cannot take it; resolves with the answer's status.
// `untilStop`: a stop request ends the attempts too, and the result is null.
async function deliver(path, body, { untilStop = false } = {}) {
  for (;;) {
    if (untilStop && stopRequested) return null;
    let pause;
    try {
      const res = await api(path, body);
      discard(res);
      if (!unavailable(res.status)) {
        health.answered();
        return res.status;
      }
      pause = health.failed(`应答 ${res.status}`, { quiet: true });
    } catch (e) {
      pause = health.failed(e?.message ?? e);
    }
    await (untilStop ? pauseUnlessStopped(pause) : sleep(pause));
  }
}

// Done is sent until the service answers, so that a finished job is never lost while the
// service is away or failing.
async function postDone(jobId, ok, text) {
  await deliver('/bridge/done', ok ? { jobId, ok, result: text } : { jobId, ok, error: text });
}

async function pollLoop(available, leftJobs) {
  const poll = `/bridge/poll?providers=${encodeURIComponent(available.map((p) => p.key).join(','))}`;
  for (;;) {
    if (stopRequested) process.exit(0);
    let pause = POLL_MS;
    try {
      await reportLeftJobs(leftJobs);
      if (stopRequested) continue;
      const res = await api(poll);
      if (res.status === 200) {
        const answer = await res.json();
        if (answer === null) throw new Error('应答是 JSON null');
        health.answered();
        if (!answer.job) continue;
        // A job given up before its tool ran: pause as after a failed poll, so that a service
        // handing out such jobs one after another is not asked again at once.
        if (await runJob(answer.job, available)) continue;
        await pauseUnlessStopped(POLL_MS);
        continue;
      }
      discard(res);
      if (res.status === 401) {
        warn('token 失效（401）——重新登录 web 换新 token');
        process.exit(2);
      }
      if (unavailable(res.status)) pause = health.failed(`应答 ${res.status}`, { quiet: true });
      else health.answered();
    } catch (e) {
      pause = health.failed(e?.message ?? e);
    }
    await pauseUnlessStopped(pause);
  }
}

// ───────────────────────── job runner ─────────────────────────

// Runs one job to its end and reports it. Returns false when the job was given up before its
// tool ran; it is then reported failed with the reason, or the web would wait for it forever.
async function runJob(job, available) {
  const row = available.find((p) => p.key === job.provider) ?? available.find((p) => p.key === 'claude') ?? available[0];
  let dir = null;
  let owner = null;
  let reported = false;
  try {
    // Tools report real paths; the temporary directory may be reached through a link.
    dir = await mkdtemp(join(tmpdir(), JOB_DIR_PREFIX)).then((made) => realpath(made)).catch(giveUp('无法创建任务目录'));
    // Beside the folder, not in it (the tool sees its folder): which agent owns it and for which
    // job, so that the next agent can report the job and remove the folder when this one is
    // killed mid-job.
    owner = `${dir}${OWNER_SUFFIX}`;
    const ownerFile = { pid: process.pid, user: userName(), base: BASE, jobId: job.id };
    await writeFile(owner, JSON.stringify(ownerFile)).catch(giveUp('无法创建任务目录'));
    if (typeof job.task !== 'string') throw new JobGivenUp('任务没有文字说明（task 不是字符串）');
    say(`接单 ${job.id} · ${row.label} · ${job.task.slice(0, 40)}`);
    const count = await pullFiles(job.sessionId, dir);
    const run = await runTool(row, composePrompt(job.task, count), dir, job).catch((e) => {
      const message = e?.message ?? String(e);
      throw new JobGivenUp(message.startsWith(`${row.bin} `) ? message : `${row.bin} 无法启动：${message}`);
    });
    const ok = run.code === 0 && !run.isError && (run.sawResult || !row.endsWithResult);
    await postDone(job.id, ok, ok ? run.result : run.result || failureText(row, run));
    reported = true;
    // Reported: a kill from here on leaves nothing for the next agent to report.
    await writeFile(owner, JSON.stringify({ ...ownerFile, reported: true })).catch(() => {});
    say(`${ok ? '完成' : '失败'} ${job.id}`);
    return true;
  } catch (e) {
    if (reported) {
      warn(e?.message ?? String(e));
      return true;
    }
    const reason = e?.message ?? String(e);
    warn(`任务 ${job.id} 未能开始：${reason}`);
    if (job.id !== undefined && job.id !== null) await postDone(job.id, false, reason);
    say(`失败 ${job.id}`);
    return false;
  } finally {
    await removeJobDir({ dir, owner }).catch((e) => warn(`无法删除任务目录：${e?.message ?? e}`));
  }
}

// Why a job was given up before its tool ran, in the words its result carries.
class JobGivenUp extends Error {}

// Turns a failed step's error into a JobGivenUp that says which step failed.
const giveUp = (what) => (e) => {
  throw new JobGivenUp(`${what}：${e?.message ?? e}`);
};

// Why a run failed, when the tool gave no result text: how it ended ("退出码 <code>", or the
// signal that ended it), then what the tool said about it.
function failureText(row, { code, signal, isError, errorMessage, errTail }) {
  const end = signal ? `${row.bin} 被信号 ${signal} 终止` : `${row.bin} 退出码 ${code}`;
  // An exit with 0 and no verdict of its own is the endsWithResult case.
  const why = errorMessage || pickReason(errTail) || (code === 0 && !isError ? '没有结果行就退出了（可能被中断）' : '');
  return why ? `${end}：${why}` : end;
}

const JOB_DIR_PREFIX = 'mvn-bridge-';
const OWNER_SUFFIX = '.agent';

// Job folders left by an agent of this user that was killed mid-job: their owner file names a
// process that is gone. Folders of running agents, of other users and without an owner file
// stay. Returns the jobs that the service has not heard the end of (reportLeftJobs tells it);
// the other folders are removed at once.
async function findLeftJobs() {
  const root = tmpdir();
  let names;
  try {
    names = await readdir(root);
  } catch {
    return [];
  }
  const ownerName = new RegExp(`^(${JOB_DIR_PREFIX}.{6})${OWNER_SUFFIX.replace('.', '\\.')}$`);
  const left = [];
  for (const name of names) {
    const match = ownerName.exec(name);
    if (!match) continue;
    try {
      const owner = join(root, name);
      const info = await lstat(owner);
      if (!info.isFile() || (process.getuid && info.uid !== process.getuid())) continue;
      const text = (await readFile(owner, 'utf8')).trim();
      // An agent of an earlier version wrote its process id alone.
      const said = /^\d+$/.test(text) ? { pid: Number(text) } : parseJson(text);
      const pid = said?.pid;
      // A process id is reused once its process is gone, by this agent too (Windows does so soon).
      if (!Number.isSafeInteger(pid) || pid <= 0 || (pid !== process.pid && processAlive(pid))) continue;
      if (said.user !== undefined && said.user !== userName()) continue;
      const job = { dir: join(root, match[1]), owner, jobId: said.jobId };
      if (said.jobId === undefined || said.reported === true) await removeJobDir(job);
      // Only the service that handed the job out hears of it (and gets this agent's token).
      else if (said.base === BASE) left.push(job);
    } catch {
      // someone else's, or gone meanwhile
    }
  }
  return left;
}

// Tells the service that each job a killed agent left has failed, then removes its folder.
// A job stays in the list while the service refuses the token, and the polling loop tries
// again; a stop request leaves it for the next start.
async function reportLeftJobs(left) {
  while (left.length > 0) {
    const job = left[0];
    const status = await deliver('/bridge/done', { jobId: job.jobId, ok: false, error: BRIDGE_STOPPED }, { untilStop: true });
    if (status === null || status === 401) return;
    left.shift();
    say(`上次中断的任务 ${job.jobId} 已报失败（${BRIDGE_STOPPED}）`);
    await removeJobDir(job);
  }
}

const BRIDGE_STOPPED = '订阅桥已停止，任务未完成';

async function removeJobDir({ dir, owner }) {
  if (dir) await rm(dir, { recursive: true, force: true });
  if (owner) await rm(owner, { force: true });
}

function userName() {
  try {
    return userInfo().username;
  } catch {
    return '';
  }
}

function processAlive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch (e) {
    return e.code === 'EPERM';
  }
}

// Fetches the session's files into the job directory; returns how many the service listed.
// A request that fails, or that the service cannot answer just now (5xx, 429), gives the job
// up: a tool that ran without the session's files would write them anew over the stored ones.
async function pullFiles(sessionId, dir) {
  const listing = parseJson(await fetchText(`/code/files?session=${sessionId}`, '取会话文件列表失败'));
  const files = Array.isArray(listing?.files) ? listing.files : [];
  for (const rel of files) {
    // Only paths that resolve below the job directory are written: no "..", no absolute
    // paths, no drive letters or other separators that lead out of it.
    const target = typeof rel === 'string' ? resolve(dir, rel) : '';
    if (!target.startsWith(dir + sep)) continue;
    const file = parseJson(await fetchText(`/code/raw?session=${sessionId}&path=${encodeURIComponent(rel)}`, `取会话文件 ${rel} 失败`));
    if (file?.ok !== true || typeof file.content !== 'string') continue;
    await mkdir(dirname(target), { recursive: true }).catch(giveUp(`写入会话文件 ${rel} 失败`));
    await writeFile(target, file.content, 'utf8').catch(giveUp(`写入会话文件 ${rel} 失败`));
  }
  return files.length;
}

// The body of a file request's answer; `what` names the step when the job has to be given up.
async function fetchText(path, what) {
  let res;
  try {
    res = await api(path);
  } catch (e) {
    giveUp(what)(e);
  }
  if (unavailable(res.status)) {
    discard(res);
    throw new JobGivenUp(`${what}：服务端应答 ${res.status}`);
  }
  return res.text().catch(giveUp(what));
}

function composePrompt(task, fileCount) {
  const lines = [
    task,
    '',
    '约束（Murmelvane Code 工作台的沙箱规矩）：',
    '- 产出纯静态、自包含的单页应用：index.html 为入口，CSS/JS 可拆文件但只用相对路径。',
    '- 不依赖构建步骤、不依赖 npm 包、不发网络请求——iframe 直接打开就能跑。',
    '- 只在当前目录读写文件。界面用中文，做完自查一遍再停。',
  ];
  if (fileCount > 0) lines.push(`- 目录里已有 ${fileCount} 个文件是现状，在其基础上改，不要无脑重写。`);
  return lines.join('\n');
}

// The tool runs model actions: it gets the agent's environment without the service token.
function toolEnv() {
  return Object.fromEntries(Object.entries(process.env).filter(([name]) => name.toUpperCase() !== 'MVN_TOKEN'));
}

// Runs the tool in the job directory while scanning it; settles after the final scan.
function runTool(row, prompt, dir, job) {
  // The baseline is taken before the tool can write anything, so that only the pulled
  // files count as already stored.
  const sync = { dir, sessionId: job.sessionId, jobId: job.id, baseline: snapshot(dir), scan: null, unreachable: false };
  const state = { result: '', isError: false, sawResult: false, errorMessage: '' };
  return new Promise((settle, fail) => {
    let child;
    try {
      child = startTool(row.bin, row.args(prompt), dir);
    } catch (e) {
      fail(e);
      return;
    }
    const timer = setInterval(() => scanTick(sync), SCAN_MS);
    let failed = false;
    const failWith = (e) => {
      if (failed) return;
      failed = true;
      clearInterval(timer);
      fail(e);
    };
    child.on('error', failWith);
    // A keeper that could not start the tool says why before it ends.
    let startError = null;
    child.on('message', (m) => {
      if (typeof m?.startError === 'string') startError = new Error(m.startError);
    });
    const channelClosed = child.connected ? new Promise((ok) => child.once('disconnect', ok)) : null;

    let buffer = '';
    child.stdout.setEncoding('utf8');
    child.stdout.on('data', (text) => {
      const lines = (buffer + text).split('\n');
      buffer = lines.pop();
      for (const line of lines) onLine(line, row, dir, job.id, state).catch(() => {});
    });
    let errTail = '';
    child.stderr.setEncoding('utf8');
    child.stderr.on('data', (text) => {
      process.stderr.write(`[${row.bin}] ${text}`);
      errTail = (errTail + text).slice(-8192);
    });
    // What the tool started and left behind in its group ends with it.
    child.on('exit', () => child.endGroup?.());

    child.on('close', async (code, signal) => {
      await channelClosed;
      if (startError) return failWith(startError);
      if (failed) return;
      clearInterval(timer);
      await sync.scan;
      await scanTick(sync); // files written in the last moments
      // The service may be away or failing just now: what the tool wrote must still reach it.
      while (sync.unreachable) {
        await sleep(health.pause());
        await scanTick(sync);
      }
      settle({ code, signal, ...state, errTail });
    });
  });
}

// ───────────────────────── starting a tool ─────────────────────────

// Starts a tool with an argument list, never through a command interpreter, in a process tree
// that the console's Ctrl+C does not reach and that ends with the agent.
//
// POSIX: a keeper (a small Node.js program) leads a session of its own and starts the tool in
// its process group. It watches its channel to the agent: when that closes — the agent ended,
// however, even by SIGKILL, which the agent cannot catch — it kills the whole group. It ends
// as the tool did (same code, same signal).
//
// Windows: the tool is an .exe, or the script an npm .cmd launcher names, run by node. Through
// windowsHide it gets a console of its own without a window (CREATE_NO_WINDOW), which the
// agent's console Ctrl+C never reaches (Node.js offers CREATE_NEW_PROCESS_GROUP only together
// with DETACHED_PROCESS, which would give the tool's own console programs visible windows).
// Node.js ends its children with it through a job object, and the shell runs the agent in a
// job object of its own that it ends on stop.
function startTool(bin, args, cwd) {
  const options = { cwd, env: toolEnv(), windowsHide: true };
  const { file, prefix } = toolLaunch(bin);
  if (process.platform === 'win32') {
    return spawn(file, [...prefix, ...args], { ...options, stdio: ['ignore', 'pipe', 'pipe'] });
  }
  const keeper = spawn(process.execPath, ['-e', KEEPER, '--', file, ...prefix, ...args], {
    ...options,
    stdio: ['ignore', 'pipe', 'pipe', 'ipc'],
    detached: true,
  });
  keeper.endGroup = () => {
    try {
      process.kill(-keeper.pid, 'SIGKILL');
    } catch {
      // the group is empty already
    }
  };
  return keeper;
}

const KEEPER = `
const { spawn } = require('node:child_process');
const { constants } = require('node:os');
const [bin, ...args] = process.argv.slice(1);
const endGroup = () => process.kill(-process.pid, 'SIGKILL');
process.on('disconnect', endGroup);
if (!process.connected) endGroup();
const tool = spawn(bin, args, { stdio: ['ignore', 'inherit', 'inherit'] });
tool.on('error', (e) => process.send({ startError: e.message }, () => process.exit(127)));
tool.on('exit', (code, signal) => {
  process.off('disconnect', endGroup);
  if (signal === null) process.exit(code);
  process.kill(process.pid, signal);
  process.exit(128 + (constants.signals[signal] ?? 0)); // a signal that does not end a process
});
`;

// The file that runs a tool and the arguments that go before the tool's own, for the probe and
// the jobs alike. Found as the system finds a program on the search path, but only in its
// absolute entries: never in the current folder, never in a relative entry, both of which
// depend on where the agent happened to be started.
function toolLaunch(bin) {
  if (process.platform === 'win32') return windowsLaunch(bin);
  for (const d of searchDirs(':')) {
    const file = join(d, bin);
    if (isExecutable(file)) return { file, prefix: [] };
  }
  throw notFound(bin);
}

function searchDirs(separator) {
  const dirs = (process.env.PATH ?? '').split(separator).map((d) => d.trim().replace(/^"(.*)"$/, '$1'));
  // On Windows a root without a drive, or a drive without a root, depends on the current
  // drive or folder too: only "C:\..." and "\\server\..." count.
  return dirs.filter((d) => (process.platform === 'win32' ? /^([a-z]:[\\/]|\\\\)/i.test(d) : isAbsolute(d)));
}

const notFound = (bin) => Object.assign(new Error(`spawn ${bin} ENOENT`), { code: 'ENOENT' });

function isExecutable(path) {
  try {
    if (!statSync(path).isFile()) return false;
    accessSync(path, fsc.X_OK);
    return true;
  } catch {
    return false;
  }
}

// Windows: the search path's absolute entries with the extensions of PATHEXT in order, as the
// command interpreter searches them (without its first look in the current folder).
function windowsLaunch(bin) {
  const extensions = (process.env.PATHEXT || '.COM;.EXE;.BAT;.CMD').split(';').filter((e) => e.startsWith('.'));
  for (const d of searchDirs(';')) {
    for (const extension of extensions) {
      const file = join(d, bin + extension);
      if (!isFile(file)) continue;
      const kind = extension.toLowerCase();
      if (kind === '.exe' || kind === '.com') return { file, prefix: [] };
      if (kind === '.cmd' || kind === '.bat') return npmLauncher(file, bin);
      throw new Error(refusal(bin, file));
    }
  }
  throw notFound(bin);
}

const refusal = (bin, file) =>
  `${bin} 无法安全启动：${file} 既不是 .exe，也不是 npm 生成的 .cmd 启动器（任务文本不经命令解释器传递，只启动这两种）`;

function isFile(path) {
  try {
    return statSync(path).isFile();
  } catch {
    return false;
  }
}

// Reads an npm launcher (.cmd) and returns what it would start: node on the script it names
// (the launcher's own node.exe beside it when there is one, as the launcher prefers; else this
// Node.js) or the .exe it names. Anything else is refused.
function npmLauncher(file, bin) {
  const here = dirname(file);
  const text = readFileSync(file, 'utf8');
  const last = text.split(/\r?\n/).map((l) => l.trim()).filter((l) => l.endsWith('%*')).at(-1) ?? '';
  const command = last.replace(/^endLocal & goto #_undefined_# 2>NUL \|\| title %COMSPEC% & /i, '').replace(/^@/, '');
  const local = (rel) => resolve(here, rel.replace(/^(%~dp0|%dp0%)\\?/i, ''));
  const dp0 = String.raw`"(?:%~dp0|%dp0%)\\?([^"%]+)"`;
  const exe = new RegExp(String.raw`^${dp0}\s+%\*$`, 'i').exec(command);
  if (exe && extname(exe[1]).toLowerCase() === '.exe' && isFile(local(exe[1]))) return { file: local(exe[1]), prefix: [] };
  const script = new RegExp(String.raw`^("%_prog%"|node|"(?:%~dp0|%dp0%)\\?node\.exe")((?:\s+[-\w.=:/+]+)*)\s+${dp0}\s+%\*$`, 'i').exec(command);
  // "%_prog%" is node only where the launcher says so.
  const prog = /^\s*SET\s+"_prog=([^"]*)"/gim;
  const progs = [...text.matchAll(prog)].map((m) => m[1].toLowerCase());
  const nodeOnly = progs.every((p) => p === 'node' || /^(%~dp0|%dp0%)\\?node\.exe$/.test(p));
  if (script && (script[1] !== '"%_prog%"' || (progs.length > 0 && nodeOnly)) && isFile(local(script[3]))) {
    const ownNode = join(here, 'node.exe');
    const node = isFile(ownNode) ? ownNode : process.execPath;
    return { file: node, prefix: [...script[2].trim().split(/\s+/).filter(Boolean), local(script[3])] };
  }
  throw new Error(refusal(bin, file));
}

// Turns one line of the tool's standard output into progress events.
async function onLine(line, row, dir, jobId, state) {
  if (!line.trim()) return;
  const asText = () => postEvent(jobId, { type: 'assistant', delta: `${stripAnsi(line)}\n` });
  if (!row.jsonl) return asText();
  const value = parseJson(line);
  if (value === undefined) return asText();
  if (value === null || typeof value !== 'object') return;

  if (value.type === 'assistant' && Array.isArray(value.message?.content)) {
    for (const block of value.message.content) {
      if (block?.type === 'text' && typeof block.text === 'string' && block.text) {
        await postEvent(jobId, { type: 'assistant', delta: block.text });
      } else if (block?.type === 'tool_use') {
        const path = relify(block.input?.file_path ?? '', dir);
        await postEvent(jobId, { type: 'tool.call', call_id: block.id, tool_name: block.name, args: { path } });
      }
    }
  } else if (value.type === 'result') {
    // The run's verdict; a later one replaces an earlier one.
    state.sawResult = true;
    state.result = value.result == null ? '' : String(value.result);
    state.isError = resultFailed(value, state.result);
    state.errorMessage = state.isError ? resultReason(value) : '';
  } else if (value.type === 'turn.failed' || (value.type === 'error' && value.severity !== 'warning')) {
    // Codex's failed turn; the error events of Codex and Gemini CLI. Codex streams an error
    // for each reconnection too: a turn completed after it clears it.
    state.isError = true;
    state.errorMessage = oneLine(errorText(value.error) || errorText(value.message) || '');
  } else if (value.type === 'turn.completed') {
    state.isError = false;
    state.errorMessage = '';
  } else if (typeof value.text === 'string' && value.text) {
    await postEvent(jobId, { type: 'assistant', delta: value.text });
  } else if (typeof value.msg?.text === 'string' && value.msg.text) {
    await postEvent(jobId, { type: 'assistant', delta: value.msg.text });
  }
}

function stripAnsi(text) {
  return text.replace(/\x1b\[[0-9;]*[A-Za-z]/g, '');
}

// Whether a result line reports a failed run. Claude Code and Qwen Code set is_error or an
// error subtype ("error_max_turns", "error_during_execution"), Gemini CLI a status. Qwen Code
// ends a run whose every request failed with a "success" whose text is the API error.
function resultFailed(value, text) {
  return (
    value.is_error === true ||
    (typeof value.subtype === 'string' && value.subtype.startsWith('error')) ||
    value.status === 'error' ||
    /^\[API Error: /.test(text)
  );
}

// What a failed result line says about the failure, besides its result text.
function resultReason(value) {
  const errors = Array.isArray(value.errors) ? value.errors.map(errorText).filter(Boolean) : [];
  const subtype = typeof value.subtype === 'string' && value.subtype !== 'success' ? value.subtype : '';
  return oneLine(errorText(value.error) || errors.at(-1) || subtype);
}

// An error member as text: a string, or an object's message.
function errorText(error) {
  if (typeof error === 'string') return error;
  return typeof error?.message === 'string' ? error.message : '';
}

// A reason fit to follow "<bin> 退出码 <code>": one line of at most 300 characters.
function oneLine(text) {
  return Array.from(stripAnsi(text).replace(/\s+/g, ' ').trim()).slice(0, 300).join('');
}

// The line of the tool's standard error that states why it failed. Tools follow the error with
// advice ("• Run 'gh auth login' …") or a stack trace, which say less: the last line labelled as
// an error wins, then the last one that speaks of a failure, then the last line that is
// neither advice, a warning nor a stack frame, then the last line.
function pickReason(text) {
  const lines = text.split(/\r?\n/).map(oneLine).filter(Boolean);
  const said = lines.filter((l) => !STACK_FRAME.test(l));
  const plain = said.filter((l) => !ADVICE.test(l));
  return (
    plain.findLast((l) => LABELLED_ERROR.test(l)) ??
    plain.findLast((l) => FAILURE_WORDS.test(l)) ??
    plain.at(-1) ??
    lines.at(-1) ??
    ''
  );
}

const STACK_FRAME = /^(at \S.*|\d+: .*|Stack backtrace:|Traceback \(most recent call last\):|File ".*", line \d+.*)$/;
// Advice, and warnings that a tool prints on every run.
const ADVICE = /^([•·*>→›-]\s|(run|try|see|visit|hint|tip|note|warn(ing)?|to (fix|authenticate|log ?in|sign in|continue|resolve)|for more)\b)/i;
const LABELLED_ERROR = /^([✗✖×!]\s*|\[[^\]]*\]\s*)?(error|fatal)\b|^\[(error|fatal)\]|^(错误|失败)/i;
const FAILURE_WORDS = /\b(errors?|fail(s|ed|ure)?|fatal|exception|denied|unauthori[sz]ed|forbidden|invalid|refused|not logged in)\b|错误|失败|无法/i;

// A path reported by the tool, made job-relative; foreign paths keep only their last segment.
function relify(value, dir) {
  const text = String(value);
  if (text.startsWith(dir + sep)) return text.slice(dir.length + 1).split(sep).join('/');
  return text.slice(text.lastIndexOf('/') + 1);
}

// ───────────────────────── file synchronisation ─────────────────────────

// Job-relative path → "mtimeMs:size" of every regular file below dir, in walk order.
// Dot-names are skipped at every depth. A symbolic link is followed only when its real path
// lies inside dir, and never back into a directory that is being walked. Any other failure
// (typically a file vanishing mid-walk) ends the walk with what has been recorded so far.
export function snapshot(dir) {
  const found = new Map();
  const walk = (real, rel, walking) => {
    for (const entry of readdirSync(real, { withFileTypes: true })) {
      if (entry.name.startsWith('.')) continue;
      let path = real + sep + entry.name;
      let isDir = entry.isDirectory();
      let stat;
      if (entry.isSymbolicLink()) {
        path = realPathInside(dir, path);
        if (!path) continue;
        stat = statSync(path);
        isDir = stat.isDirectory();
      }
      if (isDir) {
        if (walking.has(path)) continue;
        walking.add(path);
        walk(path, `${rel}${entry.name}/`, walking);
        walking.delete(path);
        continue;
      }
      stat ??= statSync(path);
      // Only regular files: reading a FIFO would block the agent.
      if (stat.isFile()) found.set(rel + entry.name, `${stat.mtimeMs}:${stat.size}`);
    }
  };
  try {
    walk(dir, '', new Set([dir]));
  } catch {
    // partial snapshot: the next scan looks again
  }
  return found;
}

function realPathInside(dir, path) {
  try {
    const real = realpathSync(path);
    return real.startsWith(dir + sep) ? real : null;
  } catch {
    return null; // dangling link
  }
}

// One scan: uploads every entry whose signature differs from the baseline. Ticks that fall
// due while a scan is under way are skipped; the returned promise settles when the scan ends.
function scanTick(sync) {
  if (sync.scan) return sync.scan;
  sync.scan = uploadChanges(sync)
    .catch(() => {})
    .finally(() => {
      sync.scan = null;
    });
  return sync.scan;
}

// Sets sync.unreachable when changed files are left for later because the service is away or
// failing; while it is, uploads wait for the pause that the failures asked for.
async function uploadChanges(sync) {
  sync.unreachable = false;
  for (const [rel, signature] of snapshot(sync.dir)) {
    if (sync.baseline.get(rel) === signature) continue;
    if (health.pause() > 0) {
      sync.unreachable = true;
      return;
    }
    const outcome = await pushFile(sync.sessionId, sync.dir, rel);
    if (outcome === AWAY) {
      sync.unreachable = true;
      return;
    }
    if (outcome !== STORED) continue; // tried again next scan
    sync.baseline.set(rel, signature);
    await postEvent(sync.jobId, { type: 'code.file.changed', path: rel });
  }
}

const STORED = 'stored';
const REFUSED = 'refused'; // unreadable for now, too large, or refused by the service
const AWAY = 'away'; // the service could not be reached or cannot take it just now

// Uploads one file as UTF-8 text; returns STORED, REFUSED or AWAY.
async function pushFile(sessionId, dir, rel) {
  let content;
  try {
    // The path is resolved again: it may have become a link since the scan.
    const real = await realpath(join(dir, ...rel.split('/')));
    if (!real.startsWith(dir + sep)) return REFUSED;
    const file = await open(real, fsc.O_RDONLY | (fsc.O_NONBLOCK ?? 0));
    try {
      const stat = await file.stat();
      if (!stat.isFile() || stat.size > MAX_FILE) return REFUSED;
      const bytes = await file.readFile();
      if (bytes.length > MAX_FILE) return REFUSED;
      content = bytes.toString('utf8');
    } finally {
      await file.close();
    }
  } catch {
    return REFUSED; // gone, locked or unreadable for now
  }
  let res;
  try {
    res = await api('/code/write', { sessionId, path: rel, content });
  } catch (e) {
    health.failed(e?.message ?? e);
    return AWAY;
  }
  discard(res);
  if (unavailable(res.status)) {
    health.failed(`应答 ${res.status}`, { quiet: true });
    return AWAY;
  }
  health.answered();
  return res.ok ? STORED : REFUSED;
}

// ───────────────────────── entry ─────────────────────────

// Runs only as a program, so that benchmarks can import snapshot.
function startedAsProgram() {
  try {
    const entry = realpathSync(resolve(process.argv[1]));
    const self = fileURLToPath(import.meta.url);
    return process.platform === 'win32' ? entry.toLowerCase() === self.toLowerCase() : entry === self;
  } catch {
    return false;
  }
}

if (startedAsProgram()) await main();
