// Everything the stand-in service knows, held in memory: sign-ins, workspace sessions with
// their files, jobs with their events, the agents' held polls and the pages' live streams.
import { EventEmitter } from 'node:events';
import { randomBytes } from 'node:crypto';
import { HttpError } from './http.mjs';
import { sessionPath } from './paths.mjs';

export const PROVIDERS = ['claude', 'codex', 'gemini', 'copilot', 'qwen'];

const MAX_EVENTS_PER_JOB = 5000;
const MAX_TASK = 4000;
const MAX_NAME = 32;

// A job's public shape; the agent gets only id, provider, task and sessionId.
function jobView(job, withEvents = true) {
  const { events, ...rest } = job;
  return withEvents ? { ...rest, events: [...events] } : rest;
}

export class Store extends EventEmitter {
  #tokens = new Map(); // token -> user name
  #sessions = new Map(); // id -> { id, owner, createdAt, files: Map(path -> content) }
  #jobs = new Map(); // id -> job, in creation order
  #waiters = []; // held polls: { user, deliver(job|null), alive() }
  #bridges = new Map(); // user -> { lastPollAt, providers, waiting }

  constructor() {
    super();
    this.setMaxListeners(0);
  }

  // --- sign-in ---------------------------------------------------------------------------

  signIn(rawName) {
    const name = typeof rawName === 'string' ? rawName.trim() : '';
    if (!name || [...name].length > MAX_NAME || /[\u0000-\u001f\u007f]/.test(name)) {
      throw new HttpError(400, `用户名为空或超长（≤${MAX_NAME} 字符）`);
    }
    // 32 random bytes in base64url: the shape the shell accepts for a bridge token.
    const token = randomBytes(32).toString('base64url');
    this.#tokens.set(token, name);
    return { token, user: name };
  }

  signOut(token) {
    this.#tokens.delete(token);
    this.emit('revoked', token);
  }

  // The user a token belongs to; throws 401 for a missing or unknown token.
  userOf(token) {
    const user = token ? this.#tokens.get(token) : undefined;
    if (user === undefined) throw new HttpError(401, '未登录或登录已失效');
    return user;
  }

  // --- sessions and files ----------------------------------------------------------------

