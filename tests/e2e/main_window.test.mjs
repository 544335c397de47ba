// The real shell under X: the main window's bootstrap and page API, its navigation rule, the
// page command channel, and close to tray. Each test runs its own shell in a sandbox against
// the page server this file holds on 127.0.0.1:3007.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { after, afterEach, before, test } from 'node:test';

import { acquirePageServer, ORIGIN, page } from './lib/page_server.mjs';
import { makeSandbox, registerRecorder } from './lib/sandbox.mjs';
import { exitOf, repoDir, startShell, withEvidence } from './lib/shell.mjs';
import { sleep, waitFor } from './lib/wait.mjs';
import { clickAt, isMapped, requestClose, screenshot, windowsOf } from './lib/x11.mjs';

const appConfig = JSON.parse(fs.readFileSync(path.join(repoDir, 'config', 'app.json'), 'utf8'));

let server;
let shell;
let sandbox;

before(async () => { server = await acquirePageServer(); });
after(async () => { await server?.close(); });
afterEach(async () => {
  await shell?.stop();
  shell = undefined;
  sandbox?.remove();
  sandbox = undefined;
});

function launch({ args = [], recorder = false, settings } = {}) {
  sandbox = makeSandbox();
  const opened = recorder ? registerRecorder(sandbox) : null;
  if (settings !== undefined) {
    fs.mkdirSync(sandbox.appDataDir(), { recursive: true });
    fs.writeFileSync(path.join(sandbox.appDataDir(), 'shell-settings.json'), settings);
  }
  server.clearReports();
  shell = startShell({ sandbox, args });
  return opened;
}

const probeAt = (p) => (r) => r.kind === 'probe' && r.path === p;

// The main window, once shown: the shell's mapped top-level window of that title (the tray
// icon's own window carries the title too, but is never shown without a tray host).
async function mainWindow() {
  return waitFor(async () => {
    for (const id of await windowsOf(shell.pid, { name: '^Murmelvane$' })) if (await isMapped(id)) return id;
    return undefined;
  }, { what: 'the main window to be shown' });
}

// A heartbeat of the document `doc` that arrived after `since`: the same page is still shown.
function beatAfter(doc, since) {
  return server.waitForReport((r) => r.kind === 'beat' && r.doc === doc && r.received > since,
    { what: 'the page to go on beating' });
}

test('the bootstrap and the page API are there before the first script, after navigation and reload, and not in frames', async (t) => {
  server.route('/', page('', `<h1>Murmelvane e2e</h1>
    <iframe src="/frame" onload="setTimeout(() => { location.href = '/second'; }, 200)"></iframe>`));
  server.route('/frame', page(''));
  server.route('/second', page(`<script>
    if (!sessionStorage.getItem('reloaded')) { sessionStorage.setItem('reloaded', '1'); setTimeout(() => location.reload(), 200); }
  </script>`, '<h1>Murmelvane: the second page</h1><p>你好，窗口。</p>'));
  launch();
  await withEvidence(t, () => shell, async () => {
    const first = await server.waitForReport(probeAt('/'));
    const frame = await server.waitForReport(probeAt('/frame'));
    const seconds = await waitFor(() => {
      const found = server.reports.filter(probeAt('/second'));
      return found.length >= 2 ? found : undefined;
    }, { what: '/second before and after its reload' });

    for (const probe of [first, ...seconds]) {
      assert.equal(probe.shell, 'linux', `__MVN_SHELL__ at ${probe.path}`);
      assert.equal(probe.dataset, 'linux', `dataset.mvnShell at ${probe.path}`);
      assert.equal(probe.api, 'object', `__MVN_API__ at ${probe.path}`);
      assert.equal(probe.top, true);
    }
    assert.notEqual(seconds[0].doc, seconds[1].doc, 'the reload made a new document');
    assert.deepEqual({ shell: frame.shell, dataset: frame.dataset, api: frame.api, top: frame.top },
      { shell: null, dataset: null, api: 'undefined', top: false });
    await screenshot('main-window');
  });
});

test('a command call from the page reaches the shell and its answer comes back', async (t) => {
  server.route('/', page(`<script>
    const api = window.__MVN_API__;
    const ask = (name, cmd) => api.invoke(cmd).then(
      (value) => __report({ kind: 'answer', name, ok: true, value }),
      (error) => __report({ kind: 'answer', name, ok: false, error }));
    ask('version', 'plugin:app|version');
    ask('refused', 'plugin:updater|check');
  </script>`));
  launch();
  await withEvidence(t, () => shell, async () => {
    const version = await server.waitForReport((r) => r.kind === 'answer' && r.name === 'version');
    assert.deepEqual({ ok: version.ok, value: version.value }, { ok: true, value: appConfig.version });
    const refused = await server.waitForReport((r) => r.kind === 'answer' && r.name === 'refused');
    assert.deepEqual({ ok: refused.ok, error: refused.error },
      { ok: false, error: 'Command plugin:updater|check not allowed by ACL' });
  });
});

