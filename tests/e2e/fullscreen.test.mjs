// A page element in full screen in the real shell: WebKit makes the window cover the screen, the
// window says so to the page (plugin:window queries), and the place the user gave the window is
// what window-state.json keeps throughout. Full screen needs a window manager that does it
// (_NET_WM_STATE_FULLSCREEN), so this file runs the shell on an X display of its own with
// openbox; the other files' windows on the shared display are not disturbed. About 15 s.
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { promisify } from 'node:util';
import { after, afterEach, before, test } from 'node:test';

import { mainWindow } from './lib/main_window.mjs';
import { acquirePageServer, page } from './lib/page_server.mjs';
import { makeSandbox } from './lib/sandbox.mjs';
import { startShell, withEvidence } from './lib/shell.mjs';
import { waitFor } from './lib/wait.mjs';
import { clickAt, screenshot } from './lib/x11.mjs';

const run = promisify(execFile);
const xdotool = (...args) => run('xdotool', args, { timeout: 30_000 });
const SCREEN = { width: 1600, height: 1000 };

// A click anywhere toggles full screen (a click is the user gesture WebKit asks for); every change
// is reported with what the shell says of the window.
const fullScreenPage = `<script>
const ask = (cmd) => window.__MVN_API__.invoke('plugin:window|' + cmd);
const tell = async (why) => {
  const [fullscreen, outer, monitor] = await Promise.all([ask('is_fullscreen'), ask('outer_size'), ask('current_monitor')]);
  window.__report({ kind: 'window', why, element: document.fullscreenElement !== null, fullscreen, outer, monitor });
};
document.addEventListener('fullscreenchange', () => tell('change'));
document.addEventListener('fullscreenerror', () => window.__report({ kind: 'refused' }));
document.addEventListener('click', () => {
  if (document.fullscreenElement) document.exitFullscreen(); else document.documentElement.requestFullscreen();
});
window.addEventListener('load', () => tell('load'));
window.onTestCommand = (c) => { if (c === 'tell') tell('asked'); };
</script>`;

let server;
let display;
let wm;
let sandbox;
let shell;

// Xvfb on a free display number (it writes the number to fd 3 once it listens).
function startXvfb() {
  const child = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', `${SCREEN.width}x${SCREEN.height}x24`, '-nolisten', 'tcp'],
    { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
  return new Promise((resolve, reject) => {
    let text = '';
    child.stdio[3].setEncoding('utf8').on('data', (s) => {
      text += s;
      if (text.includes('\n')) resolve({ child, name: `:${text.trim()}` });
    });
    child.on('exit', (code) => reject(new Error(`Xvfb ended with ${code}`)));
  });
}

before(async () => {
  server = await acquirePageServer();
  server.route('/', page(fullScreenPage, '<h1>全屏</h1><p>点击任意处切换全屏</p>'));
  display = await startXvfb();
  process.env.DISPLAY = display.name;  // this file's own process: the shell, xdotool and screenshots
  wm = spawn('openbox', ['--sm-disable'], { env: process.env, stdio: 'ignore' });
  await waitFor(async () => {
    const { stdout } = await run('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK']).catch(() => ({ stdout: '' }));
    return /window id/.test(stdout);
  }, { what: 'openbox to manage the display' });
});
after(async () => {
  wm?.kill();
  display?.child.kill();
  await server?.close();
});
// What the page hears from the shell about its window once it matches pred (asked again and again:
// the desktop may finish a change after the page has heard of it).
function windowState(pred, what) {
  return waitFor(async () => {
    const asked = Date.now();
    server.command('tell');
    const report = await server.waitForReport((r) => r.kind === 'window' && r.why === 'asked' && r.received >= asked);
    return pred(report) ? report : undefined;
  }, { what });
}

afterEach(async () => {
  await shell?.stop();
  shell = undefined;
  sandbox?.remove();
  sandbox = undefined;
});

test('a page element in full screen covers the screen and the window says so; after it the window is back, and full screen is never kept as its place', async (t) => {
  sandbox = makeSandbox();
  shell = startShell({ sandbox });
  const stateFile = path.join(sandbox.appDataDir(), 'window-state.json');
  const kept = () => { try { return JSON.parse(fs.readFileSync(stateFile, 'utf8')); } catch { return undefined; } };
  await withEvidence(t, () => shell, async () => {
    const id = await mainWindow(shell.pid);
    await server.waitForReport((r) => r.kind === 'window' && r.why === 'load');
    await xdotool('windowsize', id, '1000', '700');
    await xdotool('windowmove', id, '100', '80');
    await waitFor(() => kept()?.width === 1000 && kept()?.height === 700 && kept()?.x !== undefined,
      { what: 'the window\'s place kept' });
    const placed = kept();

    await clickAt(id, 300, 200);
    const full = await windowState((r) => r.element && r.fullscreen, 'the page element in full screen, and the window saying so');
    assert.equal(server.find((r) => r.kind === 'refused'), undefined, 'full screen was not refused');
    assert.deepEqual(full.outer, full.monitor.size, 'the outer size is the monitor\'s');
    await waitFor(async () => {
      const { stdout } = await xdotool('getwindowgeometry', id);
      return stdout.includes(`Geometry: ${SCREEN.width}x${SCREEN.height}`) && /Position: 0,0/.test(stdout);
    }, { what: 'the window to cover the screen' });
    await screenshot('gtk-fullscreen');

    // Something else the keeper writes meanwhile (the zoom) comes with the place before full screen.
    await xdotool('windowfocus', '--sync', id);
    await xdotool('key', '--clearmodifiers', 'ctrl+equal');
    await waitFor(() => kept()?.zoom === 1.1, { what: 'the zoom written while full screen' });
    assert.deepEqual(kept(), { ...placed, zoom: 1.1 });

    await clickAt(id, 300, 200);
    await windowState((r) => !r.element && !r.fullscreen, 'the page element out of full screen, and the window saying so');
    await waitFor(async () => {
      const { stdout } = await xdotool('getwindowgeometry', id);
      return stdout.includes('Geometry: 1000x700');
    }, { what: 'the window back at its size' });
    assert.deepEqual(kept(), { ...placed, zoom: 1.1 });
  });
});
