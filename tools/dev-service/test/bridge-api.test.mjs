// The service side of the agent's protocol under /ai, against a real server on 127.0.0.1.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { eventually, openStream, startService } from './helpers.mjs';

const job = (over = {}) => ({ task: '做一个番茄钟', provider: 'claude', ...over });

test('every /ai route refuses a missing, malformed or unknown token with 401', async (t) => {
  const { base, call, signIn } = await startService(t);
  const token = await signIn('甲');
  const routes = [
    ['GET', '/ai/bridge/poll?providers=claude'],
    ['POST', '/ai/bridge/event'],
    ['POST', '/ai/bridge/done'],
    ['GET', '/ai/code/files?session=s1'],
    ['GET', '/ai/code/raw?session=s1&path=a'],
    ['POST', '/ai/code/write'],
  ];
  const bad = [null, `${token}x`, 'unknown-token-123'];
  for (const [method, path] of routes) {
    for (const t of bad) {
      const res = await call(method, path, t, method === 'POST' ? {} : undefined);
      assert.equal(res.status, 401, `${method} ${path} with ${t}`);
    }
  }
  const basic = await fetch(`${base}/ai/code/files?session=s1`, {
    headers: { Authorization: `Basic ${token}` },
  });
  assert.equal(basic.status, 401);
});

test('an empty poll is held, then answered with job null, and the service sees the agent', async (t) => {
  const { call, signIn } = await startService(t, { pollHoldMs: 300 });
  const token = await signIn('甲');
  const started = Date.now();
  const res = await call('GET', '/ai/bridge/poll?providers=claude%2Ccodex', token);
  assert.equal(res.status, 200);
  assert.deepEqual(res.json, { job: null });
  assert.ok(Date.now() - started >= 250, 'the poll was held');
  const { bridge } = (await call('GET', '/api/me', token)).json;
  assert.deepEqual(bridge.providers, ['claude', 'codex']);
  assert.equal(bridge.waiting, 0);
});

test('a held poll is released by a job of its own user, and only by that', async (t) => {
  const { service, call, signIn } = await startService(t, { pollHoldMs: 60000 });
  const [a, b] = [await signIn('甲'), await signIn('乙')];
  const pollA = call('GET', '/ai/bridge/poll?providers=claude', a);
  let bAnswered = false;
  const pollB = call('GET', '/ai/bridge/poll?providers=claude', b).then((r) => ((bAnswered = true), r));
  await eventually(async () => (await call('GET', '/api/me', a)).json.bridge.waiting === 1);

  const created = (await call('POST', '/api/jobs', a, job({ provider: 'gemini' }))).json.job;
  const handed = await pollA;
  assert.equal(handed.status, 200);
  assert.deepEqual(handed.json.job, { id: created.id, provider: 'gemini', task: '做一个番茄钟', sessionId: created.sessionId });
  const now = (await call('GET', `/api/jobs/${created.id}`, a)).json.job;
  assert.equal(now.status, 'running');
  assert.deepEqual(now.agentProviders, ['claude']);

  // Queued jobs go out oldest first, at once when they wait already.
  const second = (await call('POST', '/api/jobs', a, job({ task: '二' }))).json.job;
  const third = (await call('POST', '/api/jobs', a, job({ task: '三' }))).json.job;
  assert.equal((await call('GET', '/ai/bridge/poll?providers=claude', a)).json.job.id, second.id);
  assert.equal((await call('GET', '/ai/bridge/poll?providers=claude', a)).json.job.id, third.id);

  assert.equal(bAnswered, false, "another user's job does not release the poll");
  await service.close();
  assert.deepEqual((await pollB).json, { job: null });
});

test('a poll whose agent went away does not swallow the next job', async (t) => {
  const { base, call, signIn } = await startService(t, { pollHoldMs: 60000 });
  const token = await signIn('甲');
  const gone = new AbortController();
  const poll = fetch(`${base}/ai/bridge/poll?providers=claude`, {
    headers: { Authorization: `Bearer ${token}` },
    signal: gone.signal,
  }).catch(() => 'aborted');
  await eventually(async () => (await call('GET', '/api/me', token)).json.bridge.waiting === 1);
  gone.abort();
  assert.equal(await poll, 'aborted');
  await eventually(async () => (await call('GET', '/api/me', token)).json.bridge.waiting === 0);

  const created = (await call('POST', '/api/jobs', token, job())).json.job;
  assert.equal((await call('GET', `/api/jobs/${created.id}`, token)).json.job.status, 'queued');
  assert.equal((await call('GET', '/ai/bridge/poll?providers=claude', token)).json.job.id, created.id);
});

