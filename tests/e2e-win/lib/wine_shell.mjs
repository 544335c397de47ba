// The real murmelvane.exe under Wine with the fake WebView2 engine beside it: the Wine prefix
// (Windows 10), the folders the shell runs from, starting it, reading what the fake engine
// recorded, and sending the fake engine commands.
import { execFile, execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { waitFor } from '../../e2e/lib/wait.mjs';

const WINE = '/usr/lib/wine/wine64';
const WINESERVER = '/usr/lib/wine/wineserver64';

export const repoDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');
export const winBuildDir = process.env.MVN_BUILD_WIN_DIR || path.join(repoDir, 'build-win');
const shellExe = path.join(winBuildDir, 'murmelvane.exe');
const fakeDir = path.join(winBuildDir, 'tests', 'helpers', 'fake_webview2');
const fakeLoader = path.join(fakeDir, 'WebView2Loader.dll');
const ctlExe = path.join(fakeDir, 'fake_webview2_ctl.exe');

// Why the suite cannot run here, or null.
export function missingBuild() {
  for (const file of [shellExe, fakeLoader, ctlExe]) if (!fs.existsSync(file)) return `${file} is not built`;
  return null;
}

export const APP_ID = 'com.murmelvane.desktop';
export const START_URL = 'https://app.murmelvane.com/';

// Wine's Windows name for a Linux path (drive Z: is the root).
export const windowsPath = (linuxPath) => 'Z:' + linuxPath.replaceAll('/', '\\');

// The prefix of make test (WINEPREFIX) or a throw-away one; reported as Windows 10, with Wine's
// web browser setting pointed at a recorder so that what the shell opens can be read back.
export function makeSuite() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'mvn-e2e-win-'));
  let prefix = process.env.WINEPREFIX;
  const ownPrefix = !prefix || !fs.existsSync(path.join(prefix, 'system.reg'));
  if (ownPrefix) prefix = path.join(dir, 'prefix');
  const env = { ...process.env, WINEPREFIX: prefix, WINEDEBUG: '-all', WINEDLLOVERRIDES: 'winemenubuilder.exe=d' };
  if (ownPrefix) execFileSync(WINE, ['wineboot', '--init'], { env, stdio: 'ignore' });
  const reg = (...args) => execFileSync(WINE, ['reg', 'add', ...args, '/f'], { env, stdio: 'ignore' });
  reg('HKCU\\Software\\Wine', '/v', 'Version', '/d', 'win10');

  const opened = path.join(dir, 'opened.txt');
  const recorder = path.join(dir, 'record-url.sh');
  fs.writeFileSync(recorder, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${opened}'\n`, { mode: 0o755 });
  reg('HKCU\\Software\\Wine\\WineBrowser', '/v', 'Browsers', '/d', recorder);
  reg('HKCU\\Software\\Wine\\WineBrowser', '/v', 'Mailers', '/d', recorder);

  // The program folders: one with the fake loader beside the shell, one without.
  const withLoader = path.join(dir, 'app');
  const withoutLoader = path.join(dir, 'app-no-loader');
  for (const folder of [withLoader, withoutLoader]) {
    fs.mkdirSync(folder);
    fs.copyFileSync(shellExe, path.join(folder, 'murmelvane.exe'));
  }
  fs.copyFileSync(fakeLoader, path.join(withLoader, 'WebView2Loader.dll'));

  const user = path.join(prefix, 'drive_c', 'users', process.env.USER || os.userInfo().username);
  const appDataDir = path.join(user, 'AppData', 'Roaming', APP_ID);
  let started = 0;
  return {
    dir,
    env,
    driveC: path.join(prefix, 'drive_c'),
    appDataDir,
    // Every address the shell handed to the system's opener so far.
    opened: () => (fs.existsSync(opened) ? fs.readFileSync(opened, 'utf8').split('\n').filter(Boolean) : []),
    // The close-to-tray preference the next start reads (undefined: no settings file).
    setCloseToTray(value) {
      fs.rmSync(path.join(appDataDir, 'shell-settings.json'), { force: true });
      if (value === undefined) return;
      fs.mkdirSync(appDataDir, { recursive: true });
      fs.writeFileSync(path.join(appDataDir, 'shell-settings.json'), JSON.stringify({ closeToTray: value }));
    },
    start({ args = [], loader = true, env: extra = {} } = {}) {
      const n = ++started;
      const log = path.join(dir, `engine-${n}.log`);
      const stderrFile = path.join(dir, `stderr-${n}.txt`);
      const program = path.join(loader ? withLoader : withoutLoader, 'murmelvane.exe');
      return startShell({ program, args, log, stderrFile, env: { ...env, MVN_FAKE_WEBVIEW2_LOG: windowsPath(log), ...extra } });
    },
    remove() {
      if (ownPrefix) {
        try {
          execFileSync(WINESERVER, ['-k'], { env, stdio: 'ignore' });
        } catch {}
      }
      fs.rmSync(dir, { recursive: true, force: true });
    },
  };
}

