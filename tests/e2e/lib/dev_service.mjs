// The stand-in service on 127.0.0.1:3007, the development shell's frontend address. Port 3007
// is the e2e lock (see page_server.mjs): this waits while anyone else listens on it.
import { startDevService } from '../../../tools/dev-service/server.mjs';
import { PORT } from './page_server.mjs';
import { sleep } from './wait.mjs';

export async function acquireDevService(options = {}, { timeout = 20 * 60_000 } = {}) {
  const deadline = Date.now() + timeout;
  for (;;) {
    try {
      return await startDevService({ ...options, port: PORT });
    } catch (error) {
      if (error.code !== 'EADDRINUSE' || Date.now() > deadline) throw error;
      await sleep(500);
    }
  }
}
