// The demo page: shows what the Murmelvane desktop shell adds to the web app, and keeps working
// in a plain browser as far as it can (sign-in and the job board need only the service).

const shellApi = window.__MVN_API__ ?? null;
const $ = (id) => document.getElementById(id);

const TOKEN_KEY = 'mvn-demo-token';
const LINKS_KEY = 'mvn-demo-links';
const STATUS_EVERY_MS = 4000;
const LOG_LIMIT = 30;

const STATUS_TEXT = { queued: '排队中', running: '运行中', succeeded: '已完成', failed: '失败', cancelled: '已取消' };
const KIND_TEXT = { chat: '对话', task: '任务', doc: '文档' };
const STARTER_FILE = {
  path: 'index.html',
  content: '<!doctype html>\n<html lang="zh-CN">\n<meta charset="utf-8">\n<title>番茄钟</title>\n<h1>番茄钟</h1>\n</html>\n',
};

// --- small helpers ---------------------------------------------------------------------------

function h(tag, props = {}, ...children) {
  const el = document.createElement(tag);
  for (const [key, value] of Object.entries(props)) {
    if (value == null || value === false) continue;
    if (key === 'class') el.className = value;
    else if (key === 'dataset') Object.assign(el.dataset, value);
    else if (key.startsWith('on')) el.addEventListener(key.slice(2), value);
    else el.setAttribute(key, value === true ? '' : value);
  }
  el.append(...children.flat().filter((c) => c != null && c !== false));
  return el;
}

const clock = (ms = Date.now()) => new Date(ms).toLocaleTimeString('zh-CN', { hour12: false });
const sleep = (ms) => new Promise((ok) => setTimeout(ok, ms));

// A rejected page command carries one message string; show anything else as text too.
const messageOf = (e) => (typeof e === 'string' ? e : (e?.message ?? String(e)));

function showResult(el, ok, text) {
  el.className = `result ${ok ? 'ok' : 'err'}`;
  el.textContent = text;
}

function pushLog(list, ok, text) {
  list.prepend(h('li', { class: ok ? 'ok' : 'err' }, h('time', {}, clock()), text));
  while (list.children.length > LOG_LIMIT) list.lastChild.remove();
}

function needsShell(...buttons) {
  if (shellApi) return;
  for (const b of buttons) {
    b.disabled = true;
    b.title = '需要在 Murmelvane 桌面壳里打开本页';
  }
}

// --- environment and the open object -----------------------------------------------------------

function objectOfPath(path) {
  const m = /^\/o\/([^/]+)\/(.+)$/.exec(path);
  if (!m) return null;
  const decode = (s) => {
    try {
      return decodeURIComponent(s);
    } catch {
      return s;
    }
  };
  return { kind: decode(m[1]), id: decode(m[2]) };
}

function showEnvironment() {
  const shell = window.__MVN_SHELL__;
  const dataset = document.documentElement.dataset.mvnShell;
  $('env-shell').textContent = shell === undefined ? '未定义' : JSON.stringify(shell);
  $('env-dataset').textContent = dataset === undefined ? '未设置' : JSON.stringify(dataset);
  $('env-api').textContent = shellApi ? '可用' : '不可用';

  const badge = $('shell-badge');
  const inShell = typeof shell === 'string';
  badge.textContent = inShell ? `在桌面壳中运行 · ${shell}` : '普通浏览器';
  badge.classList.toggle('in-shell', inShell);
  $('plain-banner').hidden = Boolean(shellApi);

  const path = location.pathname;
  const object = objectOfPath(path);
  const banner = $('object-banner');
  if (object) {
    const kind = KIND_TEXT[object.kind] ?? object.kind;
    $('env-object').textContent = `${kind} · ${object.id}`;
    banner.textContent = `已打开对象：${kind} ${object.id}（${path}）`;
    document.title = `${kind} ${object.id} · Murmelvane 演示工作台`;
  } else {
    $('env-object').textContent = path === '/' ? '无（首页）' : `无（${path} 不是完整的对象路由）`;
  }
  banner.hidden = !object;
  for (const a of document.querySelectorAll('.routes a')) {
    a.classList.toggle('current', a.getAttribute('href') === path);
  }
}

