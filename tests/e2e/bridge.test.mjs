// The subscription bridge in the real shell: the page's three bridge commands, the consent
// dialog answered from the keyboard as a user would (xdotool), the agent process with its two
// files, and the agent's end when the shell quits. A stand-in `node` first on the shell's PATH
// answers the Node.js check and, as the agent, reports its arguments and environment, writes a
// line to each stream and stays until it is killed.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, afterEach, before, test } from 'node:test';

import { answerConsent } from './lib/consent.mjs';
import { acquirePageServer, ORIGIN, page } from './lib/page_server.mjs';
import { makeSandbox } from './lib/sandbox.mjs';
import { exitOf, repoDir, startShell, withEvidence } from './lib/shell.mjs';
import { mainWindow } from './lib/main_window.mjs';
import { waitFor } from './lib/wait.mjs';
import { isMapped, requestClose, windowsOf } from './lib/x11.mjs';

const TOKEN = 'e2e-session.token_0123456789';
const agentScript = fs.readFileSync(path.join(repoDir, 'tools', 'claude-bridge', 'bridge.mjs'));

const standInNode = `#!/bin/sh
[ "$1" = --version ] && exit 0
printf '%s\\n' "$#" "$1" "$MVN_TOKEN" "$MVN_AI_BASE" > "$MVN_TEST_REPORTS/$$.tmp"
mv "$MVN_TEST_REPORTS/$$.tmp" "$MVN_TEST_REPORTS/$$"
echo "agent out"
echo "agent err" >&2
exec sleep 600
`;

let server;
let shell;
let sandbox;
let reports;
let nextCall = 1;

before(async () => {
  server = await acquirePageServer();
  // The page runs the calls the test queues and reports each answer (and that it called), or
  // reloads itself.
  server.route('/', page(`<script>
    window.onTestCommand = ({ id, cmd, args, reload }) => {
      if (reload) return location.reload();
      window.__MVN_API__.invoke(cmd, args).then(
        (value) => __report({ kind: 'answer', id, ok: true, value }),
        (error) => __report({ kind: 'answer', id, ok: false, error }));
      __report({ kind: 'called', id });
    };
  </script>`, '<h1>bridge</h1>'));
});
after(async () => { await server?.close(); });
afterEach(async () => {
  await shell?.stop();
  shell = undefined;
  for (const pid of agents()) if (isStandInAgent(pid)) process.kill(pid, 'SIGKILL');  // a failed test's leftover
  sandbox?.remove();
  sandbox = undefined;
});

function launch({ settings, node = standInNode } = {}) {
  sandbox = makeSandbox('mvn-e2e-bridge-');
  const bin = path.join(sandbox.root, 'bin');
  reports = path.join(sandbox.root, 'agents');
  fs.mkdirSync(bin);
  fs.mkdirSync(reports);
  fs.writeFileSync(path.join(bin, 'node'), node, { mode: 0o755 });
  if (settings !== undefined) {
    fs.mkdirSync(sandbox.appDataDir(), { recursive: true });
    fs.writeFileSync(path.join(sandbox.appDataDir(), 'shell-settings.json'), settings);
  }
  server.clearReports();
  shell = startShell({ sandbox, env: { PATH: `${bin}:${process.env.PATH}`, MVN_TEST_REPORTS: reports } });
}

// Queues a call for the page and resolves with its answer: { ok, value } or { ok, error }.
function call(cmd, args = {}) {
  const id = nextCall++;
  server.command({ id, cmd, args });
  return server.waitForReport((r) => r.kind === 'answer' && r.id === id, { what: `the answer to ${cmd}` })
    .then(({ ok, value, error }) => (ok ? { ok, value } : { ok, error }));
}

const agents = () => (reports && fs.existsSync(reports) ? fs.readdirSync(reports) : [])
  .filter((name) => /^\d+$/.test(name)).map(Number);

function alive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

function isStandInAgent(pid) {
  try {
    return fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8') === 'sleep\x00600\x00';
  } catch {
    return false;
  }
}

test('OK starts the agent on the written script with the token and the base; a start during the dialog waits; stop ends it', async (t) => {
  launch();
  await withEvidence(t, () => shell, async () => {
    await server.waitForReport((r) => r.kind === 'probe');
    assert.deepEqual(await call('shell_bridge_status'), { ok: true, value: { nodeAvailable: true, running: false } });

    const first = call('shell_bridge_start', { token: TOKEN });
    // Sent while the dialog is open: answered only once the first start has finished, so it
    // finds the agent running and neither asks again nor starts another.
    const second = call('shell_bridge_start', { token: TOKEN });
    await answerConsent(shell.pid, 'Return');
    assert.deepEqual(await first, { ok: true, value: null });
    assert.deepEqual(await second, { ok: true, value: null });

    const [pid] = await waitFor(() => (agents().length ? agents() : undefined), { what: 'the agent to report' });
    assert.equal(agents().length, 1);
    const dir = sandbox.appDataDir();
    const [argc, script, token, base] = fs.readFileSync(path.join(reports, String(pid)), 'utf8').split('\n');
    assert.deepEqual({ argc, script, token, base },
      { argc: '1', script: path.join(dir, 'bridge.mjs'), token: TOKEN, base: `${ORIGIN}/ai` });
    assert.ok(fs.readFileSync(path.join(dir, 'bridge.mjs')).equals(agentScript), 'bridge.mjs is the agent, byte for byte');
    await waitFor(() => fs.readFileSync(path.join(dir, 'bridge.log'), 'utf8') === 'agent out\nagent err\n',
      { what: 'both streams in bridge.log' });
    assert.ok(!shell.stderr().includes(TOKEN) && !shell.stdout().includes(TOKEN), 'the shell never prints the token');

    assert.deepEqual(await call('shell_bridge_status'), { ok: true, value: { nodeAvailable: true, running: true } });
    assert.deepEqual(await call('shell_bridge_stop'), { ok: true, value: null });
    assert.equal(alive(pid), false, 'the agent is gone');
    assert.deepEqual(await call('shell_bridge_status'), { ok: true, value: { nodeAvailable: true, running: false } });
  });
});