test('a job runs end to end: files pulled, progress and uploads streamed to the page, result kept', async (t) => {
  const { base, call, signIn } = await startService(t);
  const token = await signIn('甲');
  const stream = await openStream(base, token);
  t.after(stream.close);
  assert.equal(stream.status, 200);
  assert.deepEqual((await stream.until('snapshot')).jobs, []);

  const files = [
    { path: 'index.html', content: '<h1>旧</h1>' },
    { path: 'src/主 页.js', content: 'let a = 1;\n' },
  ];
  const created = (await call('POST', '/api/jobs', token, job({ files }))).json.job;
  assert.deepEqual((await stream.until('job')).files, ['index.html', 'src/主 页.js']);
  const { id, sessionId } = (await call('GET', '/ai/bridge/poll?providers=claude', token)).json.job;
  assert.equal(id, created.id);

  // What the agent pulls: the list, then each file with its path percent-encoded.
  const list = await call('GET', `/ai/code/files?session=${sessionId}`, token);
  assert.deepEqual(list.json, { files: ['index.html', 'src/主 页.js'] });
  const raw = await call('GET', `/ai/code/raw?session=${sessionId}&path=${encodeURIComponent('src/主 页.js')}`, token);
  assert.deepEqual(raw.json, { ok: true, content: 'let a = 1;\n' });
  const missing = await call('GET', `/ai/code/raw?session=${sessionId}&path=nope.txt`, token);
  assert.equal(missing.status, 404);
  assert.equal(missing.json.ok, false);

  const delta = { type: 'assistant', delta: '写好了' };
  assert.equal((await call('POST', '/ai/bridge/event', token, { jobId: id, event: delta })).status, 200);
  assert.deepEqual((await stream.until('event')).event, delta);

  const write = await call('POST', '/ai/code/write', token, { sessionId, path: 'index.html', content: '<h1>新</h1>' });
  assert.equal(write.status, 200);
  assert.deepEqual(await stream.until('file'), { sessionId, path: 'index.html', size: 12, jobId: id });
  await call('POST', '/ai/code/write', token, { sessionId, path: 'out/app.js', content: '' });
  assert.deepEqual((await call('GET', `/ai/code/files?session=${sessionId}`, token)).json.files, [
    'index.html',
    'src/主 页.js',
    'out/app.js',
  ]);
  assert.equal((await call('GET', `/ai/code/raw?session=${sessionId}&path=index.html`, token)).json.content, '<h1>新</h1>');

  const done = await call('POST', '/ai/bridge/done', token, { jobId: id, ok: true, result: '完成了' });
  assert.equal(done.status, 200);
  const finished = await stream.until('job', (d) => d.job.status !== 'running');
  assert.equal(finished.job.status, 'succeeded');
  assert.equal(finished.job.result, '完成了');

  // Done is taken once; progress still in flight after it is kept.
  assert.equal((await call('POST', '/ai/bridge/done', token, { jobId: id, ok: false, error: 'x' })).status, 409);
  assert.equal((await call('POST', '/ai/bridge/event', token, { jobId: id, event: delta })).status, 200);
  const kept = (await call('GET', `/api/jobs/${id}`, token)).json.job;
  assert.equal(kept.status, 'succeeded');
  assert.deepEqual(kept.events.map((e) => e.event), [delta, delta]);
});

test('events and done are checked against the job and its state', async (t) => {
  const { call, signIn } = await startService(t);
  const token = await signIn('甲');
  const queued = (await call('POST', '/api/jobs', token, job())).json.job;
  const cases = [
    ['/ai/bridge/event', { jobId: queued.id, event: { type: 'assistant', delta: 'x' } }, 409],
    ['/ai/bridge/done', { jobId: queued.id, ok: true, result: '' }, 409],
    ['/ai/bridge/event', { jobId: 'j-unknown', event: { type: 'assistant' } }, 404],
    ['/ai/bridge/done', { jobId: 'j-unknown', ok: true }, 404],
  ];
  for (const [path, body, status] of cases) {
    assert.equal((await call('POST', path, token, body)).status, status, `${path} ${JSON.stringify(body)}`);
  }
  await call('GET', '/ai/bridge/poll?providers=claude', token);
  for (const body of [
    { jobId: queued.id, event: null },
    { jobId: queued.id, event: 'text' },
    { jobId: queued.id, event: { delta: 'no type' } },
  ]) {
    assert.equal((await call('POST', '/ai/bridge/event', token, body)).status, 400, JSON.stringify(body));
  }
  assert.equal((await call('POST', '/ai/bridge/done', token, { jobId: queued.id, ok: 'yes' })).status, 400);
  assert.equal((await call('POST', '/ai/bridge/event', token, '{not json')).status, 400);
  assert.equal((await call('POST', '/ai/bridge/done', token, { jobId: queued.id, ok: false, error: 'claude 退出码 3' })).status, 200);
  const failed = (await call('GET', `/api/jobs/${queued.id}`, token)).json.job;
  assert.equal(failed.status, 'failed');
  assert.equal(failed.error, 'claude 退出码 3');
});