// --- notifications ---------------------------------------------------------------------------

function notifyArgs(form) {
  // An empty reference field means "no object": null, which the shell treats as absent.
  const canonical = form.elements.canonical.value;
  return { title: form.elements.title.value, body: form.elements.body.value, canonical: canonical === '' ? null : canonical };
}

async function notifyOnce(args) {
  try {
    const value = await shellApi.invoke('shell_notify', args);
    return { ok: true, text: `已发送：shell_notify 返回 ${JSON.stringify(value)}` };
  } catch (e) {
    return { ok: false, text: `被拒绝：${messageOf(e)}` };
  }
}

function setUpNotifications() {
  const form = $('notify-form');
  const result = $('notify-result');
  needsShell(form.querySelector('button[type=submit]'), $('notify-twice'));
  form.addEventListener('submit', async (ev) => {
    ev.preventDefault();
    const r = await notifyOnce(notifyArgs(form));
    showResult(result, r.ok, r.text);
  });
  $('notify-twice').addEventListener('click', async () => {
    const args = notifyArgs(form);
    const [a, b] = await Promise.all([notifyOnce(args), notifyOnce(args)]);
    showResult(result, a.ok && b.ok, `第一条 ${a.text}；第二条 ${b.text}`);
  });
}

// --- unread badge ----------------------------------------------------------------------------

function setUpBadge() {
  const form = $('badge-form');
  const result = $('badge-result');
  needsShell(form.querySelector('button[type=submit]'), $('badge-clear'));
  const set = async (count) => {
    try {
      await shellApi.invoke('shell_set_badge', { count });
      showResult(result, true, count === 0 ? '角标已清除' : `角标已设为 ${count}`);
    } catch (e) {
      showResult(result, false, `被拒绝：${messageOf(e)}`);
    }
  };
  form.addEventListener('submit', (ev) => {
    ev.preventDefault();
    // Sent as typed: the shell itself refuses what is not a whole number from 0 to 9999.
    const raw = form.elements.count.value;
    set(raw === '' ? null : Number(raw));
  });
  $('badge-clear').addEventListener('click', () => set(0));
}

// --- sign-in and service calls -----------------------------------------------------------------

let auth = null; // { token, user }

async function service(path, { method = 'GET', body } = {}) {
  const headers = {};
  if (auth) headers.Authorization = `Bearer ${auth.token}`;
  if (body !== undefined) headers['Content-Type'] = 'application/json';
  const res = await fetch(path, { method, headers, body: body === undefined ? undefined : JSON.stringify(body) });
  const data = await res.json().catch(() => null);
  if (res.status === 401 && auth) signedOut('登录已失效，请重新登录');
  if (!res.ok) throw new Error(data?.error ?? `服务端返回 ${res.status}`);
  return data;
}

function signedIn(token, user) {
  auth = { token, user };
  sessionStorage.setItem(TOKEN_KEY, token);
  $('login-form').hidden = true;
  $('login-info').hidden = false;
  $('login-user').textContent = user;
  // The token is a secret: only enough of it is shown to tell two sign-ins apart.
  $('login-token').textContent = `${token.slice(0, 6)}…（${token.length} 字符）`;
  updateSignedInControls();
  connectStream();
}

function signedOut(message) {
  auth = null;
  sessionStorage.removeItem(TOKEN_KEY);
  streamAbort?.abort();
  $('login-form').hidden = false;
  $('login-info').hidden = true;
  jobs.clear();
  sessions.clear();
  renderJobs();
  renderSessionChoice();
  showServiceBridge(null);
  setStreamState('');
  updateSignedInControls();
  if (message) showResult($('login-result'), false, message);
}

function updateSignedInControls() {
  const form = $('job-form');
  for (const el of form.elements) el.disabled = !auth;
  $('job-result').textContent = auth ? '' : '登录后可以提交任务。';
  $('job-result').className = 'result';
}

