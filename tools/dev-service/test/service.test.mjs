// The rest of the stand-in: the demo page's routes, the page's own calls, the update files and
// the command line.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { once } from 'node:events';
import { demoFileBody } from '../lib/page-routes.mjs';
import { openStream, startService } from './helpers.mjs';

const SERVER = fileURLToPath(new URL('../server.mjs', import.meta.url));

function tempDir(t) {
  const dir = mkdtempSync(join(tmpdir(), 'mvn-dev-service-'));
  t.after(() => rmSync(dir, { recursive: true, force: true }));
  return dir;
}

test('the demo page is served at the root and at every object route', async (t) => {
  const { call } = await startService(t);
  for (const path of ['/', '/o', '/o/chat/42', '/o/doc/7/rev?x=1#top']) {
    const res = await call('GET', path);
    assert.equal(res.status, 200, path);
    assert.match(res.headers.get('content-type'), /^text\/html/);
    assert.match(res.text, /<html lang="zh-CN">/);
  }
  for (const [path, type] of [['/app.js', /^text\/javascript/], ['/app.css', /^text\/css/], ['/favicon.svg', /^image\/svg/]]) {
    const res = await call('GET', path);
    assert.equal(res.status, 200, path);
    assert.match(res.headers.get('content-type'), type);
  }
  const file = await call('GET', '/files/murmelvane-demo.txt');
  assert.equal(file.status, 200);
  assert.equal(file.headers.get('content-disposition'), 'attachment; filename="murmelvane-demo.txt"');
  assert.equal(file.text, demoFileBody().toString('utf8'));
  for (const [method, path, status] of [['GET', '/nope', 404], ['GET', '/op/1', 404], ['GET', '/public/app.js', 404], ['POST', '/', 405]]) {
    assert.equal((await call(method, path)).status, status, `${method} ${path}`);
  }
});

test('sign-in issues a token the shell accepts, sign-out revokes it', async (t) => {
  const { base, call } = await startService(t, { pollHoldMs: 100 });
  for (const name of ['', '   ', 'x'.repeat(33), 7]) {
    assert.equal((await call('POST', '/api/login', null, { name })).status, 400, JSON.stringify(name));
  }
  const { token, user } = (await call('POST', '/api/login', null, { name: ' 小林 ' })).json;
  assert.equal(user, '小林');
  assert.match(token, /^[A-Za-z0-9._-]{8,512}$/);
  assert.equal((await call('GET', '/api/me', token)).json.user, '小林');
  const stream = await openStream(base, token);
  await stream.until('snapshot');
  assert.equal((await call('POST', '/api/logout', token)).status, 200);
  await assert.rejects(stream.until('job'), /stream ended/, 'the live stream ends with the sign-in');
  assert.equal((await call('GET', '/api/me', token)).status, 401);
  assert.equal((await call('GET', '/ai/bridge/poll?providers=claude', token)).status, 401);
});

test('the job board checks what the page submits', async (t) => {
  const { call, signIn } = await startService(t);
  const token = await signIn('甲');
  const cases = [
    [{ task: '', provider: 'claude' }, 400],
    [{ task: '  ', provider: 'claude' }, 400],
    [{ task: 'x'.repeat(4001), provider: 'claude' }, 400],
    [{ task: '做', provider: 'gpt' }, 400],
    [{ task: '做', provider: 'claude', files: {} }, 400],
    [{ task: '做', provider: 'claude', files: [{ path: 'a', content: 1 }] }, 400],
    [{ task: '做', provider: 'claude', files: [{ path: 'a', content: '' }, { path: './a', content: '' }] }, 400],
    [{ task: '做', provider: 'claude', files: [{ path: 'a', content: '' }, { path: 'a/b', content: '' }] }, 409],
    [{ task: '做', provider: 'claude', sessionId: 's-unknown' }, 404],
    [{ task: '做', provider: 'qwen', files: [] }, 201],
  ];
  for (const [body, status] of cases) {
    assert.equal((await call('POST', '/api/jobs', token, body)).status, status, JSON.stringify(body).slice(0, 80));
  }
  assert.equal((await call('POST', '/api/jobs', null, { task: '做', provider: 'claude' })).status, 401);

  // A job can continue on an earlier session, whose files it then shares.
  const first = (await call('POST', '/api/jobs', token, { task: '一', provider: 'claude', files: [{ path: 'a.txt', content: '1' }] })).json.job;
  const next = (await call('POST', '/api/jobs', token, { task: '二', provider: 'codex', sessionId: first.sessionId, files: [{ path: 'b.txt', content: '2' }] })).json.job;
  assert.equal(next.sessionId, first.sessionId);
  assert.deepEqual((await call('GET', `/ai/code/files?session=${first.sessionId}`, token)).json.files, ['a.txt', 'b.txt']);

  // Cancelling: queued and running jobs only, once.
  assert.equal((await call('POST', `/api/jobs/${next.id}/cancel`, token)).json.job.status, 'cancelled');
  assert.equal((await call('POST', `/api/jobs/${next.id}/cancel`, token)).status, 409);
});

