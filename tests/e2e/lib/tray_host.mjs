// The notification area on the test display: a tray host (trayer) that embeds the shell's tray
// icon, and what a user does there — click the icon, choose an item of its menu.
import { execFile, spawn } from 'node:child_process';
import { promisify } from 'node:util';
import { waitFor } from './wait.mjs';

const run = promisify(execFile);

async function quiet(cmd, args) {
  try {
    return (await run(cmd, args, { timeout: 30_000 })).stdout;
  } catch (error) {
    return error.stdout ?? '';
  }
}

async function windowInfo(id) {
  const text = await quiet('xwininfo', ['-id', id]);
  const number = (label) => Number((text.match(new RegExp(`${label}:\\s+(-?\\d+)`)) ?? [])[1]);
  return { mapped: /Map State:\s+IsViewable/.test(text), height: number('Height'), width: number('Width') };
}

// One host per display; keep it for the whole test file, and stop it, so no other file's
// windows are embedded.
export async function startTrayHost() {
  const child = spawn('trayer', ['--edge', 'top', '--align', 'right', '--widthtype', 'request', '--height', '28'],
    { stdio: 'ignore' });
  await waitFor(async () => (await quiet('xdotool', ['search', '--class', '^trayer$'])).trim(), { what: 'the tray host' });
  return {
    async stop() {
      if (child.exitCode !== null || child.signalCode !== null) return;
      const gone = new Promise((resolve) => child.once('exit', resolve));
      child.kill('SIGTERM');
      await gone;
    },
  };
}

// The shell's icon once the host has embedded (mapped) it.
export function trayIcon(pid) {
  return waitFor(async () => {
    const ids = (await quiet('xdotool', ['search', '--all', '--pid', String(pid), '--classname', '^main-tray$']))
      .split('\n').filter(Boolean);
    for (const id of ids) if ((await windowInfo(id)).mapped) return id;
    return undefined;
  }, { what: 'the tray icon in the notification area' });
}

export async function clickTrayIcon(pid, button = 1) {
  const icon = await trayIcon(pid);
  await run('xdotool', ['mousemove', '--window', icon, '8', '8', 'click', String(button)], { timeout: 30_000 });
}

async function openMenu(pid) {
  const ids = async () => (await quiet('xdotool', ['search', '--all', '--pid', String(pid)])).split('\n').filter(Boolean);
  const menu = async () => {
    for (const id of await ids()) {
      const info = await windowInfo(id);
      // The popup menu: five rows, far taller than the icon, far smaller than the main window.
      if (info.mapped && info.height > 60 && info.height < 400) return id;
    }
    return undefined;
  };
  return { menu, ids };
}

// The menu's entries in order; the separator is skipped by the keyboard.
const menuRows = { open: 1, 'close-to-tray': 2, autostart: 3, quit: 4 };

// Opens the menu with a right click; resolves with the menu's window once it is shown.
export async function openTrayMenu(pid) {
  const { menu } = await openMenu(pid);
  await clickTrayIcon(pid, 3);
  return waitFor(menu, { what: 'the tray menu' });
}

// Resolves once the window is no longer shown.
export function trayMenuClosed(menu) {
  return waitFor(async () => !(await windowInfo(menu)).mapped, { what: 'the tray menu to close' });
}

// Opens the menu and chooses the item with the keyboard; chosen when the menu has gone (or the
// whole shell, for quit). Callers wait for the item's effect.
export async function chooseTrayItem(pid, id) {
  const shown = await openTrayMenu(pid);
  const keys = Array(menuRows[id]).fill('Down');
  await run('xdotool', ['key', '--delay', '80', ...keys, 'Return'], { timeout: 30_000 });
  await trayMenuClosed(shown);
}