test('foreign web, mail and phone addresses open in the default handler, other schemes open nothing, and the window keeps its page', async (t) => {
  // A foreign host that answers (the top-level page must never even ask it: it records every
  // request) and one that does not; service addresses that redirect to the foreign host, at
  // once and after a hop of their own.
  const asked = [];
  const foreign = http.createServer((req, res) => {
    asked.push(req.url);
    res.writeHead(200, { 'content-type': 'text/html' }).end('<p>foreign');
  });
  await new Promise((resolve) => foreign.listen(0, '127.0.0.2', resolve));
  t.after(() => new Promise((resolve) => { foreign.closeAllConnections(); foreign.close(resolve); }));
  const foreignOrigin = `http://127.0.0.2:${foreign.address().port}`;
  const answering = `${foreignOrigin}/answering?x=1`;
  const redirected = `${foreignOrigin}/redirected`;
  const redirectedLater = `${foreignOrigin}/redirected-later`;
  const redirecting = http.createServer((req, res) => {
    const location = { '/away': redirected, '/hop': '/hop-again', '/hop-again': redirectedLater }[req.url];
    res.writeHead(302, { location }).end();
  });
  await new Promise((resolve) => redirecting.listen(0, '127.0.0.1', resolve));
  t.after(() => new Promise((resolve) => { redirecting.closeAllConnections(); redirecting.close(resolve); }));
  // A port nobody listens on (WebKit refuses the well-known ones outright, so pick a free one).
  const closed = http.createServer();
  await new Promise((resolve) => closed.listen(0, '127.0.0.3', resolve));
  const silent = `http://127.0.0.3:${closed.address().port}/silent`;
  await new Promise((resolve) => closed.close(resolve));

  server.route('/', page(`<style>
      #blank { position: fixed; left: 0; top: 0; width: 400px; height: 200px; background: #fc6; display: block; }
    </style>`, `
    <a id="blank" target="_blank" href="${ORIGIN}/new-window">new window</a>
    <a id="file" href="file:///etc/hostname">file</a>
    <a id="smb" href="smb://server/share">smb</a>
    <a id="custom" href="murmelvane-test://x">custom</a>
    <a id="web" href="https://foreign.example/link?a=1#f">web</a>
    <a id="mail" href="mailto:someone@example.com">mail</a>
    <a id="tel" href="tel:+861234567">tel</a>
    <iframe id="frame"></iframe>
    <script>
      const click = (id) => document.getElementById(id).click();
      window.kept = 'set before';
      window.onTestCommand = (n) => {
        if (n === 1) { click('file'); click('smb'); click('custom'); click('web'); click('mail'); click('tel'); }
        if (n === 2) location.href = '${answering}';
        if (n === 3) location.href = '${silent}';
        if (n === 4) location.href = 'file:///etc/hostname';
        if (n === 5) location.href = 'http://127.0.0.1:${redirecting.address().port}/away';
        if (n === 8) location.href = 'http://127.0.0.1:${redirecting.address().port}/hop';
        if (n === 6) document.getElementById('frame').src = '${foreignOrigin}/in-frame';
        if (n === 7) window.__MVN_API__.invoke('plugin:app|version').then(
          (value) => __report({ kind: 'still', value, kept: window.kept }),
          (error) => __report({ kind: 'still', error, kept: window.kept }));
      };
    </script>`));
  const recorder = launch({ recorder: true });
  await withEvidence(t, () => shell, async () => {
    const probe = await server.waitForReport(probeAt('/'));
    const window = await mainWindow();
    const run = async (n, expected) => {
      const before = recorder.opened().length;
      server.command(n);
      await waitFor(() => recorder.opened().length >= before + expected.length, { what: `${expected} to be opened` });
    };
    // Links clicked by script: other schemes are dropped. (Each opener is a process of its own,
    // so the order in which they record is theirs.)
    const links = ['https://foreign.example/link?a=1#f', 'mailto:someone@example.com', 'tel:+861234567'];
    await run(1, links);
    assert.deepEqual(recorder.opened().sort(), [...links].sort());
    // Scripts that navigate the page away: a host that answers, one that does not, and
    // redirects to the first. None of them is asked, and no error page replaces ours.
    await run(2, [answering]);
    await run(3, [silent]);
    await run(5, [redirected]);
    await run(8, [redirectedLater]);
    assert.deepEqual(asked, [], 'no request reached the foreign host');
    // A frame inside the page loads what the page puts there.
    server.command(6);
    await waitFor(() => asked.includes('/in-frame'), { what: 'the frame to load the foreign page' });
    // A real click on a link that asks for a new window: never a second window.
    await clickAt(window, 200, 100);
    await waitFor(() => recorder.opened().includes(`${ORIGIN}/new-window`), { what: 'the new-window link to be opened' });
    // file: by script: nothing opens, and the page goes on.
    server.command(4);
    await beatAfter(probe.doc, Date.now() + 2000);

    assert.deepEqual(recorder.opened().sort(), [...links, answering, silent, redirected, redirectedLater, `${ORIGIN}/new-window`].sort());
    assert.deepEqual(asked, ['/in-frame']);
    assert.equal(server.reports.filter((r) => r.kind === 'probe').length, 1, 'no other document was loaded');
    // The same document, with what the page set before, still speaks to the shell.
    server.command(7);
    const still = await server.waitForReport((r) => r.kind === 'still');
    assert.deepEqual({ doc: still.doc, value: still.value, kept: still.kept },
      { doc: probe.doc, value: appConfig.version, kept: 'set before' });
    const mapped = [];
    for (const id of await windowsOf(shell.pid)) if (await isMapped(id)) mapped.push(id);
    assert.equal(mapped.length, 1, 'one window only');
    assert.ok(shell.running());
  });
});

