// The Windows installer under Wine. First with stand-ins for murmelvane.exe (stand_in_program.cpp,
// built as 0.1.0 and 0.2.0) that log each start's command line: install, the updater's
// hand-over to a newer installer while the program still runs, and uninstall. Then with the
// real shell: the installed old version updates itself to the new one, and a tampered installer
// is refused. All in one file, as they share the prefix's install folder and registry.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, unlinkSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { stripForShipping } from '../../tools/installer/make-installer.mjs';
import { regAdd, regDelete, regQuery, run, start, waitFor, winePrefix } from './wine.mjs';

const root = fileURLToPath(new URL('../../', import.meta.url));
const winBuild = process.env.MVN_WIN_BUILD_DIR ?? join(root, 'build-win');
const standIn = (version) => join(winBuild, 'tests/installer', `stand-in-program-${version}.exe`);
const UNINSTALL_KEY = 'HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\com.murmelvane.desktop';
const RUN_KEY = 'HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run';
const APPROVED_KEY = 'HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run';

const wine = winePrefix();
const work = mkdtempSync(join(tmpdir(), 'mvn-installer-test-'));
process.on('exit', () => rmSync(work, { recursive: true, force: true }));
const installDir = join(wine.localAppData, 'Programs/Murmelvane');
const installedExe = join(installDir, 'murmelvane.exe');
const installedExeWin = wine.windowsPath(installedExe);
const shortcut = join(wine.startMenu, 'Murmelvane.lnk');

// The project's configuration at another version, and the installer made from it.
function makeInstaller(version) {
  const config = join(work, `config-${version}`);
  mkdirSync(config, { recursive: true });
  const app = JSON.parse(readFileSync(join(root, 'config/app.json'), 'utf8'));
  writeFileSync(join(config, 'app.json'), JSON.stringify({ ...app, version }));
  const loader = join(work, 'WebView2Loader.dll');
  writeFileSync(loader, 'stands in for the WebView2 loader');
  const out = execFileSync(process.execPath, [
    join(root, 'tools/installer/make-installer.mjs'),
    '--config', config, '--exe', standIn(version), '--loader', loader, '--out-dir', join(work, 'dist'),
  ], { encoding: 'utf8' });
  return out.trim();
}

const installers = { '0.1.0': makeInstaller('0.1.0'), '0.2.0': makeInstaller('0.2.0') };
// The program as the installer carries it: without debugging information.
function shippedCopy(exe, name) {
  const out = join(work, `shipped-${name}.exe`);
  if (!existsSync(out)) stripForShipping(exe, out);
  return out;
}
const shipped = (version) => shippedCopy(standIn(version), `stand-in-${version}`);
const shippedShell = (version) => shippedCopy(shellBuild(version), `shell-${version}`);

// The stand-ins' log: one line per start ("<version> <command line>") and per exit.
function standInLog(t) {
  const log = join(work, `log-${Math.random().toString(16).slice(2)}`);
  const hold = `${log}.hold`;
  t.after(() => rmSync(hold, { force: true }));
  return {
    env: { MVN_STAND_IN_LOG: wine.windowsPath(log), MVN_STAND_IN_HOLD: wine.windowsPath(hold) },
    hold: () => writeFileSync(hold, ''),
    release: () => rmSync(hold, { force: true }),
    lines: () => (existsSync(log) ? readFileSync(log, 'utf8').split('\n').filter(Boolean) : []),
  };
}

const rawCommandLine = join(winBuild, 'tests/installer/raw-command-line.exe');
const sameBytes = (a, b) => existsSync(a) && readFileSync(a).equals(readFileSync(b));

