// The main window's state between runs, in the real shell: where the user put the window and
// how far the page was zoomed come back after a restart (window-state.json in the application
// data directory); the zoom keys and Ctrl+wheel zoom the page, F5 and Ctrl+R reload it.
//
// WebKitGTK's page zoom leaves devicePixelRatio at the screen's and makes the CSS viewport
// narrower instead, so the page reports its zoom as the window's width over innerWidth.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { promisify } from 'node:util';
import { after, afterEach, before, test } from 'node:test';

import { mainWindow } from './lib/main_window.mjs';
import { acquirePageServer, page } from './lib/page_server.mjs';
import { makeSandbox } from './lib/sandbox.mjs';
import { startShell, withEvidence } from './lib/shell.mjs';
import { waitFor } from './lib/wait.mjs';

const run = promisify(execFile);
const xdotool = (...args) => run('xdotool', args, { timeout: 30_000 });

// The page reports its zoom when it starts and whenever it changes: the window's width (1000
// CSS pixels at 100 %, set by the test) over the viewport's.
const zoomReporter = `<script>
let last = null;
const tell = () => {
  const zoom = Math.round(100 * WIDTH / innerWidth) / 100;
  if (zoom !== last) { last = zoom; window.__report({ kind: 'zoom', value: zoom, dpr: devicePixelRatio }); }
};
tell();
setInterval(tell, 100);
</script>`;
const WIDTH = 1000;

let server;
let sandbox;
let shell;

before(async () => {
  server = await acquirePageServer();
  server.route('/', page(zoomReporter.replace('WIDTH', String(WIDTH)), '<h1>窗口状态</h1><p>缩放与位置</p>'));
});
after(() => server?.close());
afterEach(async () => {
  await shell?.stop();
  shell = undefined;
  sandbox?.remove();
  sandbox = undefined;
});

const stateFile = () => path.join(sandbox.appDataDir(), 'window-state.json');
function savedState() {
  try { return JSON.parse(fs.readFileSync(stateFile(), 'utf8')); } catch { return undefined; }
}

async function geometry(id) {
  const { stdout } = await xdotool('getwindowgeometry', id);
  const [, x, y] = stdout.match(/Position: (-?\d+),(-?\d+)/);
  const [, width, height] = stdout.match(/Geometry: (\d+)x(\d+)/);
  return { x: Number(x), y: Number(y), width: Number(width), height: Number(height) };
}

async function restart() {
  await shell.stop();
  server.clearReports();
  shell = startShell({ sandbox });
  return mainWindow(shell.pid);
}

const zoomOf = (value, after = 0) => (r) => r.kind === 'zoom' && Math.abs(r.value - value) < 0.015 && r.received > after;

async function key(id, ...keys) {
  await xdotool('windowfocus', '--sync', id);
  await xdotool('key', '--clearmodifiers', ...keys);
}

test('the window comes back at the size and place the user left it', async (t) => {
  sandbox = makeSandbox();
  shell = startShell({ sandbox });
  await withEvidence(t, () => shell, async () => {
    const id = await mainWindow(shell.pid);
    await server.waitForReport((r) => r.kind === 'probe');
    await xdotool('windowsize', id, '1000', '700');
    await xdotool('windowmove', id, '150', '120');
    const want = { x: 150, y: 120, width: 1000, height: 700 };
    await waitFor(() => {
      const s = savedState();
      return s && s.x === want.x && s.y === want.y && s.width === want.width && s.height === want.height;
    }, { what: `window-state.json to hold ${JSON.stringify(want)} (has ${JSON.stringify(savedState())})` });
    assert.deepEqual(fs.readdirSync(sandbox.appDataDir()).filter((n) => n.startsWith('window-state')), ['window-state.json']);

    const again = await restart();
    await waitFor(async () => JSON.stringify(await geometry(again)) === JSON.stringify(want),
      { what: `the restarted window at ${JSON.stringify(want)}` });
  });
});

test('zoom keys and Ctrl+wheel zoom the page, the level survives a restart, F5 and Ctrl+R reload', async (t) => {
  sandbox = makeSandbox();
  shell = startShell({ sandbox });
  await withEvidence(t, () => shell, async () => {
    let id = await mainWindow(shell.pid);
    await xdotool('windowsize', id, String(WIDTH), '700');
    await server.waitForReport(zoomOf(1));

    await key(id, 'ctrl+equal');
    await server.waitForReport(zoomOf(1.1));
    await key(id, 'ctrl+plus');
    await server.waitForReport(zoomOf(1.25));
    await waitFor(() => savedState()?.zoom === 1.25, { what: 'the zoom level in window-state.json' });

    id = await restart();
    await server.waitForReport((r) => r.kind === 'zoom', { what: 'the restarted page' });
    assert.ok(server.find(zoomOf(1.25)), `the first ratio after the restart: ${JSON.stringify(server.reports.filter((r) => r.kind === 'zoom'))}`);

    await key(id, 'ctrl+minus');
    await server.waitForReport(zoomOf(1.1));
    await key(id, 'ctrl+0');
    await server.waitForReport(zoomOf(1));
    let since = Date.now();
    await xdotool('windowfocus', '--sync', id);
    await xdotool('mousemove', '--window', id, '400', '300', 'keydown', 'ctrl', 'click', '4', 'keyup', 'ctrl');
    await server.waitForReport(zoomOf(1.1, since), { what: 'Ctrl+wheel up to 110 %' });

    const first = server.reports.find((r) => r.kind === 'probe').doc;
    since = Date.now();
    await key(id, 'F5');
    const reloaded = await server.waitForReport((r) => r.kind === 'probe' && r.received > since, { what: 'F5 to reload' });
    assert.notEqual(reloaded.doc, first);
    since = Date.now();
    await key(id, 'ctrl+r');
    const again = await server.waitForReport((r) => r.kind === 'probe' && r.received > since, { what: 'Ctrl+R to reload' });
    assert.notEqual(again.doc, reloaded.doc);
    // The zoom stays across reloads.
    await server.waitForReport(zoomOf(1.1, since), { what: 'the reloaded page at 110 %' });
  });
});
