#!/usr/bin/env node
// The local stand-in of the Murmelvane service: the demo web app, the bridge API under /ai and
// the update files under /desktop/. Everything is held in memory and gone when it stops.
//
//   node tools/dev-service/server.mjs [--port 3007] [--host 127.0.0.1] [--updates <dir>]
import { createServer } from 'node:http';
import { resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';
import { HttpError, sendJson } from './lib/http.mjs';
import { Store } from './lib/store.mjs';
import { aiRoutes } from './lib/ai-routes.mjs';
import { apiRoutes } from './lib/api-routes.mjs';
import { updateRoutes } from './lib/update-routes.mjs';
import { pageRoutes } from './lib/page-routes.mjs';

// Starts the service and resolves once it listens. Port 0 picks a free port; `url` tells which.
// `pageHead` is markup added at the end of the demo page's <head> (tests use it to watch the page).
export async function startDevService({
  host = '127.0.0.1',
  port = 3007,
  updatesDir = null,
  pollHoldMs = 20000,
  pageHead = '',
  log = () => {},
} = {}) {
  const store = new Store();
  let origin = '';
  const ctx = {
    store,
    pollHoldMs,
    pageHead,
    log,
    updatesDir: updatesDir && resolve(updatesDir),
    streams: new Set(),
    origin: () => origin,
  };
  const server = createServer((req, res) => route(ctx, req, res));
  await new Promise((ok, fail) => {
    server.once('error', fail);
    server.listen(port, host, ok);
  });
  const address = server.address();
  origin = `http://${address.family === 'IPv6' ? `[${address.address}]` : address.address}:${address.port}`;

  return {
    url: `${origin}/`,
    port: address.port,
    store,
    async close() {
      store.releaseAll();
      for (const res of ctx.streams) res.end();
      await new Promise((ok) => {
        server.close(ok);
        server.closeIdleConnections();
      });
    },
  };
}

async function route(ctx, req, res) {
  try {
    const url = new URL(req.url, 'http://localhost');
    const path = url.pathname;
    if (path.startsWith('/ai/')) return await aiRoutes(ctx, req, res, url);
    if (path.startsWith('/api/')) return await apiRoutes(ctx, req, res, url);
    if (path.startsWith('/desktop/')) return await updateRoutes(ctx, req, res, url);
    return await pageRoutes(ctx, req, res, url);
  } catch (e) {
    if (res.headersSent) return res.destroy();
    if (e instanceof HttpError) return sendJson(res, e.status, { error: e.message });
    console.error(`[dev-service] ${req.method} ${req.url?.split('?')[0]}: ${e?.stack ?? e}`);
    return sendJson(res, 500, { error: '服务内部错误' });
  }
}

function main() {
  const usage = 'usage: node tools/dev-service/server.mjs [--port 3007] [--host 127.0.0.1] [--updates <dir>]';
  let values;
  try {
    ({ values } = parseArgs({
      options: {
        port: { type: 'string', default: '3007' },
        host: { type: 'string', default: '127.0.0.1' },
        updates: { type: 'string' },
        help: { type: 'boolean', short: 'h' },
      },
    }));
  } catch (e) {
    console.error(`${e.message}\n${usage}`);
    process.exit(2);
  }
  if (values.help) {
    console.log(usage);
    return;
  }
  const port = Number(values.port);
  if (!/^\d+$/.test(values.port) || port > 65535) {
    console.error(`--port must be a number from 0 to 65535\n${usage}`);
    process.exit(2);
  }
  const log = (line) => console.log(`[dev-service] ${line}`);
  startDevService({ host: values.host, port, updatesDir: values.updates ?? null, log }).then(
    (service) => {
      console.log(`[dev-service] listening on ${service.url}`);
      if (values.updates) console.log(`[dev-service] update files from ${resolve(values.updates)}`);
      const stop = () => service.close().then(() => process.exit(0));
      process.once('SIGINT', stop);
      process.once('SIGTERM', stop);
    },
    (e) => {
      console.error(`[dev-service] cannot listen on ${values.host}:${port}: ${e.message}`);
      process.exit(1);
    },
  );
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) main();