test('an update while the program runs waits for it, replaces it, restarts it with its arguments and keeps the choices', async (t) => {
  assert.equal(await run(wine, installers['0.1.0'], ['/S']), 0);
  assert.ok(sameBytes(installedExe, shipped('0.1.0')), 'the program is installed');
  assert.ok(existsSync(join(installDir, 'WebView2Loader.dll')) && existsSync(join(installDir, 'uninstall.exe')));
  assert.ok(existsSync(shortcut), 'the Start-menu shortcut');
  const entry = regQuery(wine, UNINSTALL_KEY);
  assert.equal(entry.DisplayName, 'Murmelvane');
  assert.equal(entry.DisplayVersion, '0.1.0');
  assert.equal(entry.InstallLocation, wine.windowsPath(installDir));
  assert.equal(entry.UninstallString, `"${wine.windowsPath(installDir)}\\uninstall.exe"`);
  // The protocol as the program registers it (url_scheme_registry.cpp).
  assert.deepEqual(regQuery(wine, 'HKCU\\Software\\Classes\\murmelvane'), { '': 'URL:com.murmelvane.desktop protocol', 'URL Protocol': '' });
  assert.deepEqual(regQuery(wine, 'HKCU\\Software\\Classes\\murmelvane\\shell\\open\\command'), { '': `"${installedExeWin}" "%1"` });
  assert.deepEqual(regQuery(wine, 'HKCU\\Software\\Classes\\murmelvane\\DefaultIcon'), { '': `${installedExeWin},0` });

  // The user's choices since: no shortcut, a login item that the system has disabled.
  unlinkSync(shortcut);
  regAdd(wine, RUN_KEY, 'Murmelvane', 'REG_SZ', `"${installedExeWin}" --autostart`);
  regAdd(wine, APPROVED_KEY, 'Murmelvane', 'REG_BINARY', '030000000000000000000000');

  const log = standInLog(t);
  log.hold();
  const running = start(wine, installedExeWin, ['x'], log.env);
  t.after(() => log.release());
  await waitFor(() => log.lines().length > 0, { what: 'the installed program to start' });
  // The updater's hand-over: "/P /R /UPDATE /ARGS" and the shell's own arguments.
  const installer = start(wine, installers['0.2.0'], ['/P', '/R', '/UPDATE', '/ARGS', 'murmelvane://o/chat/42', '--autostart', 'a b'], log.env);
  let installerCode = null;
  installer.exited.then((code) => (installerCode = code));
  await new Promise((r) => setTimeout(r, 3000));  // the installer is waiting, not writing
  assert.equal(installerCode, null, 'the installer waits while the program runs');
  assert.ok(sameBytes(installedExe, shipped('0.1.0')), 'a running program is not overwritten');

  log.release();
  assert.equal(await running.exited, 0);
  assert.equal(await installer.exited, 0, installer.stderr());
  await waitFor(() => log.lines().some((l) => l.startsWith('0.2.0 ')), { what: 'the new version to start' });
  assert.deepEqual(log.lines().slice(0, 3), [
    `0.1.0 "${installedExeWin}" x`,
    '0.1.0 exits',
    `0.2.0 "${installedExeWin}" murmelvane://o/chat/42 --autostart "a b"`,
  ]);
  assert.ok(sameBytes(installedExe, shipped('0.2.0')), 'the new version is installed');
  assert.equal(regQuery(wine, UNINSTALL_KEY).DisplayVersion, '0.2.0');
  assert.ok(!existsSync(shortcut), 'the removed shortcut stays removed');
  assert.equal(regQuery(wine, RUN_KEY).Murmelvane, `"${installedExeWin}" --autostart`);
  assert.equal(regQuery(wine, APPROVED_KEY).Murmelvane, '030000000000000000000000');
});

test('uninstall removes the program and its registrations, and the user data only when asked', async (t) => {
  const dataDir = join(wine.roamingAppData, 'com.murmelvane.desktop');
  for (const [args, dataKept] of [[['/S'], true], [['/S', '/PURGE'], false]]) {
    assert.equal(await run(wine, installers['0.1.0'], ['/S']), 0);
    regAdd(wine, RUN_KEY, 'Murmelvane', 'REG_SZ', `"${installedExeWin}" --autostart`);
    mkdirSync(dataDir, { recursive: true });
    writeFileSync(join(dataDir, 'shell-settings.json'), '{"closeToTray":false}');

    // The uninstaller runs from a copy of itself and returns at once; it ends by removing the folder.
    assert.equal(await run(wine, join(installDir, 'uninstall.exe'), args), 0);
    await waitFor(() => !existsSync(installDir), { what: 'the install folder to go' });
    assert.equal(regQuery(wine, UNINSTALL_KEY), null);
    assert.equal(regQuery(wine, 'HKCU\\Software\\Classes\\murmelvane'), null);
    assert.equal(regQuery(wine, RUN_KEY)?.Murmelvane, undefined);
    assert.ok(!existsSync(shortcut));
    assert.equal(existsSync(join(dataDir, 'shell-settings.json')), dataKept, `${args.join(' ')}: the user's data`);
  }
});