function setUpSignIn() {
  $('login-form').addEventListener('submit', async (ev) => {
    ev.preventDefault();
    try {
      const { token, user } = await service('/api/login', { method: 'POST', body: { name: ev.target.elements.name.value } });
      showResult($('login-result'), true, `欢迎，${user}`);
      signedIn(token, user);
    } catch (e) {
      showResult($('login-result'), false, messageOf(e));
    }
  });
  $('logout').addEventListener('click', async () => {
    try {
      await service('/api/logout', { method: 'POST' });
    } catch {
      // Signed out locally either way.
    }
    signedOut();
    showResult($('login-result'), true, '已退出登录，令牌已作废');
  });
}

async function restoreSignIn() {
  const token = sessionStorage.getItem(TOKEN_KEY);
  if (!token) return signedOut();
  auth = { token, user: '' };
  try {
    const me = await service('/api/me');
    signedIn(token, me.user);
  } catch {
    signedOut();
  }
}

// --- the subscription bridge -------------------------------------------------------------------

let statusPending = false;

function showBridgeStatus(status) {
  const node = $('bridge-node');
  const running = $('bridge-running');
  node.textContent = `Node.js：${status.nodeAvailable ? '可用' : '不可用'}`;
  node.className = `chip ${status.nodeAvailable ? 'ok' : 'off'}`;
  running.textContent = `代理：${status.running ? '运行中' : '未运行'}`;
  running.className = `chip ${status.running ? 'ok' : ''}`;
  Object.assign($('bridge-card').dataset, { nodeAvailable: status.nodeAvailable, running: status.running });
}

async function refreshBridge() {
  if (!shellApi || statusPending) return;
  statusPending = true;
  try {
    showBridgeStatus(await shellApi.invoke('shell_bridge_status'));
  } catch (e) {
    pushLog($('bridge-log'), false, `shell_bridge_status：${messageOf(e)}`);
  } finally {
    statusPending = false;
  }
}

let serviceBridge = null;

function showServiceBridge(bridge) {
  serviceBridge = bridge;
  const el = $('bridge-service');
  if (!auth) {
    el.textContent = '服务端：登录后显示代理的连接情况';
    return;
  }
  if (!bridge?.lastPollAt) {
    el.textContent = '服务端：还没有代理来领过任务';
    return;
  }
  const tools = bridge.providers.length ? bridge.providers.join('、') : '无';
  if (bridge.waiting > 0) {
    el.textContent = `服务端：代理在线，正在等任务（可用工具：${tools}）`;
  } else {
    const ago = Math.max(0, Math.round((Date.now() - bridge.lastPollAt) / 1000));
    el.textContent = `服务端：代理 ${ago} 秒前来领过任务（可用工具：${tools}）`;
  }
}

function setUpBridge() {
  const log = $('bridge-log');
  needsShell($('bridge-start'), $('bridge-stop'), $('bridge-refresh'));
  $('bridge-start').addEventListener('click', async () => {
    if (!auth) {
      pushLog(log, false, 'shell_bridge_start：请先登录，启动要用会话令牌');
      return;
    }
    $('bridge-start').disabled = true;
    try {
      const value = await shellApi.invoke('shell_bridge_start', { token: auth.token });
      pushLog(log, true, `shell_bridge_start：已启动（返回 ${JSON.stringify(value)}）`);
    } catch (e) {
      pushLog(log, false, `shell_bridge_start：${messageOf(e)}`);
    } finally {
      $('bridge-start').disabled = false;
    }
    refreshBridge();
  });
  $('bridge-stop').addEventListener('click', async () => {
    try {
      const value = await shellApi.invoke('shell_bridge_stop');
      pushLog(log, true, `shell_bridge_stop：已停止（返回 ${JSON.stringify(value)}）`);
    } catch (e) {
      pushLog(log, false, `shell_bridge_stop：${messageOf(e)}`);
    }
    refreshBridge();
  });
  $('bridge-refresh').addEventListener('click', refreshBridge);
  if (shellApi) {
    refreshBridge();
    setInterval(refreshBridge, STATUS_EVERY_MS);
  } else {
    $('bridge-node').textContent = 'Node.js：要在桌面壳里查看';
    $('bridge-running').textContent = '代理：要在桌面壳里查看';
  }
  setInterval(() => showServiceBridge(serviceBridge), 1000);
}

