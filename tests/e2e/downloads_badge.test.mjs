// Downloads and the unread badge from the stand-in service's demo page, in the real shell:
// a download lands whole in the user's download folder (a throw-away one), a second of the same
// name gets "(1)", the done notification opens the folder when clicked; the badge control's count
// reaches the tray icon's tooltip and the launcher-entry signal on the session bus, and 0 clears it.
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import readline from 'node:readline';
import { promisify } from 'node:util';
import { after, before, test } from 'node:test';

import { demoFileBody } from '../../tools/dev-service/lib/page-routes.mjs';
import { acquireDevService } from './lib/dev_service.mjs';
import { startNotificationServer, startPrivateBus } from './lib/notification_bus.mjs';
import { startPageDriver } from './lib/page_driver.mjs';
import { ORIGIN } from './lib/page_server.mjs';
import { registerRecorder } from './lib/sandbox.mjs';
import { withShell } from './lib/shell.mjs';
import { startTrayHost, trayIcon } from './lib/tray_host.mjs';
import { sleep, waitFor } from './lib/wait.mjs';
import { isMapped, screenshot, windowsOf } from './lib/x11.mjs';

const run = promisify(execFile);

let service;
let driver;
let trayHost;

before(async () => {
  driver = await startPageDriver({
    pageOrigin: ORIGIN,
    watch: { badge: ['#badge-result', 'text'], link: ['#download-demo', 'href'] },
  });
  service = await acquireDevService({ pageHead: driver.head });
  trayHost = await startTrayHost();
});
after(async () => {
  await trayHost?.stop();
  await service?.close();
  await driver?.close();
});

// Gives the sandbox an XDG download directory of its own, with a non-ASCII name.
function downloadFolder(sandbox) {
  const downloads = path.join(sandbox.HOME, '下载');
  fs.writeFileSync(path.join(sandbox.XDG_CONFIG_HOME, 'user-dirs.dirs'), 'XDG_DOWNLOAD_DIR="$HOME/下载"\n');
  return downloads;
}

const listing = (dir) => (fs.existsSync(dir) ? fs.readdirSync(dir).sort() : []);

test('downloads land whole in the download folder, the second as (1), and the notification opens the folder', async (t) => {
  let downloads;
  let recorder;
  const arrange = (sandbox) => {
    downloads = downloadFolder(sandbox);
    recorder = registerRecorder(sandbox);
  };
  const bus = await startPrivateBus();
  t.after(() => bus.stop());
  const desktop = await startNotificationServer(bus);
  await withShell(t, { arrange, env: (sandbox) => bus.env(sandbox.env) }, async () => {
    await driver.until((s) => s.link.length === 1, 'the demo page');
    const body = demoFileBody();

    driver.click('#download-demo');
    await waitFor(() => listing(downloads).includes('murmelvane-demo.txt') && !listing(downloads).some((n) => n.endsWith('.part')),
      { what: `the first download (folder: ${listing(downloads)})` });
    driver.click('#download-demo');
    await waitFor(() => listing(downloads).includes('murmelvane-demo (1).txt') && !listing(downloads).some((n) => n.endsWith('.part')),
      { what: `the second download (folder: ${listing(downloads)})` });
    assert.deepEqual(listing(downloads), ['murmelvane-demo (1).txt', 'murmelvane-demo.txt']);
    for (const name of listing(downloads)) assert.ok(fs.readFileSync(path.join(downloads, name)).equals(body), name);

    const done = await waitFor(() => {
      const calls = desktop.calls().filter((c) => c.summary === '下载完成');
      return calls.length === 2 ? calls : undefined;
    }, { what: 'two done notifications' });
    assert.deepEqual(done.map((c) => c.body), ['murmelvane-demo.txt', 'murmelvane-demo (1).txt']);
    desktop.click(done[1].id);
    // No file manager on this bus: the folder goes to the desktop's default handler.
    // GIO hands a local folder over as its path or as a file: address.
    const asPath = (u) => (u.startsWith('file://') ? decodeURIComponent(new URL(u).pathname) : u);
    await waitFor(() => recorder.opened().some((u) => asPath(u) === downloads),
      { what: `the folder opened (opened: ${JSON.stringify(recorder.opened())})` });
  });
});