// The updater's hand-over as it writes it (installer_command.cpp), given to the installer as one
// command line: no argument of the shell brings in a switch, and a copy started from outside the
// install folder updates itself, never the installed copy, whose registrations stay as they are.
test('an update names the running copy\'s folder, and no argument of the shell becomes a switch', async (t) => {
  assert.equal(await run(wine, installers['0.1.0'], ['/S']), 0);
  const registered = regQuery(wine, UNINSTALL_KEY);
  const protocol = regQuery(wine, 'HKCU\\Software\\Classes\\murmelvane\\shell\\open\\command');
  const portable = join(work, 'portable copy');
  mkdirSync(portable, { recursive: true });
  copyFileSync(shipped('0.1.0'), join(portable, 'murmelvane.exe'));
  const portableWin = wine.windowsPath(portable);
  const evil = join(wine.prefix, 'drive_c/evil');

  // A link with a quote, an argument that would read as /S, a folder ending in a backslash.
  const args = String.raw`"murmelvane://o/x%22 /D=C:\evil" "%2FS x" "C:\dir with space\\" --autostart`;
  const log = standInLog(t);
  const line = `"${wine.windowsPath(installers['0.2.0'])}" /P /R /UPDATE /ARGS ${args} /D=${portableWin}`;
  assert.equal(await run(wine, rawCommandLine, [], { ...log.env, MVN_RAW_COMMAND_LINE: line }), 0);
  await waitFor(() => log.lines().length > 0, { what: 'the updated copy to start' });
  assert.deepEqual(log.lines()[0], `0.2.0 "${portableWin}\\murmelvane.exe" ${args}`);
  assert.ok(sameBytes(join(portable, 'murmelvane.exe'), shipped('0.2.0')), 'the running copy is updated');
  assert.ok(sameBytes(installedExe, shipped('0.1.0')), 'the installed copy is left alone');
  assert.ok(!existsSync(evil), 'no folder from an argument');
  assert.deepEqual(regQuery(wine, UNINSTALL_KEY), registered, 'the uninstall entry still names the installed copy');
  assert.deepEqual(regQuery(wine, 'HKCU\\Software\\Classes\\murmelvane\\shell\\open\\command'), protocol);
});

// Without the WebView2 runtime the program cannot show its window: a silent install notes it in
// its log and installs all the same.
test('a silent install notes a missing WebView2 runtime in its log and goes on', async () => {
  const runtimeKey = 'HKCU\\Software\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}';
  const installLog = join(installDir, 'install.log');
  for (const [pv, noted] of [[null, true], ['0.0.0.0', true], ['', true], ['120.0.2210.91', false]]) {
    rmSync(installLog, { force: true });
    regDelete(wine, runtimeKey);
    if (pv !== null) regAdd(wine, runtimeKey, 'pv', 'REG_SZ', pv);
    assert.equal(await run(wine, installers['0.1.0'], ['/S']), 0);
    assert.ok(sameBytes(installedExe, shipped('0.1.0')), `pv ${pv}: installed`);
    const text = existsSync(installLog) ? readFileSync(installLog, 'utf16le').replace(/^\uFEFF/, '') : '';
    assert.equal(text.includes('未检测到 Microsoft Edge WebView2 运行时（https://developer.microsoft.com/microsoft-edge/webview2/）'), noted, `pv ${pv}: ${text}`);
  }
  regDelete(wine, runtimeKey);
});

// ---------------------------------------------------------------------------------------------
// The real shell, built twice from a test configuration (CMakeLists.txt here) with the fake
// web engine's loader: its update task, the signed installer and the restart.

const shellBuild = (version) => join(winBuild, 'tests/installer', `murmelvane-installer-test-${version}.exe`);
const shellConfig = (version) => join(winBuild, 'tests/installer', `config-${version}`);
const fakeLoader = join(winBuild, 'tests/helpers/fake_webview2/WebView2Loader.dll');
const UPDATE_FAILED = '[shell] 更新下载/安装失败（下次启动再试）：';

function makeShellInstaller(version) {
  const out = execFileSync(process.execPath, [
    join(root, 'tools/installer/make-installer.mjs'),
    '--config', shellConfig(version), '--exe', shellBuild(version), '--loader', fakeLoader, '--out-dir', join(work, 'shell-dist'),
  ], { encoding: 'utf8' });
  return out.trim();
}

