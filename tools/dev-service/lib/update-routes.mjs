// The update manifest and packages under /desktop/, read from the --updates directory on every
// request, so an update can be staged or withdrawn while the service runs.
import { readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { HttpError, requireMethod, sendEmpty } from './http.mjs';
import { sessionPath } from './paths.mjs';

const MANIFEST = 'latest.json';

export async function updateRoutes(ctx, req, res, url) {
  requireMethod(req, 'GET', 'HEAD');
  let rel;
  try {
    rel = sessionPath(decodeURIComponent(url.pathname.slice('/desktop/'.length)));
  } catch {
    throw new HttpError(404, '没有这个文件');
  }
  const bytes = ctx.updatesDir ? await readFile(join(ctx.updatesDir, rel)).catch(() => null) : null;

  if (rel === MANIFEST) {
    if (!bytes) return sendEmpty(res, 204);
    // "{{origin}}" lets a staged manifest name packages on this server whatever its port.
    const text = bytes.toString('utf8').replaceAll('{{origin}}', ctx.origin());
    return send(res, req, 'application/json; charset=utf-8', Buffer.from(text));
  }
  if (!bytes) throw new HttpError(404, '没有这个文件');
  return send(res, req, 'application/octet-stream', bytes);
}

function send(res, req, type, body) {
  res.writeHead(200, { 'Content-Type': type, 'Content-Length': body.length, 'Cache-Control': 'no-store' });
  res.end(req.method === 'HEAD' ? undefined : body);
}