// --- deep links ----------------------------------------------------------------------------------

function loadLinks() {
  try {
    const links = JSON.parse(sessionStorage.getItem(LINKS_KEY));
    return Array.isArray(links) ? links : [];
  } catch {
    return [];
  }
}

function renderLinks() {
  const list = $('links-list');
  list.replaceChildren(
    ...loadLinks().map((l) => h('li', { class: 'ok' }, h('time', {}, clock(l.at)), JSON.stringify(l.payload))),
  );
}

async function setUpDeepLinks() {
  const state = $('links-state');
  const form = $('links-form');
  renderLinks();
  needsShell(form.querySelector('button'));
  form.addEventListener('submit', async (ev) => {
    ev.preventDefault();
    try {
      await shellApi.event.emit('deep-link://new-url', [form.elements.url.value]);
    } catch (e) {
      state.textContent = `发送失败：${messageOf(e)}`;
    }
  });
  if (!shellApi) {
    state.textContent = '普通浏览器收不到深链接事件。';
    return;
  }
  try {
    // Kept in sessionStorage: a link usually navigates this window, which reloads the page.
    await shellApi.event.listen('deep-link://new-url', ({ payload }) => {
      const links = [{ at: Date.now(), payload }, ...loadLinks()].slice(0, 20);
      sessionStorage.setItem(LINKS_KEY, JSON.stringify(links));
      renderLinks();
    });
    state.textContent = '正在监听 deep-link://new-url，收到的链接列在下面：';
  } catch (e) {
    state.textContent = `无法监听 deep-link://new-url：${messageOf(e)}`;
  }
}

// --- the job board -------------------------------------------------------------------------------

const jobs = new Map(); // id -> job, with its events
const sessions = new Map(); // session id -> Set of paths
const freshFiles = new Set(); // "session\npath" written while this page watched

function addFileRow(file = { path: '', content: '' }) {
  const row = h(
    'div',
    { class: 'file-row' },
    h('input', { name: 'file-path', value: file.path, placeholder: '路径，如 src/main.js', spellcheck: 'false', 'aria-label': '文件路径' }),
    h('textarea', { name: 'file-content', rows: 3, spellcheck: 'false', 'aria-label': '文件内容' }),
    h('button', { type: 'button', class: 'small', onclick: () => row.remove() }, '移除'),
  );
  row.querySelector('textarea').value = file.content;
  $('job-file-rows').append(row);
}

function startingFiles() {
  const files = [];
  for (const row of $('job-file-rows').children) {
    const path = row.querySelector('input').value.trim();
    const content = row.querySelector('textarea').value;
    if (!path && !content) continue;
    if (!path) throw new Error('有一个起始文件没填路径');
    files.push({ path, content });
  }
  return files;
}

function renderSessionChoice() {
  const select = $('job-form').elements.session;
  const chosen = select.value;
  const options = [h('option', { value: '' }, '新会话')];
  for (const [id, paths] of sessions) {
    const first = [...jobs.values()].find((j) => j.sessionId === id);
    const label = `${id} · ${paths.size} 个文件${first ? ` · ${first.task.slice(0, 16)}` : ''}`;
    options.push(h('option', { value: id }, label));
  }
  select.replaceChildren(...options);
  select.value = sessions.has(chosen) ? chosen : '';
}

