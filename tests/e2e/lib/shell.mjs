// Starting the real shell (the development variant, whose frontend is http://127.0.0.1:3007/)
// in a sandbox and watching it.
import { spawn } from 'node:child_process';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { makeSandbox } from './sandbox.mjs';
import { waitFor } from './wait.mjs';

export const repoDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');
export const buildDir = process.env.MVN_BUILD_DIR || path.join(repoDir, 'build');

export function startShell({ sandbox, args = [], binary = 'murmelvane-dev', env = {} }) {
  const child = spawn(path.join(buildDir, binary), args, {
    env: { ...sandbox.env, ...env },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let stdout = '';
  let stderr = '';
  child.stdout.setEncoding('utf8').on('data', (s) => { stdout += s; });
  child.stderr.setEncoding('utf8').on('data', (s) => { stderr += s; });
  const exited = new Promise((resolve) => {
    child.on('exit', (code, signal) => resolve({ code, signal }));
  });
  const running = () => child.exitCode === null && child.signalCode === null;
  return {
    pid: child.pid,
    child,
    exited,
    running,
    stdout: () => stdout,
    stderr: () => stderr,
    async stop() {
      if (!running()) return exited;
      child.kill('SIGTERM');
      const gone = await Promise.race([exited, new Promise((r) => setTimeout(() => r(null), 15_000))]);
      if (!gone) child.kill('SIGKILL');
      return exited;
    },
  };
}

// Runs body(shell, sandbox) with a shell started in a fresh sandbox: arrange(sandbox) runs before
// the start, env(sandbox) adds to the shell's environment (a private bus, say). The evidence is
// added when the body fails; the shell is stopped and the sandbox removed afterwards.
export async function withShell(t, { args = [], arrange, env, sandboxPrefix } = {}, body) {
  const sandbox = makeSandbox(sandboxPrefix);
  arrange?.(sandbox);
  const shell = startShell({ sandbox, args, env: env?.(sandbox) ?? {} });
  try {
    return await withEvidence(t, () => shell, () => body(shell, sandbox));
  } finally {
    await shell.stop();
    sandbox.remove();
  }
}

// The shell's exit, or a failure when it has not ended in time.
export function exitOf(shell, { timeout = 60_000 } = {}) {
  return waitFor(() => (shell.running() ? undefined : shell.exited), { timeout, what: 'the shell to exit' });
}

// Runs body; when it fails, a screenshot of the screen and the shell's output are added to the
// error so the failure can be seen afterwards.
export async function withEvidence(t, shellRef, body) {
  try {
    return await body();
  } catch (error) {
    const { screenshot } = await import('./x11.mjs');
    const file = await screenshot(t.fullName ?? t.name);
    const shell = shellRef();
    error.message += `\nscreenshot: ${file}`;
    if (shell) error.message += `\nshell stderr:\n${shell.stderr()}\nshell stdout:\n${shell.stdout()}`;
    throw error;
  }
}
