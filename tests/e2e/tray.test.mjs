// The tray end to end: the real shell's icon embedded by a tray host on the test display,
// clicked and its menu used as a user would; a start at login; the two preferences.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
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
