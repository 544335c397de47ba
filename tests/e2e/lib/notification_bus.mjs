// A private D-Bus session bus for one shell, optionally with a stand-in desktop notification
// server on it (build/tests/helpers/fake-notification-server), which records every Notify call
// and clicks or closes notifications on request.
import { spawn } from 'node:child_process';
import path from 'node:path';
import readline from 'node:readline';
import { buildDir, repoDir } from './shell.mjs';
import { waitFor } from './wait.mjs';

// Lines of a child's standard output, collected as they come.
function collectLines(child) {
  const lines = [];
  readline.createInterface({ input: child.stdout }).on('line', (line) => lines.push(line));
  let stderr = '';
  child.stderr.setEncoding('utf8').on('data', (s) => { stderr += s; });
  return { lines, stderr: () => stderr };
}

function stopChild(child) {
  if (child.exitCode !== null || child.signalCode !== null) return Promise.resolve();
  const gone = new Promise((resolve) => child.once('exit', resolve));
  child.kill('SIGTERM');
  return gone;
}

// dbus-daemon with a session configuration that has no service directories, so nothing
// installed on the machine (a desktop's notification daemon) is started on demand.
export async function startPrivateBus() {
  const daemon = spawn('dbus-daemon', [
    '--nofork', '--print-address=1',
    `--config-file=${path.join(repoDir, 'tests/helpers/private-session-bus.conf')}`,
  ], { stdio: ['ignore', 'pipe', 'pipe'] });
  const out = collectLines(daemon);
  const address = await waitFor(() => out.lines[0], { what: `the bus address (${out.stderr()})` });
  return {
    address,
    // The environment of a program that should use this bus as its session bus.
    env: (env) => ({ ...env, DBUS_SESSION_BUS_ADDRESS: address }),
    stop: () => stopChild(daemon),
  };
}

export async function startNotificationServer(bus, { caps = 'body,actions,body-markup' } = {}) {
  const server = spawn(path.join(buildDir, 'tests/helpers/fake-notification-server'),
    ['--address', bus.address, '--caps', caps], { stdio: ['pipe', 'pipe', 'pipe'] });
  const out = collectLines(server);
  await waitFor(() => out.lines.includes('ready'), { what: `the notification server (${out.stderr()})` });
  return {
    // The Notify calls so far: {id, app_name, app_icon, summary, body, actions, hints,
    // desktop_entry, image}.
    calls: () => out.lines.filter((l) => l.startsWith('{')).map((l) => JSON.parse(l)),
    // What a click on the notification's body sends.
    click: (id, action = 'default') => server.stdin.write(`invoke ${id} ${action}\n`),
    close: (id, reason = 2) => server.stdin.write(`close ${id} ${reason}\n`),
    stop: () => { server.stdin.end(); return stopChild(server); },
  };
}
