// The service side of the bridge agent's protocol, under /ai. Every call carries
// "Authorization: Bearer <token>" and acts only on the jobs and sessions of the token's user.
import { HttpError, bearerToken, readJson, requireMethod, sendJson } from './http.mjs';

export async function aiRoutes(ctx, req, res, url) {
  const { store } = ctx;
  const user = store.userOf(bearerToken(req));
  const q = url.searchParams;

  switch (url.pathname) {
    case '/ai/bridge/poll': {
      requireMethod(req, 'GET');
      const providers = (q.get('providers') ?? '').split(',').filter(Boolean);
      const answer = (job) => {
        if (job) ctx.log(`任务 ${job.id} 交给代理（${job.provider}）`);
        sendJson(res, 200, { job });
      };
      const cancel = store.poll(user, providers, ctx.pollHoldMs, answer, () => !res.destroyed);
      res.on('close', cancel);
      return;
    }
    case '/ai/bridge/event': {
      requireMethod(req, 'POST');
      const { jobId, event } = await readJson(req);
      store.addEvent(user, jobId, event);
      return sendJson(res, 200, { ok: true });
    }
    case '/ai/bridge/done': {
      requireMethod(req, 'POST');
      const body = await readJson(req);
      store.finishJob(user, body.jobId, body);
      ctx.log(`任务 ${body.jobId} ${body.ok ? '完成' : '失败'}`);
      return sendJson(res, 200, { ok: true });
    }
    case '/ai/code/files': {
      requireMethod(req, 'GET');
      return sendJson(res, 200, { files: store.listFiles(user, q.get('session')) });
    }
    case '/ai/code/raw': {
      requireMethod(req, 'GET');
      try {
        return sendJson(res, 200, { ok: true, content: store.readFile(user, q.get('session'), q.get('path')) });
      } catch (e) {
        if (e instanceof HttpError) return sendJson(res, e.status, { ok: false, error: e.message });
        throw e;
      }
    }
    case '/ai/code/write': {
      requireMethod(req, 'POST');
      const { sessionId, path, content } = await readJson(req);
      return sendJson(res, 200, { ok: true, path: store.writeFile(user, sessionId, path, content) });
    }
    default:
      throw new HttpError(404, '没有这个接口');
  }
}
