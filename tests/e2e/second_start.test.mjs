// One shell per user: later starts hand their command line to the running shell, which brings
// its window forward and follows a murmelvane://o/... link; the scheme's handler registration.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { mainWindow, mainWindowShown } from './lib/main_window.mjs';
import { acquirePageServer, page } from './lib/page_server.mjs';
import { makeSandbox } from './lib/sandbox.mjs';
import { exitOf, startShell, withEvidence, withShell } from './lib/shell.mjs';
import { waitFor } from './lib/wait.mjs';
import { requestClose } from './lib/x11.mjs';

// The page emits the link event itself when the test asks. A ping, once the page has loaded,
// emits an event nobody hears: its answer comes back through the shell's loop after the load has
// been reported to the shell, so whatever the shell does about the page's load has been sent.
const emitter = `<script>
window.onTestCommand = async (c) => {
  if (c.kind === 'ping') {
    if (document.readyState !== 'complete') await new Promise((r) => addEventListener('load', r, { once: true }));
    try { await window.__MVN_API__.event.emit('e2e:ping', null); window.__report({ kind: 'pong' }); }
    catch (e) { window.__report({ kind: 'pong', error: String(e) }); }
    return;
  }
  if (c.kind !== 'emit') return;
  try { await window.__MVN_API__.event.emit('deep-link://new-url', c.payload); window.__report({ kind: 'emitted' }); }
  catch (e) { window.__report({ kind: 'emitted', error: String(e) }); }
};
</script>`;

// Every request for the link's route, as the server receives it (before any page can report).
const linkRequests = [];

let server;
before(async () => {
  server = await acquirePageServer();
  server.route('/', page(emitter));
  server.route('/o/chat/42', () => { linkRequests.push(Date.now()); return page(emitter); });
  server.route('/o/task/7', page(emitter));
});
after(() => server?.close());

const probe = (pathname) => (r) => r.kind === 'probe' && r.path === pathname;

async function hide(pid) {
  await requestClose(await mainWindow(pid));  // closing keeps the shell in the tray
  await waitFor(async () => !(await mainWindowShown(pid)), { what: 'the window to hide' });
}

test('later starts bring the running window forward, follow a link, and end with 0', async (t) => {
  server.clearReports();
  const sandbox = makeSandbox();
  const shell = startShell({ sandbox });
  let later;
  try {
    await withEvidence(t, () => later ?? shell, async () => {
      await server.waitForReport(probe('/'), { what: 'the start page' });
      await waitFor(() => mainWindowShown(shell.pid), { what: 'the window' });

      // The first start made itself the handler of its links.
      const handler = path.join(sandbox.XDG_DATA_HOME, 'applications', 'com.murmelvane.desktop.desktop');
      assert.match(fs.readFileSync(handler, 'utf8'), /^MimeType=x-scheme-handler\/murmelvane;$/m);
      assert.match(fs.readFileSync(path.join(sandbox.XDG_CONFIG_HOME, 'mimeapps.list'), 'utf8'),
        /^x-scheme-handler\/murmelvane=com\.murmelvane\.desktop\.desktop$/m);

      for (const args of [[], ['--autostart'], ['murmelvane://o/?a=1']]) {
        await hide(shell.pid);
        later = startShell({ sandbox, args });
        assert.deepEqual(await exitOf(later), { code: 0, signal: null }, `args ${args}`);
        assert.equal(later.stderr(), '');
        await waitFor(() => mainWindowShown(shell.pid), { what: `the window after a start with ${args}` });
      }
      assert.equal(server.find((r) => r.kind === 'probe' && r.path !== '/'), undefined);  // nothing navigated

      await hide(shell.pid);
      later = startShell({ sandbox, args: ['murmelvane://o/chat/42?x=1#top'] });
      assert.deepEqual(await exitOf(later), { code: 0, signal: null });
      await server.waitForReport(probe('/o/chat/42'), { what: 'the link\'s route' });
      await waitFor(() => mainWindowShown(shell.pid), { what: 'the window after a link' });

      // The page's own link event is taken as a link.
      server.command({ kind: 'emit', payload: ['murmelvane://o/task/7'] });
      assert.equal((await server.waitForReport((r) => r.kind === 'emitted', { what: 'the emit' })).error, undefined);
      await server.waitForReport(probe('/o/task/7'), { what: 'the route of the page\'s link event' });
      assert.equal(shell.running(), true);
    });
  } finally {
    await later?.stop();
    await shell.stop();
    sandbox.remove();
  }
});

test('a link that starts the shell opens the start page; the link is not followed', async (t) => {
  server.clearReports();
  linkRequests.length = 0;
  await withShell(t, { args: ['murmelvane://o/chat/42'] }, async (shell) => {
    await server.waitForReport(probe('/'), { what: 'the start page' });
    await waitFor(() => mainWindowShown(shell.pid), { what: 'the window' });
    const { doc } = await server.waitForReport((r) => r.kind === 'beat' && r.path === '/', { what: 'the start page running' });
    // After the ping the start is over: a link followed at start would have been loading since
    // before the answer, so its request would reach the server before the page's next beat.
    server.command({ kind: 'ping' });
    const pong = await server.waitForReport((r) => r.kind === 'pong', { what: 'the ping\'s answer' });
    assert.equal(pong.error, undefined);
    const afterPong = server.reports.indexOf(pong) + 1;
    await waitFor(() => server.reports.slice(afterPong).some((r) => r.kind === 'beat'), { what: 'a beat after the ping' });
    assert.deepEqual(linkRequests, []);
    assert.equal(server.find(probe('/o/chat/42')), undefined);
    assert.equal(server.find((r) => r.doc !== doc), undefined);  // the start page was never replaced
  });
});

test('a scheme registration that cannot be written ends the start at set-up', async (t) => {
  // A file where the applications directory belongs.
  const arrange = (sandbox) => fs.writeFileSync(path.join(sandbox.XDG_DATA_HOME, 'applications'), '');
  await withShell(t, { arrange }, async (shell) => {
    const { code } = await exitOf(shell);
    assert.notEqual(code, 0);
    assert.match(shell.stderr(), /^Failed to setup app: .*\(os error \d+\)/m);
  });
});
