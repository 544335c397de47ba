// The bridge's consent dialog, answered from the keyboard as a user would: Return is OK (the
// default button), Escape closes the dialog.
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { waitFor } from './wait.mjs';
import { isMapped, windowsOf } from './x11.mjs';

const xdotool = (...args) => promisify(execFile)('xdotool', args, { timeout: 30_000 });

export async function answerConsent(pid, key) {
  const dialog = await waitFor(async () => {
    for (const id of await windowsOf(pid, { name: '^启动订阅桥$' })) if (await isMapped(id)) return id;
    return undefined;
  }, { what: 'the consent dialog' });
  await xdotool('windowfocus', '--sync', dialog);
  await xdotool('key', '--clearmodifiers', key);
  await waitFor(async () => !(await isMapped(dialog)), { what: 'the consent dialog to close' });
}
