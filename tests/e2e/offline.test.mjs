// The offline page in the real shell: with the service down the main window shows the shell's
// own page (what happened, a retry button, when the next retry comes) instead of WebKit's error
// page, and goes back to the address by itself once the service answers again.
//
// Port 3007 is the e2e lock, so the service is played down by a listener that resets every
// connection (the page server's refuse mode), not by closing the port.
import { execFile } from 'node:child_process';
import fs from 'node:fs';
import assert from 'node:assert/strict';
import { promisify } from 'node:util';
import { after, before, test } from 'node:test';

import { mainWindow } from './lib/main_window.mjs';
import { acquirePageServer, page } from './lib/page_server.mjs';
import { withShell } from './lib/shell.mjs';
import { sleep, waitFor } from './lib/wait.mjs';
import { clickAt, screenshot } from './lib/x11.mjs';

let server;

before(async () => {
  server = await acquirePageServer();
  server.route('/', page('', '<h1>Murmelvane</h1><p>服务又回来了。</p>'));
});
after(async () => {
  server?.refuse(false);
  await server?.close();
});

const offlineLines = (shell) => shell.stderr().split('\n').filter((l) => l.startsWith('[shell] 页面无法加载'));

test('with the service down the offline page shows, and the window returns to the address when it is back', async (t) => {
  server.clearReports();
  server.refuse(true);
  await withShell(t, {}, async (shell) => {
    await mainWindow(shell.pid);
    await waitFor(() => offlineLines(shell).length >= 2, { what: 'a failed load and a failed retry' });
    // What the page shows is seen on the screenshot only; give it a moment to paint.
    await sleep(1500);
    await screenshot('offline-page');
    // Growing pauses: 2 s, then 4 s.
    assert.match(offlineLines(shell)[0], /2 秒后重试$/);
    assert.match(offlineLines(shell)[1], /4 秒后重试$/);

    server.refuse(false);
    const back = await server.waitForReport((r) => r.kind === 'probe', { what: 'the page once the service is back' });
    assert.equal(back.path, '/');
    assert.equal(back.api, 'object');
    assert.equal(back.shell, 'linux');
    await sleep(500);
    await screenshot('offline-page-back');
  });
});

// The WebKit web processes below the shell (its children, or theirs behind a sandbox helper).
function webProcessesOf(pid) {
  const parents = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const [, comm, rest] = stat.match(/^\d+ \((.*)\) (.*)$/s);
      parents.set(Number(entry), { comm, ppid: Number(rest.split(' ')[1]) });
    } catch { /* gone meanwhile */ }
  }
  const below = (p) => { for (let q = parents.get(p)?.ppid; q; q = parents.get(q)?.ppid) if (q === pid) return true; return false; };
  return [...parents].filter(([p, { comm }]) => comm.startsWith('WebKitWebProces') && below(p)).map(([p]) => p);
}

const crashLines = (shell) => shell.stderr().split('\n').filter((l) => l.startsWith('[shell] 网页进程'));

test('a page whose web process keeps dying is reloaded twice, then the crash notice shows and its retry brings the page back', async (t) => {
  server.clearReports();
  server.refuse(false);
  await withShell(t, {}, async (shell) => {
    const windowId = await mainWindow(shell.pid);
    const probes = () => server.reports.filter((r) => r.kind === 'probe').length;
    await waitFor(() => probes() >= 1, { what: 'the page' });
    for (let round = 1; round <= 3; round++) {
      const shown = probes();
      const victims = await waitFor(() => { const p = webProcessesOf(shell.pid); return p.length ? p : undefined; },
        { what: 'the web process' });
      for (const victim of victims) process.kill(victim, 'SIGKILL');
      await waitFor(() => crashLines(shell).length >= round, { what: `the shell to hear of failure ${round}` });
      if (round < 3) await waitFor(() => probes() > shown, { what: `the page back after failure ${round}` });
    }
    const lines = crashLines(shell);
    assert.equal(lines.length, 3, lines.join('\n'));
    assert.match(lines[0], /已重新加载页面/);
    assert.match(lines[1], /已重新加载页面/);
    assert.match(lines[2], /不再自动重新加载，显示提示页/);
    // No reload after the third: the page does not come back by itself.
    const before = probes();
    await sleep(3000);
    assert.equal(probes(), before, 'the page was not loaded again');
    await screenshot('process-failure-notice');

    // The retry button: below the middle of the window (the notice centres its text).
    const { stdout } = await promisify(execFile)('xdotool', ['getwindowgeometry', windowId]);
    const [, width, height] = stdout.match(/Geometry: (\d+)x(\d+)/).map(Number);
    await clickAt(windowId, Math.round(width / 2), Math.round(height / 2) + 55);
    await waitFor(() => probes() > before, { what: 'the page after the retry' });
    // The count started afresh: one more failure reloads again.
    const shown = probes();
    for (const victim of webProcessesOf(shell.pid)) process.kill(victim, 'SIGKILL');
    await waitFor(() => crashLines(shell).length >= 4, { what: 'the failure after the retry' });
    assert.match(crashLines(shell)[3], /已重新加载页面/);
    await waitFor(() => probes() > shown, { what: 'the page back after the retry\'s failure' });
  });
});
