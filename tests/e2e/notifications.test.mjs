// shell_notify end to end: the real shell, on a private session bus with a stand-in desktop
// notification server, raises the page's toast; clicking it brings the hidden main window
// forward on the toast's route. Without any notification server the call still resolves null.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { startNotificationServer, startPrivateBus } from './lib/notification_bus.mjs';
import { acquirePageServer, page } from './lib/page_server.mjs';
import { withShell } from './lib/shell.mjs';
import { waitFor } from './lib/wait.mjs';
import { isMapped, windowsOf } from './lib/x11.mjs';

const failureLine = '[shell] toast 显示失败（未注册 AUMID 时属预期）：';

// The page calls shell_notify when the test asks and reports how the call ended.
const notifier = `<script>
window.onTestCommand = async (c) => {
  if (c.kind !== 'notify') return;
  let outcome;
  try { outcome = { ok: true, value: await window.__MVN_API__.invoke('shell_notify', c.args) }; }
  catch (e) { outcome = { ok: false, error: String(e) }; }
  window.__report({ kind: 'notified', id: c.id, ...outcome });
};
</script>`;

let server;
before(async () => {
  server = await acquirePageServer();
  // The start page moves on to an address with a query and a fragment.
  server.route('/', page(`<script>location.replace('/start?q=1#frag')</script>`));
  server.route('/start', page(notifier));
  server.route('/o/task/42', page(`<script>window.__report({ kind: 'route', href: location.href })</script>`));
});
after(() => server?.close());

let calls = 0;
async function notify(args) {
  const id = ++calls;
  server.command({ kind: 'notify', id, args });
  return server.waitForReport((r) => r.kind === 'notified' && r.id === id, { what: `shell_notify call ${id}` });
}

async function mappedWindow(shell) {
  for (const id of await windowsOf(shell.pid)) if (await isMapped(id)) return id;
  return undefined;
}

test('a clicked toast brings the hidden window forward on its route', async (t) => {
  server.clearReports();
  const bus = await startPrivateBus();
  const desktop = await startNotificationServer(bus);
  try {
    // Started at login: the window is created hidden, and its page loads all the same.
    await withShell(t, { args: ['--autostart'], env: (sandbox) => bus.env(sandbox.env) }, async (shell) => {
      await server.waitForReport((r) => r.kind === 'beat' && r.path === '/start?q=1', { what: 'the start page' });
      assert.equal(await mappedWindow(shell), undefined);

      const title = '  <b>Tom & "Jerry"</b> \'hi\'';
      const body = 'a < b && c > "d" \'e\'';
      const outcome = await notify({ title, body, canonical: '/o/task/42' });
      assert.deepEqual([outcome.ok, outcome.value], [true, null]);
      const [call] = await waitFor(() => desktop.calls().length && desktop.calls(), { what: 'the Notify call' });
      assert.equal(call.app_name, 'Murmelvane');
      assert.equal(call.desktop_entry, 'com.murmelvane.desktop');
      assert.equal(call.summary, title);  // plain text, as given
      assert.equal(call.body, 'a &lt; b &amp;&amp; c &gt; &quot;d&quot; &apos;e&apos;');  // markup server
      assert.ok(call.actions.includes('default'));

      desktop.click(call.id);
      const route = await server.waitForReport((r) => r.kind === 'route', { what: 'the route page' });
      assert.equal(route.href, `${server.origin}/o/task/42`);  // no query, no fragment
      await waitFor(() => mappedWindow(shell), { what: 'the main window to be shown' });
      assert.equal(shell.stderr().includes(failureLine), false);
    });
  } finally {
    await desktop.stop();
    await bus.stop();
  }
});

test('without a notification server the call resolves null and the failure is logged', async (t) => {
  server.clearReports();
  const bus = await startPrivateBus();
  try {
    await withShell(t, { env: (sandbox) => bus.env(sandbox.env) }, async (shell) => {
      await server.waitForReport((r) => r.kind === 'beat' && r.path === '/start?q=1', { what: 'the start page' });
      const outcome = await notify({ title: '标题', body: '' });
      assert.deepEqual([outcome.ok, outcome.value], [true, null]);
      const line = await waitFor(() => shell.stderr().split('\n').find((l) => l.startsWith(failureLine)),
        { what: 'the failure line' });
      assert.match(line, /org\.freedesktop\.Notifications/);
      // A request that fails its checks is rejected with the message, unchanged.
      const blank = await notify({ title: '\u3000 ', body: '' });
      assert.deepEqual([blank.ok, blank.error], [false, '标题为空或超长（≤100 字符）']);
    });
  } finally {
    await bus.stop();
  }
});
