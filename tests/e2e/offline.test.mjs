// The offline page in the real shell: with the service down the main window shows the shell's
// own page (what happened, a retry button, when the next retry comes) instead of WebKit's error
// page, and goes back to the address by itself once the service answers again.
//
// Port 3007 is the e2e lock, so the service is played down by a listener that resets every
// connection (the page server's refuse mode), not by closing the port.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { mainWindow } from './lib/main_window.mjs';
import { acquirePageServer, page } from './lib/page_server.mjs';
import { withShell } from './lib/shell.mjs';
import { sleep, waitFor } from './lib/wait.mjs';
import { screenshot } from './lib/x11.mjs';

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
