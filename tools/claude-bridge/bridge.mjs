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
// 另外几条安全约定：工具进程拿不到 MVN_TOKEN（它跑的是模型的动作）；读写文件只在任务目录里面，
// 指向目录外的符号链接不跟随，服务端列出的越界路径不写；任务文本只作为一个参数交给工具，
// 从不经过命令解释器（Windows 上 npm 的 .cmd 启动器也是读出它指向的脚本，用 node 直接启动）；
// 工具不和桥共用控制台信号（Ctrl+C 只到桥），桥一结束（哪怕被强杀）工具和它起的进程也一起结束。
//
// 用法：MVN_TOKEN=<web登录token> [MVN_AI_BASE=https://域名/ai] node tools/claude-bridge/bridge.mjs
//
// 只用 Node.js 自带模块，没有任何包依赖。

import { execSync, spawn } from 'node:child_process';
import { constants as fsc, readdirSync, readFileSync, realpathSync, statSync } from 'node:fs';
import { lstat, mkdir, mkdtemp, open, readdir, readFile, realpath, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { dirname, extname, isAbsolute, join, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

// ───────────────────────── constants and registry ─────────────────────────

const BASE = (process.env.MVN_AI_BASE ?? 'http://127.0.0.1:3011').replace(/\/$/, '');
const TOKEN = process.env.MVN_TOKEN ?? '';

const POLL_MS = 2000; // pause after a failed or non-200 poll
const SCAN_MS = 1200; // period of the job directory scan
const MAX_FILE = 1_500_000; // largest uploaded file, in bytes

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

// ───────────────────────── probe and start-up ─────────────────────────

// The installed tools: a row counts when "<bin> --version" exits with 0.
function probe() {
  const available = [];
  for (const [key, row] of Object.entries(PROVIDERS)) {
    let output;
    try {
      output = execSync(`${row.bin} --version`, { stdio: ['ignore', 'pipe', 'ignore'], encoding: 'utf8', windowsHide: true });
    } catch {
      continue;
    }
    const version = output.trim().split('\n')[0].replace(/\r$/, '');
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
  await removeAbandonedJobDirs();
  const available = probe();
  if (available.length === 0) {
    console.error('本机没有任何可用的 AI CLI（claude/codex/gemini/copilot/qwen）——先装并登录至少一个');
    process.exit(2);
  }
  say(`服务端 ${BASE} · 申报供应商：${available.map((p) => p.key).join(', ')}`);
  say('知情提示：桥消耗的是你本人的订阅额度；各家服务条款与额度随上游政策变化（2026 年内已多次调整），');
  say('          违反上游条款的后果落在你的账号上。桥是个人工具：只跑你自己的任务，不要共享给他人使用。');
  process.on('SIGINT', () => {
    stopRequested = true;
    console.log('\n[bridge] 停止轮询（在跑的单会跑完）');
  });
  say('开始轮询（Ctrl+C 退出）——去 web 的 Code 工作台，模型里选你的订阅桥');
  await pollLoop(available);
}

// ───────────────────────── service protocol ─────────────────────────

// A request to the service; a body makes it a JSON POST.
function api(path, body) {
  const headers = { Authorization: `Bearer ${TOKEN}` };
  if (body === undefined) return fetch(BASE + path, { headers });
  headers['Content-Type'] = 'application/json';
  return fetch(BASE + path, { method: 'POST', headers, body: JSON.stringify(body) });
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

// Events are fire-and-settle: no failure reaches the caller, nothing is retried.
async function post(path, body) {
  try {
    discard(await api(path, body));
  } catch {
    // the service shows progress on a best-effort basis
  }
}

const postEvent = (jobId, event) => post('/bridge/event', { jobId, event });

// Done is sent once the service answers, whatever the answer: while the service is away
// (a failed request) it is tried again, so that a finished job is never lost.
async function postDone(jobId, ok, text) {
  const body = ok ? { jobId, ok, result: text } : { jobId, ok, error: text };
  for (;;) {
    try {
      discard(await api('/bridge/done', body));
      return;
    } catch (e) {
      warn(`服务端不可达：${e?.message ?? e}（继续重试）`);
      await sleep(POLL_MS);
    }
  }
}

async function pollLoop(available) {
  const poll = `/bridge/poll?providers=${encodeURIComponent(available.map((p) => p.key).join(','))}`;
  for (;;) {
    if (stopRequested) process.exit(0);
    try {
      const res = await api(poll);
      if (res.status === 200) {
        const answer = await res.json();
        if (answer === null) throw new Error('应答是 JSON null');
        if (answer.job) await runJob(answer.job, available);
        continue;
      }
      discard(res);
      if (res.status === 401) {
        warn('token 失效（401）——重新登录 web 换新 token');
        process.exit(2);
      }
    } catch (e) {
      warn(`服务端不可达：${e?.message ?? e}（继续重试）`);
    }
    await sleep(POLL_MS);
  }
}

// ───────────────────────── job runner ─────────────────────────

async function runJob(job, available) {
  const row = available.find((p) => p.key === job.provider) ?? available.find((p) => p.key === 'claude') ?? available[0];
  // Tools report real paths; the temporary directory may be reached through a link.
  const dir = await realpath(await mkdtemp(join(tmpdir(), JOB_DIR_PREFIX)));
  // Beside the folder, not in it (the tool sees its folder): which agent owns it, so that the
  // next agent can remove it when this one is killed mid-job.
  const owner = `${dir}${OWNER_SUFFIX}`;
  try {
    await writeFile(owner, String(process.pid));
    if (typeof job.task !== 'string') throw new Error(`任务 ${job.id} 没有文字说明（task 不是字符串）`);
    say(`接单 ${job.id} · ${row.label} · ${job.task.slice(0, 40)}`);
    const count = await pullFiles(job.sessionId, dir);
    const { code, result, isError, sawResult, reason } = await runTool(row, composePrompt(job.task, count), dir, job);
    const ok = code === 0 && !isError && (sawResult || !row.endsWithResult);
    // The exit code alone does not say why; the tool's own last words follow it.
    const why = reason || (code === 0 && !isError ? '没有结果行就退出了（可能被中断）' : '');
    await postDone(job.id, ok, ok ? result : result || `${row.bin} 退出码 ${code}${why ? `：${why}` : ''}`);
    say(`${ok ? '完成' : '失败'} ${job.id}`);
  } finally {
    await rm(dir, { recursive: true, force: true });
    await rm(owner, { force: true });
  }
}

const JOB_DIR_PREFIX = 'mvn-bridge-';
const OWNER_SUFFIX = '.agent';

// Job folders left by an agent that was killed mid-job: their owner file names a process that
// is gone. Folders of running agents, of other users and without an owner file stay.
async function removeAbandonedJobDirs() {
  const root = tmpdir();
  let names;
  try {
    names = await readdir(root);
  } catch {
    return;
  }
  const ownerName = new RegExp(`^(${JOB_DIR_PREFIX}.{6})${OWNER_SUFFIX.replace('.', '\\.')}$`);
  for (const name of names) {
    const match = ownerName.exec(name);
    if (!match) continue;
    try {
      const owner = join(root, name);
      const info = await lstat(owner);
      if (!info.isFile() || (process.getuid && info.uid !== process.getuid())) continue;
      const pid = Number((await readFile(owner, 'utf8')).trim());
      if (!Number.isSafeInteger(pid) || pid <= 0 || processAlive(pid)) continue;
      await rm(join(root, match[1]), { recursive: true, force: true });
      await rm(owner, { force: true });
    } catch {
      // someone else's, or gone meanwhile
    }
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
async function pullFiles(sessionId, dir) {
  const listing = parseJson(await (await api(`/code/files?session=${sessionId}`)).text());
  const files = Array.isArray(listing?.files) ? listing.files : [];
  for (const rel of files) {
    // Only paths that resolve below the job directory are written: no "..", no absolute
    // paths, no drive letters or other separators that lead out of it.
    const target = typeof rel === 'string' ? resolve(dir, rel) : '';
    if (!target.startsWith(dir + sep)) continue;
    const file = parseJson(await (await api(`/code/raw?session=${sessionId}&path=${encodeURIComponent(rel)}`)).text());
    if (file?.ok !== true || typeof file.content !== 'string') continue;
    await mkdir(dirname(target), { recursive: true });
    await writeFile(target, file.content, 'utf8');
  }
  return files.length;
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
  const sync = { dir, sessionId: job.sessionId, jobId: job.id, baseline: snapshot(dir), scan: null, unreachable: null };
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

    child.on('close', async (code) => {
      await channelClosed;
      if (startError) return failWith(startError);
      if (failed) return;
      clearInterval(timer);
      await sync.scan;
      await scanTick(sync); // files written in the last moments
      // The service may be away just now: what the tool wrote must still reach it.
      while (sync.unreachable) {
        warn(`服务端不可达：${sync.unreachable}（继续重试）`);
        await sleep(POLL_MS);
        await scanTick(sync);
      }
      settle({ code, ...state, reason: state.errorMessage || lastLine(errTail) });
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
  if (process.platform === 'win32') {
    const { file, prefix } = windowsLaunch(bin);
    return spawn(file, [...prefix, ...args], { ...options, stdio: ['ignore', 'pipe', 'pipe'] });
  }
  const keeper = spawn(process.execPath, ['-e', KEEPER, '--', bin, ...args], {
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

// Windows: the file that runs a tool, found as the command interpreter would find it (the
// search path, the extensions of PATHEXT in order; but never the current directory).
function windowsLaunch(bin) {
  const dirs = (process.env.PATH ?? '').split(';').map((d) => d.trim().replace(/^"(.*)"$/, '$1')).filter((d) => isAbsolute(d));
  const extensions = (process.env.PATHEXT || '.COM;.EXE;.BAT;.CMD').split(';').filter((e) => e.startsWith('.'));
  for (const d of dirs) {
    for (const extension of extensions) {
      const file = join(d, bin + extension);
      if (!isFile(file)) continue;
      const kind = extension.toLowerCase();
      if (kind === '.exe' || kind === '.com') return { file, prefix: [] };
      if (kind === '.cmd' || kind === '.bat') return npmLauncher(file, bin);
      throw new Error(refusal(bin, file));
    }
  }
  throw Object.assign(new Error(`spawn ${bin} ENOENT`), { code: 'ENOENT' });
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
    state.sawResult = true;
    state.isError = value.is_error === true;
    state.result = value.result == null ? '' : String(value.result);
    const error = typeof value.error === 'string' ? value.error : value.error?.message;
    state.errorMessage = typeof error === 'string' ? oneLine(error) : '';
  } else if (typeof value.text === 'string' && value.text) {
    await postEvent(jobId, { type: 'assistant', delta: value.text });
  } else if (typeof value.msg?.text === 'string' && value.msg.text) {
    await postEvent(jobId, { type: 'assistant', delta: value.msg.text });
  }
}

function stripAnsi(text) {
  return text.replace(/\x1b\[[0-9;]*[A-Za-z]/g, '');
}

// A reason fit to follow "<bin> 退出码 <code>": one line of at most 300 characters.
function oneLine(text) {
  return Array.from(stripAnsi(text).replace(/\s+/g, ' ').trim()).slice(0, 300).join('');
}

// The last non-empty line of what the tool wrote to standard error.
function lastLine(text) {
  return text.split(/\r?\n/).map(oneLine).filter(Boolean).at(-1) ?? '';
}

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

// Records in sync.unreachable why the service could not be reached, when it could not.
async function uploadChanges(sync) {
  sync.unreachable = null;
  const unreachable = (e) => (sync.unreachable = e?.message ?? String(e));
  for (const [rel, signature] of snapshot(sync.dir)) {
    if (sync.baseline.get(rel) === signature) continue;
    if (!(await pushFile(sync.sessionId, sync.dir, rel, unreachable))) continue; // tried again next scan
    sync.baseline.set(rel, signature);
    await postEvent(sync.jobId, { type: 'code.file.changed', path: rel });
  }
}

// Uploads one file as UTF-8 text; true when the service stored it. A request that fails is
// reported to onUnreachable.
async function pushFile(sessionId, dir, rel, onUnreachable = () => {}) {
  let content;
  try {
    // The path is resolved again: it may have become a link since the scan.
    const real = await realpath(join(dir, ...rel.split('/')));
    if (!real.startsWith(dir + sep)) return false;
    const file = await open(real, fsc.O_RDONLY | (fsc.O_NONBLOCK ?? 0));
    try {
      const stat = await file.stat();
      if (!stat.isFile() || stat.size > MAX_FILE) return false;
      const bytes = await file.readFile();
      if (bytes.length > MAX_FILE) return false;
      content = bytes.toString('utf8');
    } finally {
      await file.close();
    }
  } catch {
    return false; // gone, locked or unreadable for now
  }
  try {
    const res = await api('/code/write', { sessionId, path: rel, content });
    discard(res);
    return res.ok;
  } catch (e) {
    onUnreachable(e);
    return false;
  }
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
