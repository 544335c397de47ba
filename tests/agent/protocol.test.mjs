// The polling loop: how each poll answer is handled, an unreachable service, the stop request.
import assert from 'node:assert/strict';
import http from 'node:http';
import { describe, it } from 'node:test';
import { agent, job, lines, POLL_MS, polls, service, waitFor, workspace } from './harness.mjs';

const TOKEN_LINE = '[bridge] token 失效（401）——重新登录 web 换新 token';
const WARNING = /^\[bridge\] 服务端不可达：.+（继续重试）$/;
const STOP_LINE = '\n[bridge] 停止轮询（在跑的单会跑完）\n';

const gaps = (requests) => requests.slice(1).map((r, i) => r.at - requests[i].at);

describe('polling loop', { concurrency: true }, () => {
  describe('poll answers', { concurrency: true }, () => {
    const cases = [
      { name: '200 without job or with job null: polls again at once', answers: Array.from({ length: 10 }, (_, i) => ({ json: i % 2 ? { job: null } : {} })), polls: 11, pause: false, warnings: 0 },
      { name: '204: silent pause, then polls again', answers: [{ status: 204 }], polls: 2, pause: true, warnings: 0 },
      { name: '500: silent pause, then polls again', answers: [{ status: 500, text: 'upstream down' }], polls: 2, pause: true, warnings: 0 },
      { name: '200 not JSON: warning, pause, polls again', answers: [{ text: '<html>busy</html>' }], polls: 2, pause: true, warnings: 1 },
      { name: '200 with JSON null: warning, pause, polls again', answers: [{ text: 'null' }], polls: 2, pause: true, warnings: 1 },
      { name: '401: one line and exit code 2', answers: [], polls: 1, warnings: 0 },
    ];
    for (const c of cases) {
      it(c.name, async (t) => {
        const ws = await workspace(t);
        await ws.tool('claude');
        const svc = await service(t, { poll: polls(...c.answers) });
        const run = await agent(t, ws, { base: svc.base }).result();
        assert.equal(run.code, 2);
        const errors = lines(run.stderr);
        assert.equal(errors.length, c.warnings + 1, run.stderr);
        for (const warning of errors.slice(0, -1)) assert.match(warning, WARNING);
        assert.equal(errors.at(-1), TOKEN_LINE);
        const polled = svc.of('poll');
        assert.equal(polled.length, c.polls);
        assert.equal(svc.requests.length, c.polls);
        if (c.pause === true) for (const gap of gaps(polled)) assert.ok(gap >= POLL_MS - 100, `gap ${gap} ms`);
        if (c.pause === false) {
          // Ten pauses would take at least 20 s; ten round trips take far less, even on a loaded machine.
          const total = gaps(polled).reduce((a, b) => a + b, 0);
          assert.ok(total < 8 * POLL_MS, `polled again at once, not after a pause (${total} ms for 10)`);
        }
      });
    }
  });

  describe('service unreachable: the warning repeats about every 2 s and the agent keeps running', { concurrency: true }, () => {
    const closedPort = async () => {
      const server = http.createServer();
      await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
      const { port } = server.address();
      await new Promise((ok) => server.close(ok));
      return port;
    };
    const cases = [
      { name: 'nothing listens', base: async () => `http://127.0.0.1:${await closedPort()}/ai`, warning: '[bridge] 服务端不可达：fetch failed（继续重试）' },
      { name: 'base set but empty', base: async () => '', warning: '[bridge] 服务端不可达：Failed to parse URL from /bridge/poll?providers=claude（继续重试）' },
    ];
    for (const c of cases) {
      it(c.name, async (t) => {
        const ws = await workspace(t);
        await ws.tool('claude');
        const base = await c.base();
        const started = performance.now();
        const bridge = agent(t, ws, { base });
        await waitFor(() => lines(bridge.stderr).length >= 2, { what: 'two warnings' });
        assert.deepEqual(lines(bridge.stderr).slice(0, 2), [c.warning, c.warning]);
        // The second attempt comes only after a pause.
        assert.ok(performance.now() - started >= POLL_MS, 'a pause between the attempts');
        assert.ok(bridge.stdout.includes(`[bridge] 服务端 ${base} · 申报供应商：claude\n`));
        assert.equal(bridge.child.exitCode, null, 'still running');
      });
    }
  });

  describe('stop request while a poll is under way', { concurrency: true }, () => {
    const cases = [
      { name: 'the poll brings a job: it is still run, then exit 0', answer: job({ id: 'j1', provider: 'claude', task: 'late job', sessionId: 's1' }), dones: 1 },
      { name: 'the poll brings nothing: exit 0 without polling again', answer: { status: 204 }, dones: 0 },
    ];
    for (const c of cases) {
      it(c.name, async (t) => {
        const ws = await workspace(t);
        await ws.tool('claude', { run: async (h) => (h.json({ type: 'result', is_error: false, result: '' }), 0) });
        let stopped;
        const stop = new Promise((ok) => (stopped = ok));
        const svc = await service(t, { poll: polls(async () => (await stop, c.answer)) });
        const bridge = agent(t, ws, { base: svc.base });
        await waitFor(() => svc.of('poll').length === 1, { what: 'the first poll' });
        bridge.child.kill('SIGINT');
        await waitFor(() => bridge.stdout.includes(STOP_LINE), { what: 'the stop line' });
        stopped();
        const run = await bridge.result();
        assert.equal(run.code, 0);
        assert.equal(run.stderr, '');
        assert.equal(svc.of('poll').length, 1);
        assert.equal(svc.dones().length, c.dones);
        assert.ok(run.stdout.endsWith(c.dones ? '[bridge] 完成 j1\n' : STOP_LINE), run.stdout);
      });
    }
  });
});