function setUpJobBoard() {
  addFileRow(STARTER_FILE);
  $('job-add-file').addEventListener('click', () => addFileRow());
  $('job-form').addEventListener('submit', async (ev) => {
    ev.preventDefault();
    const form = ev.target;
    const result = $('job-result');
    try {
      const body = {
        task: form.elements.task.value,
        provider: form.elements.provider.value,
        sessionId: form.elements.session.value || null,
        files: startingFiles(),
      };
      const { job } = await service('/api/jobs', { method: 'POST', body });
      showResult(result, true, `已提交任务 ${job.id}，等代理来领。`);
    } catch (e) {
      showResult(result, false, messageOf(e));
    }
  });
  $('job-list').addEventListener('click', (ev) => {
    const button = ev.target.closest('button[data-path]');
    if (button) viewFile(button.dataset.session, button.dataset.path);
  });
}

async function viewFile(sessionId, path) {
  const q = new URLSearchParams({ session: sessionId, path });
  $('file-viewer-path').textContent = `${sessionId} / ${path}`;
  try {
    const { content } = await service(`/ai/code/raw?${q}`);
    $('file-viewer-content').textContent = content;
  } catch (e) {
    $('file-viewer-content').textContent = `读取失败：${messageOf(e)}`;
  }
  $('file-viewer').showModal();
}

function renderJobs() {
  const list = $('job-list');
  const sorted = [...jobs.values()].sort((a, b) => b.createdAt - a.createdAt);
  list.replaceChildren(...sorted.map(jobCard));
}

function jobCard(job) {
  const output = h('div', { class: 'output' });
  for (const entry of job.events) appendEvent(output, entry.event);
  const canCancel = job.status === 'queued' || job.status === 'running';
  let note = null;
  if (job.agentProviders) {
    const has = job.agentProviders.includes(job.provider);
    note = `代理的工具：${job.agentProviders.join('、') || '无'}${has ? '' : `（没有 ${job.provider}，代理会换用别的工具）`}`;
  }
  return h(
    'article',
    { class: 'job', id: `job-${job.id}`, dataset: { status: job.status, id: job.id } },
    h(
      'header',
      {},
      h('span', { class: 'status' }, STATUS_TEXT[job.status] ?? job.status),
      h('code', {}, job.provider),
      h('span', { class: 'meta grow' }, `${job.id} · 提交于 ${clock(job.createdAt)}`),
      canCancel && h('button', { type: 'button', class: 'small', onclick: () => cancelJob(job.id) }, '取消'),
    ),
    h('p', { class: 'task' }, job.task),
    note && h('p', { class: 'meta' }, note),
    output,
    filesOf(job),
    job.status === 'succeeded' && h('p', { class: 'outcome ok' }, `结果：${job.result || '（空）'}`),
    (job.status === 'failed' || job.status === 'cancelled') && h('p', { class: 'outcome err' }, `错误：${job.error || '（空）'}`),
  );
}

function filesOf(job) {
  const paths = [...(sessions.get(job.sessionId) ?? [])];
  return h(
    'div',
    { class: 'files' },
    h('span', { class: 'meta' }, `会话 ${job.sessionId} 的文件：`),
    paths.length === 0 && h('span', { class: 'meta' }, '无'),
    paths.map((path) =>
      h(
        'button',
        {
          type: 'button',
          class: freshFiles.has(`${job.sessionId}\n${path}`) ? 'fresh' : null,
          dataset: { session: job.sessionId, path },
          title: '查看内容',
        },
        path,
      ),
    ),
  );
}

function appendEvent(output, event) {
  if (event.type === 'assistant' && typeof event.delta === 'string') {
    const last = output.lastChild;
    if (last?.nodeType === Node.TEXT_NODE) last.appendData(event.delta);
    else output.append(event.delta);
  } else if (event.type === 'tool.call') {
    const path = event.args?.path ? ` ${event.args.path}` : '';
    output.append(h('span', { class: 'call' }, `→ 调用 ${event.tool_name ?? '?'}${path}`));
  } else if (event.type === 'code.file.changed') {
    output.append(h('span', { class: 'changed' }, `✓ 已上传 ${event.path}`));
  } else {
    output.append(h('span', { class: 'call' }, `[${event.type}]`));
  }
}

