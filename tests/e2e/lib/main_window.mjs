// The shell's main window on the test display: of the process's windows whose class is the
// application identifier (not the tray icon's), the one titled with the product name.
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { waitFor } from './wait.mjs';
import { isMapped } from './x11.mjs';

const run = promisify(execFile);

async function quiet(cmd, args) {
  try {
    return (await run(cmd, args, { timeout: 30_000 })).stdout;
  } catch (error) {
    return error.stdout ?? '';
  }
}

// The window's id now; none while it has never been shown (GTK makes the X window then).
export async function findMainWindow(pid) {
  const ids = (await quiet('xdotool', ['search', '--all', '--pid', String(pid), '--classname',
    '^com\\.murmelvane\\.desktop$'])).split('\n').filter(Boolean);
  for (const id of ids) if ((await quiet('xdotool', ['getwindowname', id])).trim() === 'Murmelvane') return id;
  return undefined;
}

export function mainWindow(pid) {
  return waitFor(() => findMainWindow(pid), { what: 'the main window' });
}

export async function mainWindowShown(pid) {
  const id = await findMainWindow(pid);
  return id !== undefined && isMapped(id);
}