test('uploaded paths are normalised and never leave their session', async (t) => {
  const { call, signIn } = await startService(t);
  const token = await signIn('甲');
  const { sessionId } = (await call('POST', '/api/jobs', token, job())).json.job;
  const accepted = [
    ['a/./b//c.txt', 'a/b/c.txt'],
    ['./d.txt', 'd.txt'],
    ['e/', 'e'],
    ['.env', '.env'],
    ['名字 带空格.md', '名字 带空格.md'],
  ];
  for (const [path, stored] of accepted) {
    const res = await call('POST', '/ai/code/write', token, { sessionId, path, content: path });
    assert.equal(res.status, 200, path);
    assert.equal(res.json.path, stored);
  }
  const refused = ['', '.', '../x', 'a/../../x', 'a/..', '/etc/passwd', 'a\\b', '..\\x', 'C:/x', 'c:x', 'a\u0000b', 'x'.repeat(1025), 42, null];
  for (const path of refused) {
    const res = await call('POST', '/ai/code/write', token, { sessionId, path, content: 'x' });
    assert.equal(res.status, 400, JSON.stringify(path));
  }
  for (const path of ['../x', '/etc/passwd', 'a\\b']) {
    const res = await call('GET', `/ai/code/raw?session=${sessionId}&path=${encodeURIComponent(path)}`, token);
    assert.equal(res.status, 400, path);
  }
  // The session mirrors a directory tree: a file cannot also be a directory.
  assert.equal((await call('POST', '/ai/code/write', token, { sessionId, path: 'd.txt/x', content: '' })).status, 409);
  assert.equal((await call('POST', '/ai/code/write', token, { sessionId, path: 'a/b', content: '' })).status, 409);
  assert.equal((await call('POST', '/ai/code/write', token, { sessionId, path: 'a/b/c.txt', content: 1 })).status, 400);
  assert.deepEqual((await call('GET', `/ai/code/files?session=${sessionId}`, token)).json.files, [
    'a/b/c.txt',
    'd.txt',
    'e',
    '.env',
    '名字 带空格.md',
  ]);

  // A job whose starting files include one bad path is refused whole.
  const before = (await call('GET', '/api/jobs', token)).json.jobs.length;
  const res = await call('POST', '/api/jobs', token, job({ files: [{ path: 'ok.txt', content: '' }, { path: '../x', content: '' }] }));
  assert.equal(res.status, 400);
  assert.equal((await call('GET', '/api/jobs', token)).json.jobs.length, before);
});

test('a user reaches only their own sessions and jobs', async (t) => {
  const { call, signIn } = await startService(t);
  const [a, b] = [await signIn('甲'), await signIn('乙')];
  const mine = (await call('POST', '/api/jobs', a, job({ files: [{ path: 'f.txt', content: '秘密' }] }))).json.job;
  const s = mine.sessionId;
  const cases = [
    [b, 'GET', `/ai/code/files?session=${s}`, undefined, 403],
    [b, 'GET', `/ai/code/raw?session=${s}&path=f.txt`, undefined, 403],
    [b, 'POST', '/ai/code/write', { sessionId: s, path: 'f.txt', content: 'x' }, 403],
    [b, 'POST', '/ai/bridge/event', { jobId: mine.id, event: { type: 'assistant' } }, 403],
    [b, 'POST', '/ai/bridge/done', { jobId: mine.id, ok: true }, 403],
    [b, 'GET', `/api/jobs/${mine.id}`, undefined, 403],
    [b, 'POST', '/api/jobs', job({ sessionId: s }), 403],
    [a, 'GET', '/ai/code/files?session=s-unknown', undefined, 404],
    [a, 'GET', '/ai/code/files', undefined, 404],
    [a, 'POST', '/ai/code/write', { sessionId: 's-unknown', path: 'f.txt', content: '' }, 404],
  ];
  for (const [token, method, path, body, status] of cases) {
    assert.equal((await call(method, path, token, body)).status, status, `${method} ${path}`);
  }
  assert.deepEqual((await call('GET', '/api/jobs', b)).json.jobs, []);
});
