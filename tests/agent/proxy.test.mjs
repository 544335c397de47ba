// The agent behind an http proxy: the service is reachable only through a recording proxy on
// 127.0.0.1 (its name, service.test, resolves nowhere else), https through CONNECT with the
// service's self-signed certificate trusted through NODE_EXTRA_CA_CERTS, http in absolute form.
// Which variables choose the proxy and which hosts NO_PROXY names, a proxy that refuses, the
// credentials kept out of the log, and the proxy variables handed on to the tool.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { describe, it } from 'node:test';
import { proxyFor } from '../../tools/claude-bridge/bridge.mjs';
import { agent, certificate, job, lines, polls, recordingProxy, service, TOKEN, waitFor, workspace } from './harness.mjs';

const TOKEN_LINE = '[bridge] token 失效（401）——重新登录 web 换新 token';

// Proxy credentials as they stand in the variable, and every form they could leak in.
const USER = 'mvn%40user';
const PASSWORD = 'p%3Ass%20w0rd';
const CREDENTIALS = 'mvn@user:p:ss w0rd';
const SECRETS = [PASSWORD, 'p:ss w0rd', 'p:ss', Buffer.from(CREDENTIALS).toString('base64')];
const withCredentials = (proxy) => `http://${USER}:${PASSWORD}@127.0.0.1:${proxy.port}`;

function assertNoSecrets(run) {
  for (const secret of SECRETS) {
    assert.equal(run.stdout.includes(secret) || run.stderr.includes(secret), false, `"${secret}" in the output`);
  }
}

// A service that only the proxy reaches as service.test, over https (with a certificate for
// service.test) or http, and a claude that writes a file and ends with a result.
async function behindProxy(t, { scheme = 'https', routes = {}, credentials = CREDENTIALS } = {}) {
  const ws = await workspace(t);
  await ws.tool('claude', {
    run: async (h) => {
      const names = ['https_proxy', 'HTTPS_PROXY', 'http_proxy', 'NO_PROXY', 'MVN_TOKEN'];
      const seen = Object.fromEntries(names.map((n) => [n, process.env[n] ?? null]));
      h.fs.writeFileSync(h.path.join(process.env.STANDIN_SIGNALS, 'env.json'), JSON.stringify(seen));
      h.write('index.html', '<h1>经代理</h1>');
      h.json({ type: 'assistant', message: { content: [{ type: 'text', text: '写好了' }] } });
      h.json({ type: 'result', is_error: false, result: 'done' });
      return 0;
    },
  });
  const cert = scheme === 'https' ? certificate(ws.root, 'service.test') : undefined;
  const svc = await service(
    t,
    {
      poll: polls(job({ id: 'j1', provider: 'claude', task: 'via proxy', sessionId: 's1' })),
      files: () => ({ json: { files: ['old.txt'] } }),
      raw: () => ({ json: { ok: true, content: 'pulled through the proxy' } }),
      ...routes,
    },
    { tls: cert },
  );
  // Connections stay open however slow the machine: whether they are kept shows in the count.
  svc.server.keepAliveTimeout = 0;
  const port = scheme === 'https' ? 443 : 80;
  const proxy = await recordingProxy(t, { hosts: { [`service.test:${port}`]: svc.port }, credentials });
  const env = { NODE_EXTRA_CA_CERTS: cert?.certFile ?? '' };
  return { ws, svc, proxy, env, base: `${scheme}://service.test/ai` };
}

const toolEnv = (ws) => JSON.parse(readFileSync(path.join(ws.signals, 'env.json'), 'utf8'));

