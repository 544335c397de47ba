// The demo web app: one page, served at "/" and at every object route under "/o/".
import { readFile } from 'node:fs/promises';
import { HttpError, requireMethod } from './http.mjs';

const PUBLIC = new URL('../public/', import.meta.url);

const ASSETS = {
  '/app.js': ['app.js', 'text/javascript; charset=utf-8'],
  '/app.css': ['app.css', 'text/css; charset=utf-8'],
  '/favicon.svg': ['favicon.svg', 'image/svg+xml'],
};
const PAGE = ['index.html', 'text/html; charset=utf-8'];

export async function pageRoutes(ctx, req, res, url) {
  const path = url.pathname;
  const asset = path === '/' || path === '/o' || path.startsWith('/o/') ? PAGE : ASSETS[path];
  if (!asset) throw new HttpError(404, '没有这个页面');
  requireMethod(req, 'GET', 'HEAD');
  // Read on every request, so edits to the page show on reload.
  let body = await readFile(new URL(asset[0], PUBLIC));
  if (asset === PAGE && ctx.pageHead) {
    body = Buffer.from(body.toString('utf8').replace('</head>', `${ctx.pageHead}</head>`));
  }
  res.writeHead(200, {
    'Content-Type': asset[1],
    'Content-Length': body.length,
    'Cache-Control': 'no-cache',
    'X-Content-Type-Options': 'nosniff',
  });
  res.end(req.method === 'HEAD' ? undefined : body);
}
