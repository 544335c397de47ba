// The real murmelvane.exe under Wine with the fake web engine: its icon in Wine's notification
// area, clicked and its menu used from the keyboard as a user would, every item's effect read back
// from the settings file, the registry or the exit code; the icon back after Explorer restarts;
// a notification that Wine cannot show,
// and the application's identity for toasts in Wine's registry.
//
// The file runs in a Wine prefix of its own: other files of this folder may run beside it, and
// the single-instance mutex and the notification area belong to a prefix.
import assert from 'node:assert/strict';
import { execFile, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { promisify } from 'node:util';
import { after, afterEach, before, test } from 'node:test';

import { sleep, waitFor } from '../e2e/lib/wait.mjs';
import { isMapped, screenshot, windowsOf } from '../e2e/lib/x11.mjs';
import { APP_ID, START_URL, exitOf, makeSuite, missingBuild, winBuildDir } from './lib/wine_shell.mjs';

const run = promisify(execFile);
const WINE = '/usr/lib/wine/wine64';
const skip = missingBuild() ?? false;

const RUN_KEY = 'HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run';
const LOGIN_FAILURE = '[shell] 开机自启设置失败：';
const TOAST_FAILURE = '[shell] toast 显示失败（未注册 AUMID 时属预期）：';
// The menu's rows from the top; the keyboard skips the separator.
const rows = { open: 1, 'close-to-tray': 2, autostart: 3, quit: 4 };

let suite;
let shell;

before(() => {
  if (skip) return;
  delete process.env.WINEPREFIX;  // a prefix of this file's own (see above)
  suite = makeSuite();
});
after(() => suite?.remove());
afterEach(async () => {
  const faults = shell?.faults() ?? [];
  await shell?.stop();
  shell = undefined;
  assert.deepEqual(faults, [], 'the shell kept to the fake engine\'s rules');
});

async function quiet(cmd, args) {
  try {
    return (await run(cmd, args, { timeout: 30_000 })).stdout;
  } catch (error) {
    return error.stdout ?? '';
  }
}

const xdotool = (...args) => run('xdotool', args, { timeout: 30_000 });

// The prefix's own notification area: Wine's explorer shows a "Wine System Tray" window while it
// holds icons and no tray host runs. Other prefixes on the display have their own.
async function ownTrayWindow() {
  for (const id of (await quiet('xdotool', ['search', '--name', '^Wine System Tray$'])).split('\n').filter(Boolean)) {
    const pid = (await quiet('xdotool', ['getwindowpid', id])).trim();
    let environ = '';
    try {
      environ = fs.readFileSync(`/proc/${pid}/environ`, 'utf8');
    } catch {}
    if (environ.split('\0').includes(`WINEPREFIX=${suite.env.WINEPREFIX}`) && (await isMapped(id))) return id;
  }
  return undefined;
}

const trayShown = () => waitFor(ownTrayWindow, { what: "the tray icon in Wine's notification area" });

async function clickTray(button) {
  const tray = await trayShown();
  // The notification area has no window manager to keep it on top of the main window.
  await xdotool('windowraise', tray);
  await xdotool('mousemove', '--window', tray, '10', '10', 'click', String(button));
}

// A window of the shell's own that is mapped: the main window (titled "Murmelvane") or the menu.
async function mappedWindows(pid, name) {
  const shown = [];
  for (const id of await windowsOf(pid, name ? { name } : {})) if (await isMapped(id)) shown.push(id);
  return shown;
}
const mainShown = async (pid) => (await mappedWindows(pid, '^Murmelvane$')).length > 0;

async function chooseItem(pid, item) {
  const before = new Set(await mappedWindows(pid));
  await clickTray(3);
  const menu = await waitFor(async () => (await mappedWindows(pid)).find((id) => !before.has(id)), { what: 'the tray menu' });
  await xdotool('key', '--delay', '80', ...Array(rows[item]).fill('Down'), 'Return');
  if (item !== 'quit') await waitFor(async () => !(await isMapped(menu)), { what: 'the tray menu to close' });
}

const settings = () => {
  const file = path.join(suite.appDataDir, 'shell-settings.json');
  return fs.existsSync(file) ? fs.readFileSync(file, 'utf8') : undefined;
};

const regQuery = async (key) => {
  try {
    return (await run(WINE, ['reg', 'query', key], { env: suite.env, timeout: 30_000 })).stdout;
  } catch (error) {
    return error.stdout ?? '';
  }
};
const reg = (...args) => execFileSync(WINE, ['reg', ...args, '/f'], { env: suite.env, stdio: 'ignore' });

async function withScreenshot(name, body) {
  try {
    await body();
  } catch (error) {
    error.message += `\nscreenshot: ${await screenshot(name)}\nshell stderr:\n${shell?.stderr()}`;
    throw error;
  }
}

test('the tray icon: a left click shows the hidden window; the menu toggles both preferences from the keyboard and quits with 0, taking the icon away', { skip }, async () => {
  suite.setCloseToTray(undefined);
  try {
    reg('delete', RUN_KEY);
  } catch {}
  shell = suite.start({ args: ['--autostart'] });
  await withScreenshot('wine-tray', async () => {
    await trayShown();
    await shell.waitForRecord((r) => r.event === 'NavigationCompleted' && r.success, 'the first page load');
    assert.equal(await mainShown(shell.pid), false, 'hidden after a start at login');

    // A right click opens the menu and leaves the window alone; Escape closes the menu.
    const before = new Set(await mappedWindows(shell.pid));
    await clickTray(3);
    const menu = await waitFor(async () => (await mappedWindows(shell.pid)).find((id) => !before.has(id)), { what: 'the tray menu' });
    await xdotool('key', 'Escape');
    await waitFor(async () => !(await isMapped(menu)), { what: 'the tray menu to close' });
    assert.equal(await mainShown(shell.pid), false, 'still hidden after the menu');

    await clickTray(1);
    await waitFor(() => mainShown(shell.pid), { what: 'the main window after a left click' });

    await chooseItem(shell.pid, 'close-to-tray');
    await waitFor(() => settings() === '{"closeToTray":false}', { what: 'closeToTray false in the settings file' });
    await chooseItem(shell.pid, 'close-to-tray');
    await waitFor(() => settings() === '{"closeToTray":true}', { what: 'closeToTray true in the settings file' });

    // A fresh prefix has no Run key (nor has a new Windows profile always): the choice makes it.
    const runValue = async () => /Murmelvane\s+REG_SZ\s+(.*)/.exec(await regQuery(RUN_KEY))?.[1];
    await chooseItem(shell.pid, 'autostart');
    const entry = await waitFor(runValue, { what: 'the Run value in a Run key made for it' });
    assert.match(entry.trim(), /^"[A-Z]:\\.*\\murmelvane\.exe" --autostart$/i);
    // Another tool removed the entry: clearing the mark fails (nothing to delete), is logged, and
    // the mark shows the login item's real state, so the next choice enables it again.
    reg('delete', RUN_KEY, '/v', 'Murmelvane');
    await chooseItem(shell.pid, 'autostart');
    await waitFor(() => shell.stderr().includes(LOGIN_FAILURE), { what: 'the login-item failure line' });
    await chooseItem(shell.pid, 'autostart');
    await waitFor(runValue, { what: 'the Run value again' });
    await chooseItem(shell.pid, 'autostart');
    await waitFor(async () => (await runValue()) === undefined, { what: 'the Run value to go' });

    await chooseItem(shell.pid, 'quit');
    assert.equal((await exitOf(shell)).code, 0);
    await waitFor(async () => (await ownTrayWindow()) === undefined, { what: 'the icon to leave the notification area' });
    const failures = shell.stderr().split(/\r?\n/).filter((l) => l.startsWith(LOGIN_FAILURE));
    assert.equal(failures.length, 1, shell.stderr());
  });
});

// Explorer restarting, as a test peer plays it: the notification area drops the shell's icon, then
// the new taskbar is announced to every top-level window.
const peerExe = path.join(winBuildDir, 'tests', 'unit', 'win_peer.exe');
const peer = (mode) => run(WINE, [peerExe, mode], { env: suite.env, timeout: 30_000 });

test('after Explorer restarts, the announced new taskbar gets the icon back, and it still opens the window and the menu', { skip: skip || (!fs.existsSync(peerExe) && `${peerExe} is not built`) }, async () => {
  suite.setCloseToTray(undefined);
  shell = suite.start({ args: ['--autostart'] });
  await withScreenshot('wine-tray-taskbar-created', async () => {
    await trayShown();
    await peer('tray-drop');
    await waitFor(async () => (await ownTrayWindow()) === undefined, { what: 'the icon to leave the notification area' });
    await peer('taskbar-created');
    await trayShown();
    assert.equal(await mainShown(shell.pid), false, 'still hidden after a start at login');
    await clickTray(1);
    await waitFor(() => mainShown(shell.pid), { what: 'the main window after a left click on the icon that came back' });
    await chooseItem(shell.pid, 'quit');
    assert.equal((await exitOf(shell)).code, 0);
  });
});

test('shell_notify answers null where Wine has no toasts and says why; the identity for toasts is registered with its icon', { skip }, async () => {
  shell = suite.start();
  await withScreenshot('wine-toast', async () => {
    const key = await shell.invokeKey();
    await shell.waitForRecord((r) => r.event === 'NavigationCompleted' && r.success, 'the first page load');
    await shell.postFromPage({ source: START_URL, body: { key, id: 1, cmd: 'shell_notify', args: { title: '<新消息> & "你好"', body: '正文', canonical: '/o/task/42' } } });
    assert.deepEqual(await shell.waitForReply(1), { id: 1, ok: true, value: null });
    const line = await waitFor(() => shell.stderr().split(/\r?\n/).find((l) => l.startsWith(TOAST_FAILURE)), { what: 'the toast failure line' });
    // Which call failed, and the HRESULT with words for it.
    assert.match(line.slice(TOAST_FAILURE.length), /^\S+.*: [A-Za-z][^()]* \(os error 0x[0-9A-F]{8}\)$/);
    assert.ok(!line.includes('Unknown error'), line);

    const registration = await regQuery(`HKCU\\Software\\Classes\\AppUserModelId\\${APP_ID}`);
    assert.match(registration, /DisplayName\s+REG_SZ\s+Murmelvane/);
    const icon = /IconUri\s+REG_SZ\s+(.*)/.exec(registration)?.[1]?.trim();
    const user = path.basename(path.resolve(suite.appDataDir, '../../..'));
    assert.equal(icon?.toLowerCase(), `c:\\users\\${user}\\appdata\\roaming\\${APP_ID}\\notification-icon.ico`.toLowerCase());
    const ico = fs.readFileSync(path.join(suite.appDataDir, 'notification-icon.ico'));
    assert.deepEqual([...ico.subarray(0, 4)], [0, 0, 1, 0], 'an icon file');
    assert.ok(shell.running(), 'nothing else broke');
  });
});