describe('through a proxy', { concurrency: true }, () => {
  it('https: every request of a job goes through a CONNECT tunnel with the credentials; lower case wins; the tool gets the proxy variables and no token', async (t) => {
    const { ws, svc, proxy, env, base } = await behindProxy(t);
    const https_proxy = withCredentials(proxy);
    const NO_PROXY = 'localhost,127.0.0.1,::1,.example.com,service.test:8443';
    const run = await agent(t, ws, { base, env: { ...env, https_proxy, HTTPS_PROXY: 'http://127.0.0.1:9', NO_PROXY } }).result();
    assert.equal(run.code, 2);
    assert.equal(run.stderr, `${TOKEN_LINE}\n`, 'not one failed attempt');
    assert.ok(run.stdout.includes(`[bridge] 经 https_proxy 的代理 http://127.0.0.1:${proxy.port} 连接服务端\n`), run.stdout);
    assert.ok(run.stdout.includes('[bridge] 完成 j1\n'), run.stdout);
    assertNoSecrets(run);

    // The service heard the whole job, and only the proxy can reach it.
    assert.deepEqual([...new Set(svc.requests.map((r) => r.route))].sort(), ['done', 'event', 'files', 'poll', 'raw', 'write']);
    for (const r of svc.requests) {
      assert.equal(r.headers.host, 'service.test');
      assert.equal(r.headers.authorization, `Bearer ${TOKEN}`);
      assert.equal(r.headers['proxy-authorization'], undefined, 'the proxy credentials stay with the proxy');
    }
    assert.deepEqual(svc.dones(), [{ jobId: 'j1', ok: true, result: 'done' }]);
    assert.deepEqual(svc.uploads(), [{ sessionId: 's1', path: 'index.html', content: '<h1>经代理</h1>' }]);
    assert.deepEqual(ws.runs()[0].tree, { 'old.txt': 'pulled through the proxy' });
    const authorization = `Basic ${Buffer.from(CREDENTIALS).toString('base64')}`;
    assert.ok(proxy.connects.length > 0);
    for (const c of proxy.connects) assert.deepEqual(c, { target: 'service.test:443', host: 'service.test:443', authorization, status: 0 });
    assert.ok(proxy.connects.length < svc.requests.length, `connections are kept: ${proxy.connects.length} tunnels for ${svc.requests.length} requests`);

    assert.deepEqual(toolEnv(ws), { https_proxy, HTTPS_PROXY: 'http://127.0.0.1:9', http_proxy: null, NO_PROXY, MVN_TOKEN: null });
  });

  it('a connection left unused is closed by the agent after a few seconds, and the next request opens a new tunnel', async (t) => {
    const { ws, svc, proxy, env, base } = await behindProxy(t, { credentials: null });
    // The tool stays silent until the agent has closed its tunnel, then writes a file.
    await ws.tool('claude', {
      run: async (h) => {
        await h.waitFor('go');
        h.write('late.txt', 'after the tunnel closed');
        h.json({ type: 'result', is_error: false, result: '' });
        return 0;
      },
    });
    const bridge = agent(t, ws, { base, env: { ...env, HTTPS_PROXY: proxy.url } });
    await waitFor(() => ws.runs().length === 1 && proxy.connects.length > 0 && proxy.open() === 0, { what: 'the idle tunnel to close', timeout: 180000 });
    const before = proxy.connects.length;
    await ws.signal('go');
    const run = await bridge.result();
    assert.equal(run.code, 2);
    assert.deepEqual(svc.uploads().map((u) => u.path), ['late.txt']);
    assert.ok(proxy.connects.length > before, 'a new tunnel for the requests after the pause');
  });

  describe('a refusing proxy is a failed attempt with its answer in the line, and the agent resumes once it is fixed', { concurrency: true }, () => {
    const cases = [
      { name: 'CONNECT answered 407', scheme: 'https', refusal: 407, says: 'CONNECT service.test:443 应答 407 Proxy Authentication Required' },
      { name: 'CONNECT answered 502', scheme: 'https', refusal: 502, says: 'CONNECT service.test:443 应答 502 Bad Gateway' },
      { name: 'proxy not listening', scheme: 'https', down: true, says: (proxy) => `connect ECONNREFUSED 127.0.0.1:${proxy.port}` },
      { name: 'absolute-form request answered 407', scheme: 'http', refusal: 407, says: '应答 407 Proxy Authentication Required' },
    ];
    for (const c of cases) {
      it(c.name, async (t) => {
        const { ws, svc, proxy, env, base } = await behindProxy(t, { scheme: c.scheme });
        if (c.down) await proxy.down();
        else proxy.refusal = c.refusal;
        const variable = c.scheme === 'https' ? 'HTTPS_PROXY' : 'HTTP_PROXY';
        const bridge = agent(t, ws, { base, env: { ...env, [variable]: withCredentials(proxy) } });
        const says = typeof c.says === 'function' ? c.says(proxy) : c.says;
        const line = `[bridge] 服务端不可达：经代理 http://127.0.0.1:${proxy.port}：${says}（继续重试）`;
        await waitFor(() => bridge.stderr.includes(line), { what: 'the failed attempt', timeout: 180000 });
        assert.equal(svc.requests.length, 0);
        if (c.down) await proxy.up();
        else proxy.refusal = null;

        const run = await bridge.result();
        assert.equal(run.code, 2);
        assert.deepEqual(lines(run.stderr), [line, TOKEN_LINE], 'one line for the outage');
        assert.match(run.stdout, /\n\[bridge\] 服务端已恢复（中断 \d+ 秒）\n/);
        assert.deepEqual(svc.dones(), [{ jobId: 'j1', ok: true, result: 'done' }]);
        assert.ok(svc.requests.every((r) => r.headers.host === 'service.test'));
        assertNoSecrets(run);
        if (c.scheme === 'http') {
          // Each request went to the proxy in absolute form.
          assert.deepEqual(proxy.forwards.filter((f) => f.status === 0).map((f) => f.url), svc.requests.map((r) => `http://service.test${r.url}`));
        }
      });
    }
  });

  it("https: the service's certificate is checked against its name through the tunnel", async (t) => {
    const { ws, svc, env } = await behindProxy(t, { credentials: null });
    // other.test leads to the same service, whose certificate is for service.test only.
    const proxy = await recordingProxy(t, { hosts: { 'other.test:443': svc.port } });
    const bridge = agent(t, ws, { base: 'https://other.test/ai', env: { ...env, HTTPS_PROXY: proxy.url } });
    const line = await waitFor(() => lines(bridge.stderr).find((l) => l.startsWith('[bridge] 服务端不可达：')), { what: 'the failed attempt' });
    assert.equal(
      line,
      `[bridge] 服务端不可达：经代理 ${proxy.url}：Hostname/IP does not match certificate's altnames: Host: other.test. is not in the cert's altnames: DNS:service.test（继续重试）`,
    );
    assert.equal(proxy.connects.length > 0 && proxy.connects.every((c) => c.status === 0), true, 'the tunnel was open');
    assert.equal(svc.requests.length, 0, 'no request was sent to a host that could not prove its name');
  });

  describe('NO_PROXY through the real agent: a listed host is reached directly, 127.0.0.1 only when listed', { concurrency: true }, () => {
    const cases = [
      { name: 'listed with its port', noProxy: (port) => `localhost, 127.0.0.1:${port}`, via: false },
      { name: 'loopback not listed', noProxy: () => 'localhost,::1,127.0.0.1:1,*.example.com', via: true },
    ];
    for (const c of cases) {
      it(c.name, async (t) => {
        const ws = await workspace(t);
        await ws.tool('claude', { run: async (h) => (h.json({ type: 'result', is_error: false, result: 'ok' }), 0) });
        const svc = await service(t, { poll: polls(job({ id: 'j1', provider: 'claude', task: 't', sessionId: 's' })) });
        const proxy = await recordingProxy(t, { hosts: { [`127.0.0.1:${svc.port}`]: svc.port } });
        const run = await agent(t, ws, { base: svc.base, env: { http_proxy: proxy.url, NO_PROXY: c.noProxy(svc.port) } }).result();
        assert.equal(run.code, 2);
        assert.equal(run.stderr, `${TOKEN_LINE}\n`);
        assert.deepEqual(svc.dones(), [{ jobId: 'j1', ok: true, result: 'ok' }]);
        if (c.via) {
          assert.ok(run.stdout.includes(`[bridge] 经 http_proxy 的代理 ${proxy.url} 连接服务端\n`), run.stdout);
          assert.deepEqual(proxy.forwards.map((f) => f.url), svc.requests.map((r) => `http://127.0.0.1:${svc.port}${r.url}`));
        } else {
          assert.ok(run.stdout.includes('[bridge] 服务端在 NO_PROXY 之列，不经代理\n'), run.stdout);
          assert.deepEqual(proxy.forwards, []);
        }
      });
    }
  });
});