test('update files come from the --updates directory, read on every request', async (t) => {
  const none = await startService(t);
  assert.equal((await none.call('GET', '/desktop/latest.json')).status, 204);
  assert.equal((await none.call('GET', '/desktop/murmelvane-0.2.0.exe')).status, 404);

  const dir = tempDir(t);
  writeFileSync(join(dir, '..', `${dir.split('/').pop()}-secret`), 'outside');
  t.after(() => rmSync(`${dir}-secret`, { force: true }));
  const { base, call } = await startService(t, { updatesDir: dir });
  assert.equal((await call('GET', '/desktop/latest.json')).status, 204, 'no manifest yet');

  const manifest = { version: '0.2.0', platforms: { 'windows-x86_64': { url: '{{origin}}/desktop/setup.exe', signature: 'c2ln' } } };
  writeFileSync(join(dir, 'latest.json'), JSON.stringify(manifest));
  const package_ = Buffer.from([0x4d, 0x5a, 0x00, 0xff, 0x10]);
  writeFileSync(join(dir, 'setup.exe'), package_);

  const res = await call('GET', '/desktop/latest.json');
  assert.equal(res.status, 200);
  assert.match(res.headers.get('content-type'), /^application\/json/);
  assert.equal(res.json.platforms['windows-x86_64'].url, `${base}/desktop/setup.exe`);

  const pkg = await fetch(res.json.platforms['windows-x86_64'].url);
  assert.equal(pkg.status, 200);
  assert.deepEqual(Buffer.from(await pkg.arrayBuffer()), package_);
  assert.equal((await fetch(`${base}/desktop/setup.exe`, { method: 'HEAD' })).headers.get('content-length'), '5');

  const secret = `${dir.split('/').pop()}-secret`;
  for (const path of ['/desktop/missing.exe', `/desktop/..%2F${secret}`, `/desktop/%2e%2e/${secret}`, '/desktop/..%5Csetup.exe', '/desktop/']) {
    assert.equal((await call('GET', path)).status, 404, path);
  }
  assert.equal((await call('POST', '/desktop/latest.json')).status, 405);
});

test('the command line takes --port, --host and --updates and stops cleanly on SIGTERM', async (t) => {
  const dir = tempDir(t);
  writeFileSync(join(dir, 'latest.json'), '{"version":"9.9.9","url":"{{origin}}/desktop/x.exe","signature":"s"}');
  const child = spawn(process.execPath, [SERVER, '--port', '0', '--host', '127.0.0.1', '--updates', dir], {
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  t.after(() => child.kill('SIGKILL'));
  let out = '';
  child.stdout.setEncoding('utf8');
  const url = await new Promise((ok, fail) => {
    child.stdout.on('data', (chunk) => {
      out += chunk;
      const m = /listening on (http:\/\/127\.0\.0\.1:\d+\/)/.exec(out);
      if (m) ok(m[1]);
    });
    child.once('exit', () => fail(new Error(`exited early: ${out}`)));
  });
  const manifest = await (await fetch(`${url}desktop/latest.json`)).json();
  assert.equal(manifest.url, `${url}desktop/x.exe`);
  child.kill('SIGTERM');
  const [code] = await once(child, 'exit');
  assert.equal(code, 0);

  for (const args of [['--port', 'abc'], ['--port', '70000'], ['--nope']]) {
    const bad = spawn(process.execPath, [SERVER, ...args], { stdio: 'ignore' });
    const [badCode] = await once(bad, 'exit');
    assert.equal(badCode, 2, args.join(' '));
  }
});
