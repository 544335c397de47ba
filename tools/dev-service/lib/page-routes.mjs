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

// The demo page's download: a text file of a known size, served as an attachment.
export const DEMO_FILE = '/files/murmelvane-demo.txt';
export function demoFileBody() {
  const line = 'Murmelvane 演示下载文件：每一行都一样，整份文件 64 KiB 多一点。\n';
  return Buffer.from(line.repeat(Math.ceil(65536 / Buffer.byteLength(line))));
}

export async function pageRoutes(ctx, req, res, url) {
  const path = url.pathname;
  if (path === DEMO_FILE) {
    requireMethod(req, 'GET', 'HEAD');
    const body = demoFileBody();
    res.writeHead(200, {
      'Content-Type': 'text/plain; charset=utf-8',
      'Content-Length': body.length,
      'Content-Disposition': 'attachment; filename="murmelvane-demo.txt"',
      'Cache-Control': 'no-store',
    });
    res.end(req.method === 'HEAD' ? undefined : body);
    return;
  }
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