// The update server of the test configuration (its endpoint's port on 127.0.0.1), serving the
// release tool's latest.json and the installer, tampered with when asked.
async function releaseServer(t, { tamper = false } = {}) {
  const endpoint = new URL(JSON.parse(readFileSync(join(shellConfig('0.1.0'), 'app.json'), 'utf8')).plugins.updater.endpoints[0]);
  const installer = shellInstallers['0.2.0'];
  const released = execFileSync(process.execPath, [
    join(root, 'tools/release/release.mjs'), '--installer', installer, '--config', shellConfig('0.2.0'), '--previous', '0.1.0',
  ], {
    encoding: 'utf8',
    env: { ...process.env, MVN_SIGNING_KEY: join(winBuild, 'tests/installer/key.sec'), MVN_RELEASE_BASE_URL: new URL('/desktop/', endpoint).href },
  });
  const manifest = readFileSync(released.trim().split('\n').pop());
  const bytes = Buffer.from(readFileSync(installer));
  if (tamper) bytes[bytes.length >> 1] ^= 0x01;
  const files = {
    '/desktop/latest.json': manifest,
    [`/desktop/${encodeURIComponent(installer.split('/').pop())}`]: bytes,
  };
  const requests = [];
  const server = createServer((req, res) => {
    requests.push(`${req.url} ${req.headers['user-agent']}`);
    const body = files[req.url];
    if (!body) return res.writeHead(404).end();
    res.writeHead(200, { 'Content-Length': body.length }).end(body);
  });
  await new Promise((resolve, reject) => {
    server.once('error', (e) => reject(new Error(`the update server needs 127.0.0.1:${endpoint.port}: ${e.message}`)));
    server.listen(Number(endpoint.port), '127.0.0.1', resolve);
  });
  t.after(() => server.close());
  return { requests };
}

// Ends every running shell of the prefix: a shell left running by another test would take the
// next start's hand-over instead of running its update task.
function endShells() {
  try {
    execFileSync('/usr/lib/wine/wine64', ['taskkill', '/F', '/IM', 'murmelvane.exe'], { env: wine.env, stdio: 'ignore' });
  } catch {}
}

const shellInstallers = { '0.1.0': makeShellInstaller('0.1.0'), '0.2.0': makeShellInstaller('0.2.0') };

test('the installed shell updates itself silently to the new version and restarts with its arguments', async (t) => {
  endShells();
  t.after(endShells);
  const server = await releaseServer(t);
  assert.equal(await run(wine, shellInstallers['0.1.0'], ['/S']), 0);

  // Wine's process trace shows the command line the installer starts the new version with.
  const shell = start(wine, installedExeWin, ['murmelvane://o/chat/42'], { WINEDEBUG: '-all,trace+process' });
  assert.equal(await shell.exited, 0, 'the old version ends for the installer');
  await waitFor(() => server.requests.some((r) => r.endsWith('murmelvane-updater/0.2.0')),
    { what: 'the new version to ask for updates', timeout: 120000 });
  assert.deepEqual(server.requests, [
    '/desktop/latest.json murmelvane-updater/0.1.0',
    `/desktop/${shellInstallers['0.2.0'].split('/').pop()} murmelvane-updater/0.1.0`,
    '/desktop/latest.json murmelvane-updater/0.2.0',
  ]);
  const started = `cmdline L"\\"${installedExeWin.replaceAll('\\', '\\\\')}\\" \\"murmelvane://o/chat/42\\""`;
  assert.ok(shell.stderr().includes(started), `the installer started ${started}`);
  assert.equal(regQuery(wine, UNINSTALL_KEY).DisplayVersion, '0.2.0');
  assert.ok(sameBytes(installedExe, shippedShell('0.2.0')));
  assert.ok(!shell.stderr().includes(UPDATE_FAILED));
});

test('a tampered installer is refused with the failure line and installs nothing', async (t) => {
  endShells();
  t.after(endShells);
  const server = await releaseServer(t, { tamper: true });
  assert.equal(await run(wine, shellInstallers['0.1.0'], ['/S']), 0);
  const updateDirs = () => (existsSync(wine.temp) ? readdirSync(wine.temp).filter((n) => n.startsWith('murmelvane-update-')) : []);
  const before = updateDirs();
  const shell = start(wine, installedExeWin);
  await waitFor(() => shell.stderr().includes(UPDATE_FAILED), { what: 'the failure line', timeout: 120000 });
  const line = shell.stderr().split('\n').find((l) => l.startsWith(UPDATE_FAILED));
  assert.match(line, /signature/);
  assert.equal(server.requests.length, 2, server.requests.join('\n'));
  assert.ok(sameBytes(installedExe, shippedShell('0.1.0')), 'the installed program is unchanged');
  assert.equal(regQuery(wine, UNINSTALL_KEY).DisplayVersion, '0.1.0');
  assert.deepEqual(updateDirs(), before, 'nothing written');
  assert.equal(await Promise.race([shell.exited, new Promise((r) => setTimeout(() => r('running'), 0))]), 'running', 'the shell runs on');
});
