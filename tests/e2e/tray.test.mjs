// The tray end to end: the real shell's icon embedded by a tray host on the test display,
// clicked and its menu used as a user would; a start at login; the two preferences.
import assert from 'node:assert/strict';
import { execFile, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { acquirePageServer, page } from './lib/page_server.mjs';
import { exitOf, withShell } from './lib/shell.mjs';
import { chooseTrayItem, clickTrayIcon, openTrayMenu, startTrayHost, trayIcon, trayMenuClosed } from './lib/tray_host.mjs';
import { waitFor } from './lib/wait.mjs';
import { isMapped, requestClose } from './lib/x11.mjs';
import { mainWindow, mainWindowShown } from './lib/main_window.mjs';

const xdotool = (...args) => new Promise((resolve) => { execFile('xdotool', args, () => resolve()); });

const failureLine = '[shell] 开机自启设置失败：';

let server;
let host;
before(async () => {
  server = await acquirePageServer();
  server.route('/', page(''));
  host = await startTrayHost();
});
after(async () => {
  await host?.stop();
  await server?.close();
});

function run(t, options, body) {
  server.clearReports();
  return withShell(t, options, async (shell, sandbox) => {
    await body(shell, sandbox);
    // Docking the icon, showing and hiding the window: GTK had nothing to report.
    assert.doesNotMatch(shell.stderr(), /界面库报告错误/);
  });
}

test('a start at login shows only the tray icon until the user opens the window', async (t) => {
  await run(t, { args: ['--autostart'] }, async (shell) => {
    // The page loads in the hidden window.
    await server.waitForReport((r) => r.kind === 'probe' && r.path === '/', { what: 'the start page' });
    await trayIcon(shell.pid);
    assert.equal(await mainWindowShown(shell.pid), false);

    await chooseTrayItem(shell.pid, 'open');
    await waitFor(() => mainWindowShown(shell.pid), { what: 'the window after the open item' });
    const main = await mainWindow(shell.pid);

    // Closed to the tray: a right click opens the menu and leaves the window alone...
    await requestClose(main);
    await waitFor(async () => !(await isMapped(main)), { what: 'the window to hide' });
    const menu = await openTrayMenu(shell.pid);  // the right click has been handled
    assert.equal(await isMapped(main), false);
    await xdotool('key', 'Escape');
    await trayMenuClosed(menu);
    // ... a left click brings it back.
    await clickTrayIcon(shell.pid, 1);
    await waitFor(() => isMapped(main), { what: 'the window after a left click' });

    await chooseTrayItem(shell.pid, 'quit');
    assert.deepEqual(await exitOf(shell), { code: 0, signal: null });
  });
});

test('the preferences: close-to-tray is saved at once, autostart writes the login item', async (t) => {
  await run(t, {}, async (shell, sandbox) => {
    const settings = path.join(sandbox.appDataDir(), 'shell-settings.json');
    const entry = path.join(sandbox.XDG_CONFIG_HOME, 'autostart', 'com.murmelvane.desktop.desktop');
    const main = await mainWindow(shell.pid);
    await waitFor(() => isMapped(main), { what: 'the window' });
    await trayIcon(shell.pid);

    await chooseTrayItem(shell.pid, 'autostart');
    const written = await waitFor(() => fs.existsSync(entry) && fs.readFileSync(entry, 'utf8'), { what: 'the login item' });
    assert.match(written, /^Exec="[^"]*\/murmelvane-dev" --autostart$/m);
    await chooseTrayItem(shell.pid, 'autostart');
    await waitFor(() => !fs.existsSync(entry), { what: 'the login item to go' });
    assert.equal(shell.stderr().includes(failureLine), false);

    assert.equal(fs.existsSync(settings), false);
    await chooseTrayItem(shell.pid, 'close-to-tray');
    await waitFor(() => fs.existsSync(settings) && fs.readFileSync(settings, 'utf8') === '{"closeToTray":false}',
      { what: 'the settings file' });
    // Closing the window now ends the program.
    await requestClose(main);
    assert.deepEqual(await exitOf(shell), { code: 0, signal: null });
  });
});

test('a login item that cannot be written is logged and the mark shows the real state', async (t) => {
  const arrange = (sandbox) => {
    const dir = path.join(sandbox.XDG_CONFIG_HOME, 'autostart');
    // Root writes into any directory: a file where the directory belongs stops everybody.
    if (process.getuid() === 0) fs.writeFileSync(dir, '');
    else fs.mkdirSync(dir, { mode: 0o500 });
  };
  await run(t, { arrange }, async (shell) => {
    await trayIcon(shell.pid);
    const lines = () => shell.stderr().split('\n').filter((l) => l.startsWith(failureLine));
    await chooseTrayItem(shell.pid, 'autostart');
    const [first] = await waitFor(() => lines().length === 1 && lines(), { what: 'the failure line' });
    assert.match(first, /^\[shell\] 开机自启设置失败：.+ \(os error \d+\)$/);
    // The mark went back to unchecked: choosing again tries to enable once more (a mark left
    // checked would have tried to disable, failing with "No such file or directory").
    await chooseTrayItem(shell.pid, 'autostart');
    const both = await waitFor(() => lines().length === 2 && lines(), { what: 'the second failure line' });
    assert.equal(both[1], first);
  });
});

// The data folder on a small tmpfs of the test's own (mounting needs root; CI runs as root).
const canMount = process.getuid?.() === 0;

test('on a full disk a preference and a window move fail with one line each, the old files stay, and the saves work once space is back', { skip: !canMount && 'mounting a tmpfs needs root' }, async (t) => {
  let mountPoint;
  const unmount = () => {
    // Lazily, so a shell or web process still holding a file there cannot keep the mount.
    if (mountPoint) execFileSync('umount', ['-l', mountPoint]);
    mountPoint = undefined;
  };
  const arrange = (sandbox) => {
    const dir = sandbox.appDataDir();
    fs.mkdirSync(dir, { recursive: true });
    // Room for the web engine's own files at start; the test takes the rest later.
    execFileSync('mount', ['-t', 'tmpfs', '-o', 'size=4m', 'tmpfs', dir]);
    mountPoint = dir;
    fs.writeFileSync(path.join(dir, 'shell-settings.json'), '{"closeToTray":true}');
  };
  try {
    await run(t, { arrange }, async (shell) => {
      try {
        const settings = path.join(mountPoint, 'shell-settings.json');
        const state = path.join(mountPoint, 'window-state.json');
        const saved = () => { try { return JSON.parse(fs.readFileSync(state, 'utf8')); } catch { return undefined; } };
        const main = await mainWindow(shell.pid);
        await waitFor(() => isMapped(main), { what: 'the window' });
        await trayIcon(shell.pid);
        await xdotool('windowmove', main, '150', '120');
        await waitFor(() => saved()?.x === 150 && saved()?.y === 120, { what: 'the first window state' });
        const oldState = fs.readFileSync(state, 'utf8');

        // Every byte taken.
        const filler = path.join(mountPoint, 'filler');
        const fd = fs.openSync(filler, 'w');
        try {
          const block = Buffer.alloc(4096, 120);
          for (;;) fs.writeSync(fd, block);
        } catch (error) {
          assert.equal(error.code, 'ENOSPC');
        } finally {
          fs.closeSync(fd);
        }
        const troubleLines = () => shell.stderr().split('\n').filter((l) => l.includes('无法保存'));

        // Two toggles and a run of moves: each kind of file says so once.
        await chooseTrayItem(shell.pid, 'close-to-tray');
        await waitFor(() => troubleLines().length === 1, { what: 'the settings line' });
        await chooseTrayItem(shell.pid, 'close-to-tray');
        for (const [x, y] of [[300, 200], [320, 210], [340, 220], [360, 230]])
          await xdotool('windowmove', '--sync', main, String(x), String(y));
        await waitFor(() => troubleLines().length === 2, { what: 'the window state line' });
        assert.equal(fs.readFileSync(settings, 'utf8'), '{"closeToTray":true}');
        assert.equal(fs.readFileSync(state, 'utf8'), oldState);
        assert.equal(shell.running(), true);

        // Space back: the next toggle and the next move are saved, silently; every save tried
        // while the disk was full has been made by then.
        fs.rmSync(filler);
        await chooseTrayItem(shell.pid, 'close-to-tray');
        await waitFor(() => fs.readFileSync(settings, 'utf8') === '{"closeToTray":false}', { what: 'the settings saved' });
        await xdotool('windowmove', '--sync', main, '400', '250');
        await waitFor(() => saved()?.x === 400 && saved()?.y === 250, { what: 'the window state saved' });
        assert.deepEqual(troubleLines(), [
          '[shell] 设置无法保存，原有文件保持不变：No space left on device (os error 28)',
          '[shell] 窗口状态无法保存，原有文件保持不变：No space left on device (os error 28)',
        ]);
        assert.deepEqual(fs.readdirSync(mountPoint).filter((n) => n.endsWith('.tmp')), []);
      } finally {
        unmount();
      }
    });
  } finally {
    unmount();
  }
});
