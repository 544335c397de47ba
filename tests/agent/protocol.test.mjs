// The polling loop: how each poll answer is handled, an unreachable service, the stop request.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import { mkdir, writeFile } from 'node:fs/promises';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { describe, it } from 'node:test';
import { serviceHealth } from '../../tools/claude-bridge/bridge.mjs';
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
      { name: '200 not JSON over several lines (a proxy page): one warning line', answers: [{ text: '<html>\n<body>\nbusy\n</body>\n</html>' }], polls: 2, pause: true, warnings: 1 },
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

  describe('service unreachable: one warning when it starts, and the agent keeps trying', { concurrency: true }, () => {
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
        const bridge = agent(t, ws, { base });
        await waitFor(() => lines(bridge.stderr).length >= 1, { what: 'the warning' });
        assert.deepEqual(lines(bridge.stderr), [c.warning]);
        assert.ok(bridge.stdout.includes(`[bridge] 服务端 ${base} · 申报供应商：claude\n`));
        assert.equal(bridge.child.exitCode, null, 'still running');
      });
    }
  });

  it('a long outage, refused and then answered 500: one line, growing pauses, one line when back, then the job and its done', async (t) => {
    const ws = await workspace(t);
    await ws.tool('claude', { run: async (h) => (h.json({ type: 'result', is_error: false, result: 'ok' }), 0) });
    let doneAnswers = 0;
    const svc = await service(t, {
      poll: polls({ status: 500 }, { status: 503 }, job({ id: 'j1', provider: 'claude', task: 'after the outage', sessionId: 's' })),
      // The result is kept until the service takes it.
      done: () => (doneAnswers++ === 0 ? { status: 502, text: 'bad gateway' } : { json: { ok: true } }),
    });
    await svc.down();
    const bridge = agent(t, ws, { base: svc.base });
    await waitFor(() => lines(bridge.stderr).length >= 1, { what: 'the first warning' });
    await svc.up();
    const run = await bridge.result();
    assert.equal(run.code, 2);
    assert.deepEqual(lines(run.stderr), ['[bridge] 服务端不可达：fetch failed（继续重试）', TOKEN_LINE]);
    const out = lines(run.stdout);
    const back = out.findIndex((l) => /^\[bridge\] 服务端已恢复（中断 [^）]+）$/.test(l));
    assert.ok(back >= 0 && out[back + 1].startsWith('[bridge] 接单 j1 · '), run.stdout);
    assert.equal(out.filter((l) => l.includes('服务端已恢复')).length, 1);
    // Each pause at least three quarters of twice the one before, from 2 s: the 2nd and 3rd
    // attempts are the first two polls that reach the service.
    const polled = svc.of('poll');
    assert.equal(polled.length, 4);
    const [second, third] = gaps(polled);
    assert.ok(second >= 0.75 * 2 * POLL_MS - 100, `second pause ${second} ms`);
    assert.ok(third >= 0.75 * 4 * POLL_MS - 100, `third pause ${third} ms`);
    assert.deepEqual(svc.dones(), [{ jobId: 'j1', ok: true, result: 'ok' }, { jobId: 'j1', ok: true, result: 'ok' }]);
  });

  describe('Ctrl+C while the service fails: exit 0 at once, not after the pause', { concurrency: true }, () => {
    const cases = [
      {
        // The pause after the fourth failed poll is at least 12 s.
        name: 'pausing after four polls answered 500',
        polls: 4,
        routes: { poll: polls(...Array.from({ length: 4 }, () => ({ status: 500 }))) },
      },
      {
        // A job of a killed agent, not reported yet: it is left for the next start.
        name: 'reporting a killed agent\'s job while nothing listens',
        polls: 0,
        left: true,
      },
    ];
    for (const c of cases) {
      it(c.name, async (t) => {
        const ws = await workspace(t);
        await ws.tool('claude');
        const svc = await service(t, c.routes);
        const left = path.join(ws.tmpReal, 'mvn-bridge-left01');
        if (c.left) {
          const gone = await new Promise((ok) => {
            const child = spawn(process.execPath, ['-e', '0']);
            child.on('exit', () => ok(child.pid));
          });
          await mkdir(left);
          await writeFile(`${left}.agent`, JSON.stringify({ pid: gone, user: os.userInfo().username, base: svc.base, jobId: 'j0' }));
          await svc.down();
        }
        const bridge = agent(t, ws, { base: svc.base });
        if (c.left) await waitFor(() => lines(bridge.stderr).length >= 1, { what: 'the warning' });
        else await waitFor(() => svc.of('poll').length === c.polls, { what: `poll ${c.polls}` });
        bridge.child.kill('SIGINT');
        const { code } = await bridge.result();
        const exitedAt = performance.now();
        assert.equal(code, 0);
        assert.ok(bridge.stdout.endsWith(STOP_LINE), bridge.stdout);
        assert.equal(svc.of('poll').length, c.polls);
        if (c.polls) {
          const last = svc.of('poll').at(-1).at;
          assert.ok(exitedAt - last < 0.75 * 8 * POLL_MS, `exited ${Math.round(exitedAt - last)} ms after the last poll`);
        }
        if (c.left) assert.ok(existsSync(left) && existsSync(`${left}.agent`), 'the left job stays for the next start');
      });
    }
  });

  // The agent's own outage bookkeeping on a simulated clock: every attempt fails and takes
  // 50 ms, for as long as the case says; then the service answers.
  describe('a long outage on a simulated clock: bounded lines, pauses that grow to a cap, reset by an answer', () => {
    const simulate = ({ minutes, quiet, random }) => {
      let now = 5_000_000;
      const start = now;
      const said = [];
      const health = serviceHealth({
        now: () => now,
        random: () => random,
        onWarn: (l) => said.push(`warn ${l}`),
        onSay: (l) => said.push(`say ${l}`),
      });
      const pauses = [];
      while (now < start + minutes * 60_000) {
        const pause = health.failed(quiet ? '应答 500' : 'fetch failed', { quiet });
        assert.equal(health.pause(), pause);
        pauses.push(pause);
        now += pause + 50;
      }
      health.answered();
      assert.equal(health.pause(), 0);
      return { said, pauses, health };
    };
    const summary = (reason) => new RegExp(`^warn 服务端仍不可用：已持续 \\d+ (小时|分)( \\d+ (分|秒))?，试了 \\d+ 次，最近一次：${reason}（继续重试）$`);
    const cases = [
      { name: 'refused for 10 minutes, shortest jitter', minutes: 10, quiet: false, random: 0, first: [2000, 3000, 6000, 12000, 24000, 30000, 30000], summaries: 3 },
      { name: 'refused for 10 minutes, longest jitter', minutes: 10, quiet: false, random: 1, first: [2500, 5000, 10000, 20000, 30000, 30000], summaries: 3 },
      { name: 'answered 500 for 10 minutes: silent until the first summary', minutes: 10, quiet: true, random: 0.5, first: [2000, 4000, 8000, 16000, 30000], summaries: 3 },
      { name: 'refused for 5 hours: summaries at most an hour apart', minutes: 300, quiet: false, random: 0.5, first: [2000, 4000, 8000], summaries: 9 },
      { name: 'a 500 blip: nothing at all', minutes: 0.1, quiet: true, random: 0.5, first: [2000, 4000], summaries: 0, silent: true },
    ];
    for (const c of cases) {
      it(c.name, () => {
        const { said, pauses, health } = simulate(c);
        assert.deepEqual(pauses.slice(0, c.first.length), c.first);
        assert.ok(Math.max(...pauses) <= 30000 && Math.min(...pauses) >= 2000);
        // About one attempt every 30 s once the cap is reached, not one every 2 s.
        assert.ok(pauses.length <= c.minutes * 2 + 8, `${pauses.length} attempts`);
        if (c.silent) return assert.deepEqual(said, []);
        const reason = c.quiet ? '应答 500' : 'fetch failed';
        const start = c.quiet ? [] : ['warn 服务端不可达：fetch failed（继续重试）'];
        assert.deepEqual(said.slice(0, start.length), start);
        const summaries = said.slice(start.length, -1);
        assert.equal(summaries.length, c.summaries, said.join('\n'));
        for (const line of summaries) assert.match(line, summary(reason));
        assert.match(said.at(-1), /^say 服务端已恢复（中断 \d+ (小时|分)( \d+ (分|秒))?）$/);
        // The next failure starts afresh: the shortest pause and, for a refusal, its line.
        said.length = 0;
        assert.ok(health.failed('fetch failed') <= 2500);
        assert.deepEqual(said, ['warn 服务端不可达：fetch failed（继续重试）']);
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
