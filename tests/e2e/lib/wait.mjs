// Waiting for conditions by polling, with time-outs generous enough for a loaded machine.
import { setTimeout as sleep } from 'node:timers/promises';

export const LONG = Number(process.env.MVN_E2E_TIMEOUT_MS || 90_000);

// Polls fn until it returns a value other than undefined/false/null; returns that value.
export async function waitFor(fn, { timeout = LONG, interval = 100, what = 'a condition' } = {}) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const value = await fn();
    if (value !== undefined && value !== false && value !== null) return value;
    if (Date.now() > deadline) throw new Error(`timed out after ${timeout} ms waiting for ${what}`);
    await sleep(interval);
  }
}

export { sleep };