describe('which proxy a service address gets', () => {
  const P = 'http://proxy.corp:3128';
  const ok = (variable, { shown = P, authorization = null, host = 'proxy.corp', port = 3128 } = {}) => ({ variable, shown, authorization, host, port });
  const basic = (credentials) => `Basic ${Buffer.from(credentials).toString('base64')}`;
  const cases = [
    // The variables: by scheme, lower case first, empty as unset.
    ['https://svc.example/ai', { HTTPS_PROXY: P }, ok('HTTPS_PROXY')],
    ['https://svc.example/ai', { https_proxy: P, HTTPS_PROXY: 'http://other:1' }, ok('https_proxy')],
    ['https://svc.example/ai', { https_proxy: ' ', HTTPS_PROXY: P }, ok('HTTPS_PROXY')],
    ['https://svc.example/ai', { HTTP_PROXY: P, http_proxy: P }, 'direct'],
    ['http://svc.example/ai', { HTTP_PROXY: P }, ok('HTTP_PROXY')],
    ['http://svc.example/ai', { HTTPS_PROXY: P }, 'direct'],
    ['https://svc.example/ai', {}, 'direct'],
    // The value: host[:port] alone is http, the port defaults to 80, credentials are decoded.
    ['https://svc.example/ai', { HTTPS_PROXY: 'proxy.corp:3128' }, ok('HTTPS_PROXY')],
    ['https://svc.example/ai', { HTTPS_PROXY: 'http://proxy.corp' }, ok('HTTPS_PROXY', { shown: 'http://proxy.corp', port: 80 })],
    ['https://svc.example/ai', { HTTPS_PROXY: 'http://[::1]:8080/' }, ok('HTTPS_PROXY', { shown: 'http://[::1]:8080', host: '::1', port: 8080 })],
    ['https://svc.example/ai', { HTTPS_PROXY: 'http://a%40b:c%3Ad@proxy.corp:3128' }, ok('HTTPS_PROXY', { authorization: basic('a@b:c:d') })],
    ['https://svc.example/ai', { HTTPS_PROXY: 'http://only-user@proxy.corp:3128' }, ok('HTTPS_PROXY', { authorization: basic('only-user:') })],
    // What cannot be used is refused without quoting the setting.
    ['https://svc.example/ai', { HTTPS_PROXY: 'socks5://u:secret@proxy.corp:1080' }, /^HTTPS_PROXY 是 socks5 代理，只支持 http:\/\/ 代理$/],
    ['https://svc.example/ai', { HTTPS_PROXY: 'https://u:secret@proxy.corp' }, /^HTTPS_PROXY 是 https 代理，只支持 http:\/\/ 代理$/],
    ['https://svc.example/ai', { HTTPS_PROXY: 'http://u:secret@proxy.corp:99999' }, /^HTTPS_PROXY 不是有效的代理地址$/],
    ['https://svc.example/ai', { HTTPS_PROXY: 'http://u:secret%zz@proxy.corp' }, /^HTTPS_PROXY 里的用户名或密码编码有误$/],
    // NO_PROXY: names, domains, "*", ports, addresses, blocks; loopback only when listed.
    ['https://svc.example/ai', { HTTPS_PROXY: P, NO_PROXY: 'SVC.Example' }, 'NO_PROXY'],
    ['https://svc.example./ai', { HTTPS_PROXY: P, NO_PROXY: 'svc.example' }, 'NO_PROXY'],
    ['https://a.b.svc.example/ai', { HTTPS_PROXY: P, NO_PROXY: 'svc.example' }, 'NO_PROXY'],
    ['https://svc.example/ai', { HTTPS_PROXY: P, NO_PROXY: '.svc.example' }, 'NO_PROXY'],
    ['https://a.svc.example/ai', { HTTPS_PROXY: P, NO_PROXY: '*.svc.example' }, 'NO_PROXY'],
    ['https://notsvc.example/ai', { HTTPS_PROXY: P, NO_PROXY: 'svc.example,.svc.example' }, ok('HTTPS_PROXY')],
    ['https://svc.example/ai', { HTTPS_PROXY: P, NO_PROXY: 'a.example  ,, *' }, 'NO_PROXY'],
    ['https://svc.example/ai', { HTTPS_PROXY: P, NO_PROXY: 'other.example svc.example' }, 'NO_PROXY'],
    ['https://svc.example/ai', { HTTPS_PROXY: P, NO_PROXY: 'svc.example:443' }, 'NO_PROXY'],
    ['https://svc.example:8443/ai', { HTTPS_PROXY: P, NO_PROXY: 'svc.example:443' }, ok('HTTPS_PROXY')],
    ['https://svc.example/ai', { HTTPS_PROXY: P, no_proxy: 'svc.example', NO_PROXY: 'other.example' }, 'no_proxy'],
    ['https://svc.example/ai', { HTTPS_PROXY: P, no_proxy: 'other.example', NO_PROXY: 'svc.example' }, ok('HTTPS_PROXY')],
    ['https://10.1.2.3/ai', { HTTPS_PROXY: P, NO_PROXY: '10.0.0.0/8' }, 'NO_PROXY'],
    ['https://11.1.2.3/ai', { HTTPS_PROXY: P, NO_PROXY: '10.0.0.0/8,svc.example' }, ok('HTTPS_PROXY')],
    ['https://[fe80::1]/ai', { HTTPS_PROXY: P, NO_PROXY: 'fe80::/10' }, 'NO_PROXY'],
    ['https://[::1]:8443/ai', { HTTPS_PROXY: P, NO_PROXY: '[::1]:8443' }, 'NO_PROXY'],
    ['https://[0:0::1]/ai', { HTTPS_PROXY: P, NO_PROXY: '0::1' }, 'NO_PROXY'],
    ['https://127.0.0.1/ai', { HTTPS_PROXY: P, NO_PROXY: '127.0.0.1' }, 'NO_PROXY'],
    ['https://127.0.0.1/ai', { HTTPS_PROXY: P, NO_PROXY: '127.0.0.0/33,127.0.0.2' }, ok('HTTPS_PROXY')],
    ['https://localhost/ai', { HTTPS_PROXY: P, NO_PROXY: '127.0.0.1,::1' }, ok('HTTPS_PROXY')],
    ['https://127.0.0.1/ai', { HTTPS_PROXY: P }, ok('HTTPS_PROXY')],
    ['https://[::1]/ai', { HTTPS_PROXY: P, NO_PROXY: 'localhost' }, ok('HTTPS_PROXY')],
  ];
  for (const [address, env, expected] of cases) {
    it(`${address} with ${JSON.stringify(env)}`, () => {
      const url = new URL(address);
      if (expected instanceof RegExp) {
        assert.throws(() => proxyFor(url, env), (e) => expected.test(e.message) && !e.message.includes('secret'));
        return;
      }
      const { proxy, bypassedBy } = proxyFor(url, env);
      if (typeof expected === 'string') {
        assert.equal(proxy, null);
        assert.equal(bypassedBy, expected === 'direct' ? undefined : expected);
        return;
      }
      assert.deepEqual(proxy, expected);
    });
  }
});