  createSession(user) {
    const session = { id: this.#freshId('s', this.#sessions), owner: user, createdAt: Date.now(), files: new Map() };
    this.#sessions.set(session.id, session);
    return session;
  }

  session(user, id) {
    const session = this.#sessions.get(id);
    if (!session) throw new HttpError(404, '没有这个会话');
    if (session.owner !== user) throw new HttpError(403, '这个会话不属于你');
    return session;
  }

  listFiles(user, sessionId) {
    return [...this.session(user, sessionId).files.keys()];
  }

  readFile(user, sessionId, rawPath) {
    const session = this.session(user, sessionId);
    const path = sessionPath(rawPath);
    if (!session.files.has(path)) throw new HttpError(404, '没有这个文件');
    return session.files.get(path);
  }

  writeFile(user, sessionId, rawPath, content) {
    const session = this.session(user, sessionId);
    const path = sessionPath(rawPath);
    if (typeof content !== 'string') throw new HttpError(400, 'content 必须是字符串');
    this.#checkNoClash(session, path);
    session.files.set(path, content);
    const job = [...this.#jobs.values()].findLast((j) => j.sessionId === session.id && j.status === 'running');
    this.#tell(user, 'file', { sessionId: session.id, path, size: Buffer.byteLength(content), jobId: job?.id ?? null });
    return path;
  }

  // A session mirrors a directory tree, so "a" cannot be a file while "a/b" is one.
  #checkNoClash(session, path, pending = []) {
    const taken = [...session.files.keys(), ...pending].filter((p) => p !== path);
    const parts = path.split('/');
    for (let i = 1; i < parts.length; i++) {
      if (taken.includes(parts.slice(0, i).join('/'))) throw new HttpError(409, `${parts.slice(0, i).join('/')} 已是文件，不能当目录`);
    }
    if (taken.some((p) => p.startsWith(`${path}/`))) throw new HttpError(409, `${path} 已是目录，不能当文件`);
  }

  // --- jobs ------------------------------------------------------------------------------

  // Creates a job from the page's form; the starting files are all checked before any is stored.
  createJob(user, { task, provider, sessionId, files = [] }) {
    if (typeof task !== 'string' || !task.trim() || task.length > MAX_TASK) {
      throw new HttpError(400, `任务为空或超长（≤${MAX_TASK} 字符）`);
    }
    if (!PROVIDERS.includes(provider)) throw new HttpError(400, `provider 必须是 ${PROVIDERS.join('、')} 之一`);
    if (!Array.isArray(files)) throw new HttpError(400, 'files 必须是数组');
    const session = sessionId == null ? null : this.session(user, sessionId);
    const staged = [];
    for (const file of files) {
      if (typeof file?.content !== 'string') throw new HttpError(400, '文件内容必须是字符串');
      const path = sessionPath(file.path);
      if (staged.some((f) => f.path === path)) throw new HttpError(400, `文件 ${path} 重复`);
      staged.push({ path, content: file.content });
    }
    const target = session ?? { files: new Map() };
    for (const f of staged) this.#checkNoClash(target, f.path, staged.map((s) => s.path));

    const into = session ?? this.createSession(user);
    for (const f of staged) into.files.set(f.path, f.content);
    const job = {
      id: this.#freshId('j', this.#jobs),
      owner: user,
      task,
      provider,
      sessionId: into.id,
      status: 'queued',
      createdAt: Date.now(),
      startedAt: null,
      finishedAt: null,
      agentProviders: null,
      result: null,
      error: null,
      eventsDropped: 0,
      events: [],
    };
    this.#jobs.set(job.id, job);
    this.#tell(user, 'job', { job: jobView(job, false), files: [...into.files.keys()] });
    this.#handOut(user);
    return jobView(job);
  }

  job(user, id) {
    const job = this.#jobs.get(id);
    if (!job) throw new HttpError(404, '没有这个任务');
    if (job.owner !== user) throw new HttpError(403, '这个任务不属于你');
    return job;
  }

  jobView(user, id) {
    return jobView(this.job(user, id));
  }

  jobs(user) {
    return [...this.#jobs.values()].filter((j) => j.owner === user).map((j) => jobView(j));
  }

  sessions(user) {
    return [...this.#sessions.values()]
      .filter((s) => s.owner === user)
      .map((s) => ({ id: s.id, createdAt: s.createdAt, files: [...s.files.keys()] }));
  }

  cancelJob(user, id) {
    const job = this.job(user, id);
    if (job.status !== 'queued' && job.status !== 'running') throw new HttpError(409, '任务已结束');
    this.#finish(job, 'cancelled', { error: '已取消' });
    return jobView(job);
  }

  addEvent(user, jobId, event) {
    const job = this.job(user, jobId);
    if (event === null || typeof event !== 'object' || Array.isArray(event) || typeof event.type !== 'string') {
      throw new HttpError(400, 'event 必须是带 type 的对象');
    }
    // Progress events may still be in flight when done arrives, so finished jobs take them too.
    if (job.status === 'queued') throw new HttpError(409, '任务还没交给代理');
    if (job.events.length >= MAX_EVENTS_PER_JOB) {
      job.eventsDropped++;
      return;
    }
    const entry = { at: Date.now(), event };
    job.events.push(entry);
    this.#tell(user, 'event', { jobId: job.id, ...entry });
  }

  finishJob(user, jobId, { ok, result, error }) {
    const job = this.job(user, jobId);
    if (typeof ok !== 'boolean') throw new HttpError(400, 'ok 必须是布尔值');
    if (job.status === 'queued') throw new HttpError(409, '任务还没交给代理');
    if (job.status !== 'running') throw new HttpError(409, '任务已结束');
    if (ok) this.#finish(job, 'succeeded', { result: typeof result === 'string' ? result : String(result ?? '') });
    else this.#finish(job, 'failed', { error: typeof error === 'string' ? error : String(error ?? '') });
  }

  #finish(job, status, { result = null, error = null }) {
    Object.assign(job, { status, result, error, finishedAt: Date.now() });
    this.#tell(job.owner, 'job', { job: jobView(job, false) });
  }

  // --- the agents' long poll -------------------------------------------------------------

  bridge(user) {
    return { ...(this.#bridges.get(user) ?? { lastPollAt: null, providers: [], waiting: 0 }) };
  }

  // Answers with the user's oldest queued job at once, or holds until one is queued or holdMs
  // has passed (then null). The caller cancels through the returned function when its client
  // goes away, so a job is never handed to a closed connection.
  poll(user, providers, holdMs, deliver, alive) {
    const bridge = this.bridge(user);
    bridge.lastPollAt = Date.now();
    bridge.providers = providers;
    this.#bridges.set(user, bridge);
    const job = this.#take(user, providers);
    if (job) {
      this.#tellBridge(user);
      deliver(job);
      return () => {};
    }
    const waiter = { user, providers, alive, deliver: null };
    const release = (value) => {
      clearTimeout(timer);
      const i = this.#waiters.indexOf(waiter);
      if (i < 0) return false;
      this.#waiters.splice(i, 1);
      this.#bridges.get(user).waiting--;
      this.#tellBridge(user);
      if (value !== undefined) deliver(value);
      return true;
    };
    waiter.deliver = release;
    const timer = setTimeout(() => release(null), holdMs);
    this.#waiters.push(waiter);
    bridge.waiting++;
    this.#tellBridge(user);
    return () => release(undefined);
  }

  #handOut(user) {
    for (const waiter of [...this.#waiters]) {
      if (waiter.user !== user) continue;
      if (!waiter.alive()) {
        waiter.deliver(undefined);
        continue;
      }
      const job = this.#take(user, waiter.providers);
      if (!job) return;
      waiter.deliver(job);
    }
  }

  // Marks the user's oldest queued job as running. The job's provider is not matched against
  // the agent's: the agent falls back to a tool it has, which beats a job that never runs.
  #take(user, providers) {
    const job = [...this.#jobs.values()].find((j) => j.owner === user && j.status === 'queued');
    if (!job) return null;
    Object.assign(job, { status: 'running', startedAt: Date.now(), agentProviders: providers });
    this.#tell(user, 'job', { job: jobView(job, false) });
    return { id: job.id, provider: job.provider, task: job.task, sessionId: job.sessionId };
  }

  // Answers every held poll with no job, for shutdown.
  releaseAll() {
    for (const waiter of [...this.#waiters]) waiter.deliver(null);
  }

  // --- page streams ----------------------------------------------------------------------

  #tell(user, type, data) {
    this.emit('message', user, type, data);
  }

  #tellBridge(user) {
    this.#tell(user, 'bridge', { bridge: this.bridge(user) });
  }

  #freshId(prefix, taken) {
    for (;;) {
      const id = `${prefix}${randomBytes(5).toString('hex')}`;
      if (!taken.has(id)) return id;
    }
  }
}
