// The page's own calls under /api: sign-in, the job board and its live stream.
import { HttpError, bearerToken, readJson, requireMethod, sendJson } from './http.mjs';

const KEEPALIVE_MS = 15000;

export async function apiRoutes(ctx, req, res, url) {
  const { store } = ctx;
  const path = url.pathname;

  if (path === '/api/login') {
    requireMethod(req, 'POST');
    const { name } = await readJson(req);
    const signedIn = store.signIn(name);
    ctx.log(`${signedIn.user} 登录`);
    return sendJson(res, 200, signedIn);
  }

  const token = bearerToken(req);
  const user = store.userOf(token);

  if (path === '/api/logout') {
    requireMethod(req, 'POST');
    store.signOut(token);
    return sendJson(res, 200, { ok: true });
  }
  if (path === '/api/me') {
    requireMethod(req, 'GET');
    return sendJson(res, 200, { user, bridge: store.bridge(user) });
  }
  if (path === '/api/jobs') {
    requireMethod(req, 'GET', 'POST');
    if (req.method === 'GET') return sendJson(res, 200, { jobs: store.jobs(user) });
    const job = store.createJob(user, await readJson(req));
    ctx.log(`${user} 提交任务 ${job.id}（${job.provider}）`);
    return sendJson(res, 201, { job });
  }
  const m = /^\/api\/jobs\/([^/]+)(\/cancel)?$/.exec(path);
  if (m && !m[2]) {
    requireMethod(req, 'GET');
    return sendJson(res, 200, { job: store.jobView(user, m[1]) });
  }
  if (m) {
    requireMethod(req, 'POST');
    return sendJson(res, 200, { job: store.cancelJob(user, m[1]) });
  }
  if (path === '/api/stream') {
    requireMethod(req, 'GET');
    return stream(ctx, res, user, token);
  }
  throw new HttpError(404, '没有这个接口');
}

// Server-sent events for one user: a snapshot first, then every change as it happens. The page
// reads it with fetch (so the token travels in a header, not in the URL).
function stream(ctx, res, user, token) {
  const { store } = ctx;
  res.writeHead(200, {
    'Content-Type': 'text/event-stream; charset=utf-8',
    'Cache-Control': 'no-store',
  });
  const send = (type, data) => res.write(`event: ${type}\ndata: ${JSON.stringify(data)}\n\n`);
  send('snapshot', { user, jobs: store.jobs(user), sessions: store.sessions(user), bridge: store.bridge(user) });
  const onMessage = (who, type, data) => {
    if (who === user) send(type, data);
  };
  // A signed-out token stops seeing anything at once.
  const onRevoked = (revoked) => {
    if (revoked === token) res.end();
  };
  store.on('message', onMessage);
  store.on('revoked', onRevoked);
  const keepalive = setInterval(() => res.write(': keepalive\n\n'), KEEPALIVE_MS);
  const end = () => {
    clearInterval(keepalive);
    store.off('message', onMessage);
    store.off('revoked', onRevoked);
  };
  res.on('close', end);
  ctx.streams.add(res);
  res.on('close', () => ctx.streams.delete(res));
}
