// The test's own web server on 127.0.0.1:3007, the development shell's frontend address. Its
// pages report back to the test over HTTP (POST /report); the test waits for those reports.
//
// Port 3007 is shared by every end-to-end test file, and by other checkouts' test runs on the
// same machine, so the port itself is the lock: acquirePageServer() waits while anyone else
// listens on it. Hold one server for the whole file (before/after), not one per test, so no
// other file slips in between.
import http from 'node:http';
import { sleep, waitFor } from './wait.mjs';

export const PORT = 3007;
export const ORIGIN = `http://127.0.0.1:${PORT}`;

function listen(server, port) {
  return new Promise((resolve, reject) => {
    const onError = (error) => { server.off('listening', onListening); reject(error); };
    const onListening = () => { server.off('error', onError); resolve(); };
    server.once('error', onError);
    server.once('listening', onListening);
    server.listen(port, '127.0.0.1');
  });
}

export async function acquirePageServer({ port = PORT, timeout = 20 * 60_000 } = {}) {
  const routes = new Map();
  const reports = [];
  const commands = [];
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, `http://127.0.0.1:${port}`);
    if (req.method === 'POST' && url.pathname === '/report') {
      let body = '';
      req.setEncoding('utf8');
      req.on('data', (s) => { body += s; });
      req.on('end', () => {
        let report = null;
        try { report = JSON.parse(body); } catch { /* not ours */ }
        if (report) reports.push({ ...report, received: Date.now() });
        // A heartbeat collects the commands the test has queued for the page.
        const handed = report?.kind === 'beat' ? commands.splice(0) : [];
        res.writeHead(200, { 'content-type': 'application/json' }).end(JSON.stringify(handed));
      });
      return;
    }
    const page = routes.get(url.pathname);
    if (!page) { res.writeHead(404, { 'content-type': 'text/plain' }).end('not found'); return; }
    const html = typeof page === 'function' ? page(url, req) : page;
    res.writeHead(200, { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-store' }).end(html);
  });
  server.keepAliveTimeout = 1000;
  // While refusing, the port stays held (it is the lock) but every connection is reset at once,
  // as a service that is down would leave a client.
  let refusing = false;
  const sockets = new Set();
  server.on('connection', (socket) => {
    if (refusing) { socket.resetAndDestroy(); return; }
    sockets.add(socket);
    socket.on('close', () => sockets.delete(socket));
  });
  const deadline = Date.now() + timeout;
  for (;;) {
    try {
      await listen(server, port);
      break;
    } catch (error) {
      if (error.code !== 'EADDRINUSE' || Date.now() > deadline) throw error;
      await sleep(500);
    }
  }
  return {
    origin: `http://127.0.0.1:${port}`,
    reports,
    // Serves html (or what fn(url, req) returns) at the path.
    route(path, page) { routes.set(path, page); },
    clearReports() { reports.length = 0; commands.length = 0; },
    // Queues a command for the page: its next heartbeat hands it to window.onTestCommand.
    command(value) { commands.push(value); },
    find(pred) { return reports.find(pred); },
    // Plays a service that is down (true) or back (false).
    refuse(on) {
      refusing = on;
      if (on) for (const socket of sockets) socket.resetAndDestroy();
    },
    waitForReport(pred, { what = 'a report from the page', ...options } = {}) {
      return waitFor(() => reports.find(pred), { what, ...options });
    },
    close() {
      server.closeAllConnections();
      return new Promise((resolve) => server.close(() => resolve()));
    },
  };
}

// A script for the top of a page's <head>: the first script the page runs. It reports what the
// page found at that moment (the bootstrap globals and the page API), then heartbeats with the
// document's id, so the test can tell that the same document is still shown; each heartbeat
// brings back the commands queued with server.command() and hands them to window.onTestCommand.
export function probeScript({ beats = true } = {}) {
  return `<script>
(() => {
  const doc = Math.random().toString(36).slice(2);
  const report = (body) => fetch('/report', { method: 'POST', body: JSON.stringify({ doc, path: location.pathname + location.search, ...body }), keepalive: true })
    .then((r) => r.json()).catch(() => []);
  window.__report = report;
  report({
    kind: 'probe',
    shell: window.__MVN_SHELL__ === undefined ? null : window.__MVN_SHELL__,
    dataset: document.documentElement.dataset.mvnShell === undefined ? null : document.documentElement.dataset.mvnShell,
    api: typeof window.__MVN_API__,
    top: window === window.top,
    visibility: document.visibilityState,
  });
  ${beats ? `setInterval(() => report({ kind: 'beat', visibility: document.visibilityState })
    .then((commands) => commands.forEach((c) => window.onTestCommand && window.onTestCommand(c))), 300);` : ''}
})();
</script>`;
}

export function page(head, body = '') {
  return `<!doctype html><html><head><meta charset="utf-8">${probeScript()}${head}</head><body>${body}</body></html>`;
}
