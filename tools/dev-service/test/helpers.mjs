// Starts a stand-in service on a free port and talks to it like the page and the agent do.
import { startDevService } from '../server.mjs';

export async function startService(t, options = {}) {
  const service = await startDevService({ port: 0, ...options });
  t.after(() => service.close());
  const base = service.url.replace(/\/$/, '');

  const call = async (method, path, token, body) => {
    const headers = token ? { Authorization: `Bearer ${token}` } : {};
    if (body !== undefined) headers['Content-Type'] = 'application/json';
    const res = await fetch(base + path, {
      method,
      headers,
      body: body === undefined ? undefined : typeof body === 'string' ? body : JSON.stringify(body),
    });
    const text = await res.text();
    let json = null;
    try {
      json = JSON.parse(text);
    } catch {}
    return { status: res.status, json, text, headers: res.headers };
  };

  const signIn = async (name) => (await call('POST', '/api/login', null, { name })).json.token;

  return { service, base, call, signIn };
}

// Reads the page's event stream and hands out its messages one at a time.
export async function openStream(base, token) {
  const ctrl = new AbortController();
  const res = await fetch(`${base}/api/stream`, { headers: { Authorization: `Bearer ${token}` }, signal: ctrl.signal });
  const reader = res.body.getReader();
  const decoder = new TextDecoder();
  let buffer = '';
  const queue = [];
  const next = async () => {
    for (;;) {
      const i = buffer.indexOf('\n\n');
      if (i >= 0) {
        const block = buffer.slice(0, i);
        buffer = buffer.slice(i + 2);
        const type = /^event: (.*)$/m.exec(block)?.[1];
        const data = /^data: (.*)$/m.exec(block)?.[1];
        if (type) return { type, data: JSON.parse(data) };
        continue;
      }
      const { value, done } = await reader.read();
      if (done) throw new Error('stream ended');
      buffer += decoder.decode(value, { stream: true });
    }
  };
  // The first message whose type and data match, skipping the others.
  const until = async (type, match = () => true) => {
    for (;;) {
      const m = await next();
      queue.push(m);
      if (m.type === type && match(m.data)) return m.data;
    }
  };
  return { status: res.status, until, close: () => ctrl.abort() };
}

// Waits until check() gives a truthy value; generous, since machines here are shared.
export async function eventually(check, { timeoutMs = 10000, everyMs = 25 } = {}) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error('condition not met in time');
    await new Promise((ok) => setTimeout(ok, everyMs));
  }
}
