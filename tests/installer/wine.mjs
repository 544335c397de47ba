// Wine for the installer's tests: the prefix that make test prepared (WINEPREFIX), or a
// throw-away one booted here; Windows paths of the prefix; processes; registry queries.
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir, userInfo } from 'node:os';
import { join } from 'node:path';
import { waitFor } from '../e2e/lib/wait.mjs';

const WINE = '/usr/lib/wine/wine64';
const WINESERVER = '/usr/lib/wine/wineserver64';

// Without winemenubuilder, shortcuts and protocols stay inside the prefix instead of becoming
// menu entries and scheme handlers of the Linux desktop.
function wineEnv(prefix) {
  return { ...process.env, WINEPREFIX: prefix, WINEDEBUG: '-all', WINEDLLOVERRIDES: 'winemenubuilder.exe=d' };
}

// The prefix and the environment for Wine's processes: make test's, or with `own` (or without
// one) a prefix booted here, reported as Windows 10 and removed at exit.
export function winePrefix({ own = false } = {}) {
  let prefix = process.env.WINEPREFIX;
  if (own || !prefix || !existsSync(join(prefix, 'system.reg'))) {
    prefix = mkdtempSync(join(tmpdir(), 'mvn-installer-wine-'));
    const env = wineEnv(prefix);
    execFileSync(WINE, ['wineboot', '--init'], { env, stdio: 'ignore' });
    execFileSync(WINE, ['reg', 'add', 'HKCU\\Software\\Wine', '/v', 'Version', '/d', 'win10', '/f'], { env, stdio: 'ignore' });
    process.on('exit', () => {
      try {
        execFileSync(WINESERVER, ['-k'], { env, stdio: 'ignore' });
      } catch {}
      rmSync(prefix, { recursive: true, force: true });
    });
  }
  const env = wineEnv(prefix);
  const user = join(prefix, 'drive_c/users', process.env.USER || userInfo().username);
  return {
    prefix,
    env,
    // The user's folders, as Linux paths and as Windows paths.
    driveC: join(prefix, 'drive_c'),
    localAppData: join(user, 'AppData/Local'),
    roamingAppData: join(user, 'AppData/Roaming'),
    startMenu: join(user, 'AppData/Roaming/Microsoft/Windows/Start Menu/Programs'),
    temp: join(user, 'Temp'),  // Wine's %TEMP%
    windowsPath: (linuxPath) => {
      if (linuxPath.startsWith(join(prefix, 'drive_c') + '/'))
        return 'C:\\' + linuxPath.slice(join(prefix, 'drive_c').length + 1).replaceAll('/', '\\');
      return 'Z:' + linuxPath.replaceAll('/', '\\');
    },
  };
}

// Starts a Windows program; `exited` resolves with its exit code.
export function start(wine, program, args = [], extraEnv = {}) {
  const child = spawn(WINE, [program, ...args], { env: { ...wine.env, ...extraEnv }, stdio: ['ignore', 'ignore', 'pipe'] });
  let stderr = '';
  child.stderr.setEncoding('utf8');
  child.stderr.on('data', (chunk) => (stderr += chunk));
  const exited = new Promise((resolve) => {
    child.on('exit', (code) => resolve(code));
    child.on('error', (error) => resolve(error));
  });
  return { child, exited, stderr: () => stderr };
}

export async function run(wine, program, args = [], extraEnv = {}) {
  const p = start(wine, program, args, extraEnv);
  return p.exited;
}

// The values of a registry key as { name: data } ("" is the default value); null when the key
// does not exist.
export function regQuery(wine, key) {
  let out;
  try {
    out = execFileSync(WINE, ['reg', 'query', key], { env: wine.env, encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] });
  } catch {
    return null;
  }
  const values = {};
  for (const line of out.split(/\r?\n/)) {
    const m = /^ {4}(.*?) {4}(REG_\w+) {4}(.*)$/.exec(line) ?? /^ {4}(.*?) {4}(REG_\w+)$/.exec(line);
    if (!m) continue;
    values[m[1] === '(Default)' ? '' : m[1]] = m[3] ?? '';
  }
  return values;
}

export function regAdd(wine, key, name, type, data) {
  execFileSync(WINE, ['reg', 'add', key, '/v', name, '/t', type, '/d', data, '/f'], { env: wine.env, stdio: 'ignore' });
}

export function regDelete(wine, key) {
  try {
    execFileSync(WINE, ['reg', 'delete', key, '/f'], { env: wine.env, stdio: 'ignore' });
  } catch {}
}

// The one poll of every Node.js suite: waitFor(check, { what, timeout }).
export { waitFor };