// A page message as the page library posts it: the request's JSON text, as a JSON string.
export const pageMessage = (source, body) => ({ cmd: 'message', source, json: JSON.stringify(JSON.stringify(body)) });

function startShell({ program, args, log, stderrFile, env }) {
  // A file, not a pipe, for the Windows program's standard error.
  const stderrFd = fs.openSync(stderrFile, 'w');
  const child = spawn(WINE, [program, ...args], { env, stdio: ['ignore', 'ignore', stderrFd] });
  fs.closeSync(stderrFd);
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  const running = () => child.exitCode === null && child.signalCode === null;

  // The fake engine's log: one JSON object per call ("call") or event ("event").
  const records = () => {
    if (!fs.existsSync(log)) return [];
    // Only whole lines: the engine may be writing the last one right now.
    const lines = fs.readFileSync(log, 'utf8').split('\n');
    lines.pop();
    return lines.filter(Boolean).map((line) => JSON.parse(line));
  };
  const waitForRecord = (pred, what, options = {}) =>
    waitFor(() => records().find(pred), { what: `${what} in the engine's log`, ...options });

  return {
    pid: child.pid,
    exited,
    running,
    records,
    waitForRecord,
    stderr: () => fs.readFileSync(stderrFile, 'utf8'),
    // The replies the shell sent into the page: window.__MVN_IPC__.reply({...}); scripts. The
    // document a reply is for ("doc") is left out when the call named none.
    replies() {
      const prefix = 'window.__MVN_IPC__.reply(';
      return records()
        .filter((r) => r.call === 'ExecuteScript' && r.script.startsWith(prefix))
        .map((r) => {
          const { doc, ...reply } = JSON.parse(r.script.slice(prefix.length, -2));
          return doc == null ? reply : { ...reply, doc };
        });
    },
    // What the fake engine holds against the shell: a call from another thread than the engine's,
    // a message loop or an opener run inside one of the engine's events, a web view closed inside
    // its own event.
    faults() {
      return records().filter((r) => r.event === 'HandlerViolation' || r.wrongThread);
    },
    waitForReply(id) {
      return waitFor(() => this.replies().find((r) => r.id === id), { what: `the page's reply ${id}` });
    },
    // The invoke key, read from the page library the shell added to the web view (one per web
    // view the shell made, in order).
    async invokeKeys() {
      const isLibrary = (r) => r.call === 'AddScriptToExecuteOnDocumentCreated' && r.script.includes("const KEY = '");
      await waitForRecord(isLibrary, 'the page library');
      return records().filter(isLibrary).map((r) => /const KEY = '([^']*)'/.exec(r.script)[1]);
    },
    async invokeKey() {
      return (await this.invokeKeys())[0];
    },
    // Commands to the fake engine, in order ({cmd: 'message' | 'navigate' | 'hold' | 'complete' |
    // 'download' | 'new-window' | 'permission' | 'process-failed' | 'zoom' | 'network' | 'key' |
    // 'wheel' | 'fullscreen', ...}, "view": "notice" for the shell's own page); resolves once the
    // engine has taken them all.
    async send(...commands) {
      await promisify(execFile)(WINE, [ctlExe, ...commands.map((c) => JSON.stringify(c))], { env, timeout: 60_000 });
    },
    async postFromPage(...messages) {
      await this.send(...messages.map(({ source, body }) => pageMessage(source, body)));
    },
    async stop() {
      if (running()) child.kill('SIGKILL');
      return exited;
    },
  };
}

// The folder of Node.js for Windows (scripts/node-win.sh fetches it once), for the bridge's
// Node.js check and its agent. Give the shell WINEPATH = windowsPath(folder).
export function windowsNodeFolder() {
  return path.dirname(execFileSync(path.join(repoDir, 'scripts', 'node-win.sh'), { encoding: 'utf8' }).trim());
}

export function exitOf(shell, { timeout = 60_000 } = {}) {
  return waitFor(() => (shell.running() ? undefined : shell.exited), { timeout, what: 'the shell to exit' });
}
