// The X display the tests run on (make test's xvfb-run): finding the shell's windows, asking
// them to close, clicking into them, screenshots.
import { execFile } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { promisify } from 'node:util';
import { buildDir } from './shell.mjs';

const run = promisify(execFile);

async function quiet(cmd, args) {
  try {
    const { stdout } = await run(cmd, args, { timeout: 30_000 });
    return stdout;
  } catch (error) {
    return error.stdout ?? '';
  }
}

// The ids of the top-level windows the process owns (_NET_WM_PID), mapped or not.
export async function windowsOf(pid, { name } = {}) {
  const args = ['search', '--all', '--pid', String(pid)];
  if (name) args.push('--name', name);
  return (await quiet('xdotool', args)).split('\n').filter(Boolean);
}

export async function isMapped(windowId) {
  return /Map State:\s+IsViewable/.test(await quiet('xwininfo', ['-id', windowId]));
}

// A close request as the window manager sends one (WM_DELETE_WINDOW), not a kill.
export async function requestClose(windowId) {
  await run(path.join(buildDir, 'tests', 'helpers', 'x11-close-request'), [windowId], { timeout: 30_000 });
}

// A real click (a user gesture for the page) at a point of the window's inside.
export async function clickAt(windowId, x, y) {
  await run('xdotool', ['mousemove', '--window', windowId, String(x), String(y), 'click', '1'], { timeout: 30_000 });
}

export const artefactDir = path.join(buildDir, 'e2e-artefacts');

// The whole screen as a PNG in the build's artefact directory; returns its path.
export async function screenshot(name) {
  fs.mkdirSync(artefactDir, { recursive: true });
  const file = path.join(artefactDir, `${name.replace(/[^\w.-]+/g, '_')}.png`);
  await quiet('import', ['-window', 'root', file]);
  return file;
}