function replaceJob(job) {
  const old = document.getElementById(`job-${job.id}`);
  if (old) old.replaceWith(jobCard(job));
  else renderJobs();
}

async function cancelJob(id) {
  try {
    await service(`/api/jobs/${encodeURIComponent(id)}/cancel`, { method: 'POST' });
  } catch (e) {
    showResult($('job-result'), false, messageOf(e));
  }
}

// --- the live stream of the job board ------------------------------------------------------------

let streamAbort = null;

function setStreamState(text) {
  $('stream-state').textContent = text;
}

const onStream = {
  snapshot({ jobs: list, sessions: sessionList, bridge }) {
    jobs.clear();
    for (const job of list) jobs.set(job.id, job);
    sessions.clear();
    for (const s of sessionList) sessions.set(s.id, new Set(s.files));
    renderJobs();
    renderSessionChoice();
    showServiceBridge(bridge);
  },
  job({ job, files }) {
    const known = jobs.get(job.id);
    jobs.set(job.id, { ...job, events: known?.events ?? [] });
    if (files) sessions.set(job.sessionId, new Set(files));
    replaceJob(jobs.get(job.id));
    if (!known) renderSessionChoice();
  },
  event({ jobId, at, event }) {
    const job = jobs.get(jobId);
    if (!job) return;
    job.events.push({ at, event });
    const output = document.querySelector(`#job-${CSS.escape(jobId)} .output`);
    if (!output) return;
    const atBottom = output.scrollTop + output.clientHeight >= output.scrollHeight - 8;
    appendEvent(output, event);
    if (atBottom) output.scrollTop = output.scrollHeight;
  },
  file({ sessionId, path }) {
    if (!sessions.has(sessionId)) sessions.set(sessionId, new Set());
    sessions.get(sessionId).add(path);
    freshFiles.add(`${sessionId}\n${path}`);
    for (const job of jobs.values()) {
      if (job.sessionId !== sessionId) continue;
      document.querySelector(`#job-${CSS.escape(job.id)} .files`)?.replaceWith(filesOf(job));
    }
    renderSessionChoice();
  },
  bridge({ bridge }) {
    showServiceBridge(bridge);
  },
};

function handleBlock(block) {
  let type = 'message';
  let data = '';
  for (const line of block.split('\n')) {
    if (line.startsWith('event: ')) type = line.slice(7);
    else if (line.startsWith('data: ')) data += line.slice(6);
  }
  if (!data || !onStream[type]) return;
  onStream[type](JSON.parse(data));
}

// Server-sent events read through fetch, so the token goes in a header and not in the URL.
async function connectStream() {
  streamAbort?.abort();
  const ctrl = new AbortController();
  streamAbort = ctrl;
  while (auth && !ctrl.signal.aborted) {
    try {
      const res = await fetch('/api/stream', { headers: { Authorization: `Bearer ${auth.token}` }, signal: ctrl.signal });
      if (res.status === 401) return signedOut('登录已失效，请重新登录');
      if (!res.ok || !res.body) throw new Error(`HTTP ${res.status}`);
      setStreamState('实时更新已连接');
      const reader = res.body.getReader();
      const decoder = new TextDecoder();
      let buffer = '';
      for (;;) {
        const { value, done } = await reader.read();
        if (done) break;
        buffer += decoder.decode(value, { stream: true });
        for (let i; (i = buffer.indexOf('\n\n')) >= 0; ) {
          handleBlock(buffer.slice(0, i));
          buffer = buffer.slice(i + 2);
        }
      }
    } catch {
      if (ctrl.signal.aborted) return;
    }
    setStreamState('实时更新断开，正在重连…');
    await sleep(2000);
  }
}

// --- start ---------------------------------------------------------------------------------------

showEnvironment();
setUpNotifications();
setUpBadge();
setUpSignIn();
setUpBridge();
setUpJobBoard();
setUpDeepLinks();
restoreSignIn();
