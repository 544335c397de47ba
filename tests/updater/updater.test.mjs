// The shell's update task end to end: a release shell built against a test configuration
// (tests/updater/CMakeLists.txt) asks a local server, through it as the http proxy, for the
// manifest of its test host; packages are signed by minisign with the configuration's key.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { waitFor } from '../e2e/lib/wait.mjs';

const root = fileURLToPath(new URL('../../', import.meta.url));
const build = process.env.MVN_BUILD_DIR ?? join(root, 'build');
const keyDir = join(build, 'tests/updater');
const shell = join(keyDir, 'murmelvane-updater-test');
const host = 'http://updates.murmelvane.test';

const PREFIX = {
  init: '[shell] 更新器初始化失败：',
  check: '[shell] 更新检查失败（可忽略）：',
  install: '[shell] 更新下载/安装失败（下次启动再试）：',
};

function sign(bytes) {
  const dir = mkdtempSync(join(tmpdir(), 'mvn-updater-e2e-'));
  try {
    writeFileSync(join(dir, 'package'), bytes);
    execFileSync('minisign', ['-S', '-s', join(keyDir, 'key.sec'), '-m', join(dir, 'package')], { stdio: 'ignore' });
    return readFileSync(join(dir, 'package.minisig')).toString('base64');
  } finally {
    rmSync(dir, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
  }
}

// The test host's files, served to requests in proxy form ("GET http://host/path"). The shell
// closes its connection when it has read the answer, which `closed` records.
async function startServer(t, files) {
  const requests = [];
  const closed = [];
  const server = createServer((req, res) => {
    const url = new URL(req.url, host);
    requests.push(url.pathname);
    req.socket.once('close', () => closed.push(url.pathname));
    const file = url.origin === host ? files[url.pathname] : undefined;
    if (!file) return res.writeHead(404).end();
    if (file.status === 204) return res.writeHead(204).end();
    res.writeHead(200, { 'Content-Length': file.body.length }).end(file.body);
  });
  // No https anywhere. The web view's own CONNECT requests land here too; a shell ended mid-way
  // resets them, which must not throw in the test.
  server.on('connect', (req, socket) => {
    socket.on('error', () => {});
    socket.end('HTTP/1.1 403 Forbidden\r\n\r\n');
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  t.after(() => server.close());
  return { proxy: `http://127.0.0.1:${server.address().port}`, requests, closed };
}

// Starts the shell in a throw-away home; collects its standard error lines.
function startShell(t, proxy, args = []) {
  const home = mkdtempSync(join(tmpdir(), 'mvn-updater-home-'));
  const env = {
    ...process.env,
    HOME: home,
    XDG_CONFIG_HOME: join(home, 'config'),
    XDG_DATA_HOME: join(home, 'data'),
    XDG_CACHE_HOME: join(home, 'cache'),
    XDG_RUNTIME_DIR: home,
    TMPDIR: home,
    http_proxy: proxy,
    https_proxy: proxy,
    no_proxy: '',
    NO_PROXY: '',
  };
  const child = spawn(shell, args, { env, stdio: ['ignore', 'ignore', 'pipe'] });
  const lines = [];
  let partial = '';
  let read = false;
  child.stderr.setEncoding('utf8');
  child.stderr.on('data', (chunk) => {
    const parts = (partial + chunk).split('\n');
    partial = parts.pop();
    lines.push(...parts);
  });
  child.stderr.on('close', () => {
    if (partial) lines.push(partial);
    read = true;
  });
  const exited = new Promise((resolve) => {
    child.on('exit', (code, signal) => resolve({ code, signal }));
    child.on('error', (error) => resolve({ error }));
  });
  let ended = null;
  exited.then((e) => (ended = e));
  t.after(async () => {
    if (!ended) {
      child.kill('SIGKILL');
      await exited;
    }
    rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
  });
  return {
    child,
    running: () => ended === null,
    end: () => JSON.stringify(ended) + '\n' + lines.join('\n'),
    // What the update task left in the temporary directory.
    // Ends the shell and reads its standard error to the end: every line it wrote is in.
    finish: async () => {
      child.kill('SIGTERM');
      await waitFor(() => read, { what: "the end of the shell's standard error" });
    },
    updateDirs: () => readdirSync(home).filter((name) => name.startsWith('murmelvane-update-')),
    updaterLines: () => lines.filter((l) => Object.values(PREFIX).some((p) => l.startsWith(p))),
    allLines: () => lines,
  };
}

// The update task's one line: the task ends with it. Fails at once when the shell ends first.
function taskLine(s, what) {
  return waitFor(() => {
    if (!s.running()) throw new Error(`the shell ended while waiting for ${what}: ${s.end()}`);
    return s.updaterLines().length > 0;
  }, { what });
}

function offer(version, packageBytes, signature) {
  const manifest = { version, url: `${host}/desktop/package.exe`, signature, pub_date: '2026-01-01T00:00:00Z' };
  return {
    '/desktop/latest.json': { body: Buffer.from(JSON.stringify(manifest)) },
    '/desktop/package.exe': { body: packageBytes },
  };
}

test('no update: 204, or a version that is not newer, prints nothing; a login start checks too', async (t) => {
  const installer = Buffer.from('MZ the installer of the same version');
  for (const [files, args] of [
    [{ '/desktop/latest.json': { status: 204 } }, []],
    [{ '/desktop/latest.json': { status: 204 } }, ['--autostart']],
    [offer('0.1.0', installer, sign(installer)), []],
  ]) {
    const server = await startServer(t, files);
    const s = startShell(t, server.proxy, args);
    // The task has its answer once it has closed the connection; all it does then is compare.
    await waitFor(() => {
      if (!s.running()) throw new Error(`the shell ended: ${s.end()}`);
      return server.closed.includes('/desktop/latest.json');
    }, { what: 'the manifest to be read' });
    assert.ok(s.running(), 'the shell runs on');
    await s.finish();
    assert.deepEqual(s.updaterLines(), [], s.allLines().join('\n'));
    assert.ok(!server.requests.includes('/desktop/package.exe'), 'nothing downloaded');
  }
});

test('an unreachable service: one check line, and the shell runs on', async (t) => {
  // A proxy port on which nothing listens.
  const probe = createServer();
  await new Promise((resolve) => probe.listen(0, '127.0.0.1', resolve));
  const port = probe.address().port;
  await new Promise((resolve) => probe.close(resolve));
  const s = startShell(t, `http://127.0.0.1:${port}`);
  await taskLine(s, 'the check line');
  assert.ok(s.running());
  await s.finish();
  const lines = s.updaterLines();
  assert.equal(lines.length, 1, lines.join('\n'));
  assert.ok(lines[0].startsWith(PREFIX.check), lines[0]);
});

test('a package that does not match its signature: one download/install line, nothing written', async (t) => {
  const installer = Buffer.from('MZ the new version');
  const changed = Buffer.from('MZ the new versioN');
  const server = await startServer(t, offer('0.2.0', changed, sign(installer)));
  const s = startShell(t, server.proxy);
  await taskLine(s, 'the install line');
  assert.ok(s.running());
  await s.finish();
  const lines = s.updaterLines();
  assert.equal(lines.length, 1, lines.join('\n'));
  assert.ok(lines[0].startsWith(PREFIX.install), lines[0]);
  assert.match(lines[0], /signature/);
  assert.ok(server.requests.includes('/desktop/package.exe'));
  assert.deepEqual(s.updateDirs(), []);
});

test('a valid package on Linux: the installer cannot start, one download/install line, the shell runs on', async (t) => {
  const installer = Buffer.from('MZ the new version');
  const server = await startServer(t, offer('0.2.0', installer, sign(installer)));
  const s = startShell(t, server.proxy, ['--autostart']);
  await taskLine(s, 'the install line');
  assert.ok(s.running());
  await s.finish();
  const lines = s.updaterLines();
  assert.equal(lines.length, 1, lines.join('\n'));
  assert.ok(lines[0].startsWith(PREFIX.install), lines[0]);
  assert.match(lines[0], /cannot be started/);
  assert.deepEqual(s.updateDirs(), [], 'the prepared installer is removed again');
});