// The Update signals of com.canonical.Unity.LauncherEntry on the bus, as dbus-monitor prints them.
function watchLauncherEntry(address) {
  const monitor = spawn('dbus-monitor', ['--address', address, "type='signal',interface='com.canonical.Unity.LauncherEntry'"],
    { stdio: ['ignore', 'pipe', 'ignore'] });
  let text = '';
  readline.createInterface({ input: monitor.stdout }).on('line', (line) => { text += `${line}\n`; });
  return {
    // One entry per Update signal: the application address and the count and its visibility.
    updates: () => text.split(/^signal /m).filter((s) => s.includes('member=Update')).map((s) => ({
      app: (s.match(/string "(application:\/\/[^"]*)"/) ?? [])[1],
      count: Number((s.match(/string "count"\s+variant\s+int64 (\d+)/) ?? [])[1]),
      visible: (s.match(/string "count-visible"\s+variant\s+boolean (\w+)/) ?? [])[1] === 'true',
    })),
    stop: () => monitor.kill('SIGTERM'),
  };
}

async function iconName(pid) {
  const { stdout } = await run('xdotool', ['getwindowname', await trayIcon(pid)], { timeout: 30_000 });
  return stdout.trim();
}

test('the badge count reaches the tray tooltip and the launcher entry, and 0 clears it', async (t) => {
  const bus = await startPrivateBus();
  t.after(() => bus.stop());
  const launcher = watchLauncherEntry(bus.address);
  t.after(() => launcher.stop());
  await withShell(t, { env: (sandbox) => bus.env(sandbox.env) }, async (shell) => {
    await driver.until((s) => s.badge.length === 1, 'the demo page');
    await trayIcon(shell.pid);

    // Refused: the page hears why and nothing changes.
    driver.fill('#badge-form input[name=count]', '2.5');
    driver.submit('#badge-form');
    await driver.until((s) => s.badge[0] === '被拒绝：count 必须是 0 到 9999 之间的整数', 'the refusal');

    driver.fill('#badge-form input[name=count]', '7');
    driver.submit('#badge-form');
    await driver.until((s) => s.badge[0] === '角标已设为 7', 'the badge set');
    await waitFor(async () => (await iconName(shell.pid)) === 'Murmelvane（7 条未读消息）', { what: 'the tray tooltip with the count' });
    await waitFor(() => launcher.updates().length === 1, { what: 'the launcher-entry signal' });
    assert.deepEqual(launcher.updates(), [{ app: 'application://com.murmelvane.desktop.desktop', count: 7, visible: true }]);

    // The tooltip on screen: the pointer rests on the icon.
    const icon = await trayIcon(shell.pid);
    const before = new Set(await windowsOf(shell.pid));
    await run('xdotool', ['mousemove', '--window', icon, '8', '8'], { timeout: 30_000 });
    await run('xdotool', ['mousemove_relative', '1', '1'], { timeout: 30_000 });
    await waitFor(async () => {
      for (const id of await windowsOf(shell.pid)) if (!before.has(id) && await isMapped(id)) return id;
      return undefined;
    }, { what: 'the tooltip window' });
    await sleep(300);  // painted
    await screenshot('badge-tooltip');
    await run('xdotool', ['mousemove', '0', '500'], { timeout: 30_000 });

    driver.click('#badge-clear');
    await driver.until((s) => s.badge[0] === '角标已清除', 'the badge cleared');
    await waitFor(async () => (await iconName(shell.pid)) === 'Murmelvane', { what: 'the plain tooltip' });
    await waitFor(() => launcher.updates().length === 2, { what: 'the clearing signal' });
    assert.deepEqual(launcher.updates()[1], { app: 'application://com.murmelvane.desktop.desktop', count: 0, visible: false });
  });
});