test('closing the consent dialog cancels and leaves the disk untouched', async (t) => {
  launch();
  await withEvidence(t, () => shell, async () => {
    await server.waitForReport((r) => r.kind === 'probe');
    const start = call('shell_bridge_start', { token: TOKEN });
    await answerConsent(shell.pid, 'Escape');
    assert.deepEqual(await start, { ok: false, error: '已取消' });
    assert.equal(fs.existsSync(path.join(sandbox.appDataDir(), 'bridge.mjs')), false);
    assert.equal(fs.existsSync(path.join(sandbox.appDataDir(), 'bridge.log')), false);
    assert.deepEqual(agents(), []);
  });
});

test('a page that reloads while the consent dialog is open never gets the old call\'s answer in its own call of the same id', async (t) => {
  launch();
  await withEvidence(t, () => shell, async () => {
    const old = await server.waitForReport((r) => r.kind === 'probe');
    // The old document's call 1 opens the dialog, and the page reloads under it.
    server.command({ id: nextCall++, cmd: 'shell_bridge_start', args: { token: TOKEN } });
    await waitFor(async () => {
      for (const id of await windowsOf(shell.pid, { name: '^启动订阅桥$' })) if (await isMapped(id)) return id;
      return undefined;
    }, { what: 'the consent dialog' });
    server.command({ reload: true });
    await server.waitForReport((r) => r.kind === 'probe' && r.doc !== old.doc, { what: 'the reloaded page' });
    // The new document's first call is its call 1 too; it is made before the dialog closes.
    const id = nextCall;
    const status = call('shell_bridge_status');
    await server.waitForReport((r) => r.kind === 'called' && r.id === id, { what: 'the new call' });
    await answerConsent(shell.pid, 'Escape');
    assert.deepEqual(await status, { ok: true, value: { nodeAvailable: true, running: false } });
    assert.equal(server.find((r) => r.kind === 'answer' && r.doc === old.doc), undefined, 'the old document is gone');
  });
});

test('quitting the shell ends the running agent', async (t) => {
  launch({ settings: '{"closeToTray":false}' });
  await withEvidence(t, () => shell, async () => {
    await server.waitForReport((r) => r.kind === 'probe');
    const start = call('shell_bridge_start', { token: TOKEN });
    await answerConsent(shell.pid, 'Return');
    assert.deepEqual(await start, { ok: true, value: null });
    const [pid] = await waitFor(() => (agents().length ? agents() : undefined), { what: 'the agent to report' });
    assert.ok(alive(pid));

    const main = await waitFor(async () => {
      for (const id of await windowsOf(shell.pid, { name: '^Murmelvane$' })) if (await isMapped(id)) return id;
      return undefined;
    }, { what: 'the main window' });
    await requestClose(main);
    assert.deepEqual(await exitOf(shell), { code: 0, signal: null });
    assert.equal(alive(pid), false, 'the agent ended with the shell');
  });
});

test('a node that never answers: the window stays responsive, then the status says no Node.js and the probe is ended', async (t) => {
  // Asked for its version, it notes its pid and hangs.
  launch({ node: '#!/bin/sh\necho $$ > "$MVN_TEST_REPORTS/probe.pid"\nexec sleep 600\n' });
  await withEvidence(t, () => shell, async () => {
    await server.waitForReport((r) => r.kind === 'probe');
    const main = await mainWindow(shell.pid);
    await waitFor(() => isMapped(main), { what: 'the window' });
    const status = call('shell_bridge_status');
    const probeFile = path.join(reports, 'probe.pid');
    const probe = Number(await waitFor(() => fs.existsSync(probeFile) && fs.readFileSync(probeFile, 'utf8').trim(),
      { what: 'the Node.js check to start' }));

    // While the check waits, the window still handles its events: closing it hides it to the tray.
    await requestClose(main);
    await waitFor(async () => !(await isMapped(main)), { what: 'the window to hide during the check' });
    assert.ok(alive(probe), 'the window answered while the check was still waiting');

    assert.deepEqual(await status, { ok: true, value: { nodeAvailable: false, running: false } });
    assert.equal(alive(probe), false, 'the hung probe was ended');
  });
});