test('with closeToTray on, a close request hides the window and the shell lives on', async (t) => {
  server.route('/', page('', '<h1>tray</h1>'));
  launch();
  await withEvidence(t, () => shell, async () => {
    const probe = await server.waitForReport(probeAt('/'));
    const window = await mainWindow();
    await requestClose(window);
    await waitFor(async () => !(await isMapped(window)), { what: 'the window to hide' });
    await beatAfter(probe.doc, Date.now() + 1000);
    assert.ok(shell.running(), 'the shell still runs');
    assert.deepEqual(fs.readdirSync(sandbox.XDG_DATA_HOME).filter((n) => n === 'shell-settings.json'), []);
    assert.equal(fs.existsSync(path.join(sandbox.appDataDir(), 'shell-settings.json')), false, 'no settings file is created');
  });
});

test('with closeToTray off, a close request ends the shell with status 0', async (t) => {
  server.route('/', page('', '<h1>exit</h1>'));
  launch({ settings: '{"closeToTray":false}' });
  await withEvidence(t, () => shell, async () => {
    await server.waitForReport(probeAt('/'));
    const window = await mainWindow();
    await requestClose(window);
    const { code, signal } = await exitOf(shell);
    assert.deepEqual({ code, signal }, { code: 0, signal: null });
    assert.equal(shell.stdout(), '');
    for (const line of shell.stderr().split('\n').filter(Boolean)) assert.match(line, /^\[shell\] /);
  });
});

// Mesa drawing GL in software buys the window nothing: its own process loads no GL driver then.
// Started the way a user starts it, without the sandbox's WebKit switches.
test('without a GPU the shell\'s own process loads no GL driver, and the page loads and runs', async (t) => {
  const gpu = fs.existsSync('/dev/dri') && fs.readdirSync('/dev/dri').some((f) => f.startsWith('renderD'));
  if (gpu) return t.skip('this machine has a GPU');
  server.route('/', page('', '<h1>software</h1>'));
  sandbox = makeSandbox();
  delete sandbox.env.WEBKIT_DISABLE_COMPOSITING_MODE;
  delete sandbox.env.WEBKIT_DISABLE_DMABUF_RENDERER;
  server.clearReports();
  shell = startShell({ sandbox });
  await withEvidence(t, () => shell, async () => {
    const probe = await server.waitForReport(probeAt('/'));
    await mainWindow();
    await beatAfter(probe.doc, Date.now() + 1000);
    assert.doesNotMatch(fs.readFileSync(`/proc/${shell.pid}/maps`, 'utf8'), /libEGL_mesa|libGLX_mesa|_dri\.so|libLLVM/);
  });
});

test('a start at login creates the window hidden and loads its page all the same', async (t) => {
  server.route('/', page('', '<h1>login</h1>'));
  launch({ args: ['--autostart'] });
  await withEvidence(t, () => shell, async () => {
    const probe = await server.waitForReport(probeAt('/'));
    assert.equal(probe.shell, 'linux');
    await beatAfter(probe.doc, Date.now() + 1000);
    for (const id of await windowsOf(shell.pid)) assert.equal(await isMapped(id), false, `window ${id} is shown`);
  });
});
