// Running jobs: the tool's command line and environment, the fallback choice, the prompt, the
// pulled files, the tool's output as events, done, abandoned jobs and the stop request.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import { chown, mkdir, rm, writeFile } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { describe, it } from 'node:test';
import { agent, job, lifelines, lines, POLL_MS, polls, service, TOKEN, waitFor, workspace } from './harness.mjs';
import { RUNS, STDERR_TAILS } from './recorded_runs.mjs';

const TOKEN_LINE = '[bridge] token 失效（401）——重新登录 web 换新 token';
const STOP_LINE = '\n[bridge] 停止轮询（在跑的单会跑完）\n';

const prompt = (task, n) =>
  [
    task,
    '',
    '约束（Murmelvane Code 工作台的沙箱规矩）：',
    '- 产出纯静态、自包含的单页应用：index.html 为入口，CSS/JS 可拆文件但只用相对路径。',
    '- 不依赖构建步骤、不依赖 npm 包、不发网络请求——iframe 直接打开就能跑。',
    '- 只在当前目录读写文件。界面用中文，做完自查一遍再停。',
    ...(n > 0 ? [`- 目录里已有 ${n} 个文件是现状，在其基础上改，不要无脑重写。`] : []),
  ].join('\n');

const jobs = (...list) => polls(...list.map(job));

describe('jobs', { concurrency: true }, () => {
  it('each provider row: its command line, the environment without the token, done and the log lines', async (t) => {
    const ws = await workspace(t);
    // Claude's stream always ends with a result line.
    await ws.tools(['claude', 'codex', 'gemini', 'copilot', 'qwen'], {
      run: async (h) => (h.bin === 'claude' && h.json({ type: 'result', is_error: false, result: '' }), 0),
    });
    const longTask = '做一个番茄钟：开始、暂停、重置三个按钮，倒计时结束时页面标题闪烁提示，界面要清爽好看';
    const rows = [
      ['claude', 'Claude 订阅（Claude Code）', (p) => ['-p', p, '--allowedTools', 'Write', 'Edit', 'Read', '--permission-mode', 'acceptEdits', '--output-format', 'stream-json', '--verbose']],
      ['codex', 'ChatGPT 订阅（Codex CLI）', (p) => ['exec', '-s', 'workspace-write', '--skip-git-repo-check', '--ephemeral', '--json', p]],
      ['gemini', 'Google 订阅（Gemini CLI）', (p) => ['-p', p, '--skip-trust', '--approval-mode', 'auto_edit', '-o', 'stream-json']],
      ['copilot', 'GitHub Copilot（Copilot CLI）', (p) => ['-p', p, '--allow-all-tools']],
      ['qwen', '通义订阅（Qwen Code）', (p) => ['--approval-mode', 'auto-edit', '-o', 'stream-json', p]],
    ];
    const svc = await service(t, {
      poll: jobs(...rows.map(([key]) => ({ id: `j-${key}`, provider: key, task: `${key}: ${longTask}`, sessionId: `s-${key}` }))),
    });
    const run = await agent(t, ws, { base: svc.base }).result();
    assert.equal(run.code, 2, 'a 401 after jobs still ends the agent');
    assert.equal(run.stderr, `${TOKEN_LINE}\n`);

    const runs = ws.runs();
    assert.deepEqual(runs.map((r) => r.bin), rows.map(([key]) => key));
    for (const [i, [key, label, args]] of rows.entries()) {
      const task = `${key}: ${longTask}`;
      assert.deepEqual(runs[i].argv, args(prompt(task, 0)), key);
      assert.equal(runs[i].token, null, 'the tool never sees MVN_TOKEN');
      assert.equal(runs[i].mark, 'inherited', 'the rest of the environment is passed on');
      assert.match(runs[i].cwd, new RegExp(`^${ws.tmpReal}/mvn-bridge-[^/]{6}$`), 'the job directory in real-path form');
      assert.ok(run.stdout.includes(`[bridge] 接单 j-${key} · ${label} · ${task.slice(0, 40)}\n[bridge] 完成 j-${key}\n`), run.stdout);
    }
    assert.equal(new Set(runs.map((r) => r.cwd)).size, 5, 'a fresh directory per job');
    assert.deepEqual(await ws.jobDirsLeft(), []);
    assert.deepEqual(svc.of('done').map((r) => r.body), rows.map(([key]) => `{"jobId":"j-${key}","ok":true,"result":""}`));

    // Every request: the bearer token; JSON bodies only on POST.
    for (const r of svc.requests) {
      assert.equal(r.headers.authorization, `Bearer ${TOKEN}`);
      if (r.method === 'POST') assert.equal(r.headers['content-type'], 'application/json');
      else assert.equal(r.headers['content-type'], undefined);
    }
    assert.deepEqual(svc.of('files').map((r) => r.url), rows.map(([key]) => `/ai/code/files?session=s-${key}`));
  });

  describe('the provider that runs a job', { concurrency: true }, () => {
    const cases = [
      { name: 'claude available: unknown providers fall back to it', tools: ['codex', 'gemini', 'claude'], asked: ['copilot', 'gemini', undefined], ran: ['claude', 'gemini', 'claude'] },
      { name: 'without claude: the first available in registry order', tools: ['qwen', 'codex'], asked: ['claude', 'qwen', 'nope'], ran: ['codex', 'qwen', 'codex'] },
      { name: 'only qwen: every job runs with qwen', tools: ['qwen'], asked: ['claude', 'copilot'], ran: ['qwen', 'qwen'] },
    ];
    for (const c of cases) {
      it(c.name, async (t) => {
        const ws = await workspace(t);
        await ws.tools(c.tools);
        const svc = await service(t, { poll: jobs(...c.asked.map((provider, i) => ({ id: `j${i}`, provider, task: 't', sessionId: 's' }))) });
        const run = await agent(t, ws, { base: svc.base }).result();
        assert.equal(run.code, 2);
        assert.deepEqual(ws.runs().map((r) => r.bin), c.ran);
        assert.equal(run.stderr, `${TOKEN_LINE}\n`, 'a fallback is not reported');
      });
    }
  });

  it('pulled files and the prompt: N counts the listed paths, fetched files are written', async (t) => {
    const raw = {
      'index.html': { json: { ok: true, content: '<h1>番茄钟</h1>\n' } },
      'css/app.css': { json: { ok: true, content: 'body { margin: 0 }' } },
      'gone.js': { json: { ok: false, error: 'not found' } },
      'num.js': { json: { ok: true, content: 5 } },
      'odd.js': { text: 'not json' },
    };
    const cases = [
      { name: 'four listed, two fetchable', files: { json: { files: ['index.html', 'css/app.css', 'gone.js', 'num.js'] } }, n: 4, tree: { 'index.html': '<h1>番茄钟</h1>\n', 'css/app.css': 'body { margin: 0 }' } },
      { name: 'three listed, one answer not JSON', files: { json: { files: ['odd.js', 'index.html', 'gone.js'] } }, n: 3, tree: { 'index.html': '<h1>番茄钟</h1>\n' } },
      { name: 'list not JSON', files: { text: '<html>' }, n: 0, tree: {} },
      { name: 'files not an array', files: { json: { files: 'index.html' } }, n: 0, tree: {} },
      { name: 'list answered 401', files: { status: 401, json: { error: 'login' } }, n: 0, tree: {} },
    ];
    const ws = await workspace(t);
    await ws.tool('claude');
    const svc = await service(t, {
      poll: jobs(...cases.map((c, i) => ({ id: `j${i}`, provider: 'claude', task: `改一下标题 ${i}`, sessionId: `sess-${i}` }))),
      files: (r) => cases[Number(r.query.session.slice(5))].files,
      raw: (r) => raw[r.query.path],
    });
    const run = await agent(t, ws, { base: svc.base }).result();
    assert.equal(run.code, 2);
    const runs = ws.runs();
    for (const [i, c] of cases.entries()) {
      assert.equal(runs[i].argv[1], prompt(`改一下标题 ${i}`, c.n), c.name);
      assert.deepEqual(runs[i].tree, c.tree, c.name);
    }
    assert.deepEqual(svc.uploads(), [], 'pulled files are not uploaded back');
    for (const r of svc.of('raw')) assert.equal(r.query.session, svc.of('files').findLast((f) => f.at < r.at).query.session);
  });

  it('Claude stream-json: text and tool calls, generic members, raw lines, the result; stderr passed through', async (t) => {
    const ws = await workspace(t);
    await ws.tool('claude', {
      run: async (h) => {
        h.json({ type: 'system', subtype: 'init', session_id: 'abc' });
        h.json({
          type: 'assistant',
          message: {
            content: [
              { type: 'text', text: '我先看看目录' },
              { type: 'tool_use', id: 'tu1', name: 'Write', input: { file_path: h.path.join(h.cwd, 'src', 'app.js'), content: 'x' } },
              { type: 'text', text: '' },
              { type: 'tool_use', id: 'tu2', name: 'Bash', input: { command: 'ls' } },
              { type: 'tool_use', id: 'tu3', name: 'Read', input: { file_path: '/etc/hosts' } },
              { type: 'thinking', thinking: 'hmm' },
            ],
          },
        });
        h.line('plain \x1b[1;31mred\x1b[0m text');
        h.line('   ');
        h.line('');
        h.json({ type: 'user', text: 'generic text member' });
        h.json({ type: 'event', msg: { text: 'from msg' } });
        h.json({ type: 'event', msg: { text: '' } });
        for (const v of [42, null, 'a string', [1, 2], { type: 'assistant', message: { content: 'not an array' } }]) h.json(v);
        h.err('warning: slow disk\n');
        h.json({ type: 'result', is_error: false, result: 'all done' });
        h.out(JSON.stringify({ text: 'a last line without a line break is never handled' }));
        return 0;
      },
    });
    // Progress events may still be in flight after done: the 401 waits until all have arrived.
    const svc = await service(t, {
      poll: polls(job({ id: 'j1', provider: 'claude', task: 'go', sessionId: 's' }), async (r, svc) => {
        await waitFor(() => svc.events().length >= 7 && svc.dones().length === 1, { what: 'every event and done' });
        return { status: 401 };
      }),
    });
    const run = await agent(t, ws, { base: svc.base }).result();
    assert.equal(run.code, 2);
    const events = [
      { type: 'assistant', delta: '我先看看目录' },
      { type: 'tool.call', call_id: 'tu1', tool_name: 'Write', args: { path: 'src/app.js' } },
      { type: 'tool.call', call_id: 'tu2', tool_name: 'Bash', args: { path: '' } },
      { type: 'tool.call', call_id: 'tu3', tool_name: 'Read', args: { path: 'hosts' } },
      { type: 'assistant', delta: 'plain red text\n' },
      { type: 'assistant', delta: 'generic text member' },
      { type: 'assistant', delta: 'from msg' },
    ].map((event) => JSON.stringify({ jobId: 'j1', event }));
    const sent = svc.of('event').map((r) => r.body);
    assert.deepEqual([...sent].sort(), [...events].sort());
    // The blocks of one line go out one after another, in order.
    assert.deepEqual(sent.filter((b) => events.slice(0, 4).includes(b)), events.slice(0, 4));
    assert.deepEqual(svc.of('done').map((r) => r.body), ['{"jobId":"j1","ok":true,"result":"all done"}']);
    assert.equal(run.stderr, `[claude] warning: slow disk\n${TOKEN_LINE}\n`);
  });

  it('copilot: every non-blank line is a delta ending in "\\n", colour sequences removed, result empty', async (t) => {
    const ws = await workspace(t);
    await ws.tool('copilot', {
      run: async (h) => {
        h.line('\x1b[32m●\x1b[0m Reading index.html');
        h.out('CRLF line\r\n');
        h.line('  \t');
        h.line('{"text":"not parsed"}');
        h.line('\x1b]0;title\x07other escapes stay');
        h.out('a tail without a line break');
        return 0;
      },
    });
    const svc = await service(t, {
      poll: polls(job({ id: 'j1', provider: 'claude', task: 'go', sessionId: 's' }), async (r, svc) => {
        await waitFor(() => svc.events().length >= 4 && svc.dones().length === 1, { what: 'every event and done' });
        return { status: 401 };
      }),
    });
    const run = await agent(t, ws, { base: svc.base }).result();
    assert.equal(run.code, 2);
    const deltas = svc.events().map((e) => e.event.delta);
    assert.deepEqual(deltas.sort(), ['● Reading index.html\n', 'CRLF line\r\n', '{"text":"not parsed"}\n', '\x1b]0;title\x07other escapes stay\n'].sort());
    assert.deepEqual(svc.dones(), [{ jobId: 'j1', ok: true, result: '' }]);
  });

  it('done: the exit code, the last result line and is_error decide', async (t) => {
    const ws = await workspace(t);
    const run = async (h) => {
      const result = (is_error, text) => h.json({ type: 'result', is_error, result: text });
      switch (h.task) {
        case 'exit 3 without result': return 3;
        case 'is_error true': return result(true, 'boom'), 0;
        case 'is_error true, empty text': return result(true, ''), 0;
        case 'exit 1 with a result': return result(false, 'partial'), 1;
        case 'killed by a signal': return process.kill(process.pid, 'SIGKILL');
        case 'a later result replaces an earlier one': return result(true, 'bad'), result(false, 'good'), 0;
        case 'result not a string': return result(false, 42), 0;
        case 'result null': return result(false, null), 0;
        case 'is_error not exactly true': return result('true', 'fine'), 0;
        case 'not signed in': return h.err('\x1b[31mError:\x1b[0m Not logged in\n\n  \n'), 1;
        case 'stderr in pieces': return h.err('loading…\nfirst'), await h.sleep(50), h.err(' reason\r\n'), 41;
        case 'a long reason': return h.err(`${'长'.repeat(250)}\t${'x'.repeat(250)}\n`), 2;
        case 'error message of the result line': return h.err('noise\n'), h.json({ type: 'result', is_error: true, error: { message: 'Quota\nexceeded' } }), 1;
        case 'exit 0 without a result line': return 0;
        case 'interrupted, a word on stderr': return h.err('Interrupted by user\n'), 0;
      }
      return 99;
    };
    await ws.tools(['claude', 'codex', 'gemini', 'qwen'], { run });
    const cases = [
      ['exit 3 without result', 'qwen', { ok: false, error: 'qwen 退出码 3' }],
      ['is_error true', 'claude', { ok: false, error: 'boom' }],
      ['is_error true, empty text', 'claude', { ok: false, error: 'claude 退出码 0' }],
      ['exit 1 with a result', 'claude', { ok: false, error: 'partial' }],
      ['killed by a signal', 'claude', { ok: false, error: 'claude 被信号 SIGKILL 终止' }],
      ['a later result replaces an earlier one', 'claude', { ok: true, result: 'good' }],
      ['result not a string', 'claude', { ok: true, result: '42' }],
      ['result null', 'claude', { ok: true, result: '' }],
      ['is_error not exactly true', 'claude', { ok: true, result: 'fine' }],
      // The reason follows the exit code: the last non-empty line of standard error, or the
      // result line's error message, as one line of at most 300 characters.
      ['not signed in', 'codex', { ok: false, error: 'codex 退出码 1：Error: Not logged in' }],
      ['stderr in pieces', 'gemini', { ok: false, error: 'gemini 退出码 41：first reason' }],
      ['a long reason', 'codex', { ok: false, error: `codex 退出码 2：${'长'.repeat(250)} ${'x'.repeat(49)}` }],
      ['error message of the result line', 'qwen', { ok: false, error: 'qwen 退出码 1：Quota exceeded' }],
      // Claude's stream ends with a result line: exiting without one (as it does when
      // interrupted) is a failure, whatever the exit code.
      ['exit 0 without a result line', 'claude', { ok: false, error: 'claude 退出码 0：没有结果行就退出了（可能被中断）' }],
      ['interrupted, a word on stderr', 'claude', { ok: false, error: 'claude 退出码 0：Interrupted by user' }],
      ['exit 0 without a result line', 'codex', { ok: true, result: '' }],
    ];
    const svc = await service(t, { poll: jobs(...cases.map(([task, provider], i) => ({ id: `j${i}`, provider, task, sessionId: 's' }))) });
    const result = await agent(t, ws, { base: svc.base }).result();
    assert.equal(result.code, 2);
    assert.deepEqual(svc.dones(), cases.map(([, , done], i) => ({ jobId: `j${i}`, ...done })));
    const verdicts = lines(result.stdout).filter((l) => /^\[bridge\] (完成|失败) /.test(l));
    assert.deepEqual(verdicts, cases.map(([, , done], i) => `[bridge] ${done.ok ? '完成' : '失败'} j${i}`));
  });

  it("each tool's recorded runs: success, failure with exit 0, failure with exit 1, killed", async (t) => {
    const ws = await workspace(t);
    await ws.tools(['claude', 'codex', 'gemini', 'copilot', 'qwen'], {
      params: { runs: RUNS },
      run: async (h) => {
        const run = h.params.runs[Number(h.task.split(' ')[1])];
        for (const line of run.stdout) h.line(typeof line === 'string' ? line : JSON.stringify(line));
        if (run.stderr) h.err(run.stderr);
        if (run.signal) {
          process.kill(process.pid, run.signal);
          await new Promise(() => {});
        }
        return run.exit;
      },
    });
    const svc = await service(t, { poll: jobs(...RUNS.map((r, i) => ({ id: `j${i}`, provider: r.tool, task: `run ${i}`, sessionId: 's' }))) });
    const result = await agent(t, ws, { base: svc.base }).result();
    assert.equal(result.code, 2);
    assert.deepEqual(ws.runs().map((r) => r.bin), RUNS.map((r) => r.tool));
    const dones = svc.dones();
    for (const [i, r] of RUNS.entries()) assert.deepEqual(dones[i], { jobId: `j${i}`, ...r.done }, `${r.tool}: ${r.name}`);
    assert.equal(dones.length, RUNS.length);
    const verdicts = lines(result.stdout).filter((l) => /^\[bridge\] (完成|失败) /.test(l));
    assert.deepEqual(verdicts, RUNS.map((r, i) => `[bridge] ${r.done.ok ? '完成' : '失败'} j${i}`));
  });

  it('the reason of a failed run is the line of standard error that states the error', async (t) => {
    const ws = await workspace(t);
    await ws.tool('copilot', {
      params: { tails: STDERR_TAILS.map((c) => c.tail) },
      run: async (h) => (h.err(h.params.tails[Number(h.task.split(' ')[1])]), 1),
    });
    const svc = await service(t, { poll: jobs(...STDERR_TAILS.map((c, i) => ({ id: `j${i}`, provider: 'copilot', task: `tail ${i}`, sessionId: 's' }))) });
    const result = await agent(t, ws, { base: svc.base }).result();
    assert.equal(result.code, 2);
    const dones = svc.dones();
    for (const [i, c] of STDERR_TAILS.entries()) {
      assert.deepEqual(dones[i], { jobId: `j${i}`, ok: false, error: `copilot 退出码 1：${c.reason}` }, c.name);
    }
    assert.equal(dones.length, STDERR_TAILS.length);
  });

  describe('jobs given up before the tool runs: reported failed with the reason, no events, the directory removed', { concurrency: true }, () => {
    const cases = [
      { name: 'task not a string', job: { id: 'j1', provider: 'claude', task: 7, sessionId: 's' }, reason: '任务没有文字说明（task 不是字符串）' },
      { name: 'file list request fails', routes: { files: () => ({ destroy: true }) }, reason: '取会话文件列表失败：fetch failed' },
      // A tool run without the session's files would write them anew over the stored ones.
      { name: 'file list answered 503', routes: { files: () => ({ status: 503, text: 'maintenance' }) }, reason: '取会话文件列表失败：服务端应答 503' },
      {
        name: 'file content request fails',
        routes: { files: () => ({ json: { files: ['a.txt'] } }), raw: () => ({ destroy: true }) },
        reason: '取会话文件 a.txt 失败：fetch failed',
      },
      {
        name: 'file content answered 500',
        routes: { files: () => ({ json: { files: ['ok.txt', 'b.txt'] } }), raw: (r) => (r.query.path === 'b.txt' ? { status: 500, json: { ok: false } } : { json: { ok: true, content: 'x' } }) },
        reason: '取会话文件 b.txt 失败：服务端应答 500',
      },
      {
        name: 'a fetched file cannot be written',
        routes: { files: () => ({ json: { files: ['a', 'a/b.txt'] } }), raw: () => ({ json: { ok: true, content: 'x' } }) },
        reason: /^写入会话文件 a\/b\.txt 失败：.*(ENOTDIR|EEXIST)/,
      },
      { name: 'the tool cannot be started', before: (ws) => rm(path.join(ws.bin, 'claude')), reason: 'claude 无法启动：spawn claude ENOENT' },
      {
        name: 'the job directory cannot be made',
        before: (ws) => rm(ws.tmpReal, { recursive: true }),
        reason: /^无法创建任务目录：ENOENT: no such file or directory, mkdtemp '.*\/mvn-bridge-.{6}'$/,
        noTmp: true,
      },
    ];
    for (const c of cases) {
      it(c.name, async (t) => {
        const ws = await workspace(t);
        await ws.tool('claude');
        const theJob = c.job ?? { id: 'j1', provider: 'claude', task: 't', sessionId: 's' };
        const svc = await service(t, {
          ...c.routes,
          poll: polls(async () => {
            await c.before?.(ws);
            return job(theJob);
          }),
        });
        const run = await agent(t, ws, { base: svc.base }).result();
        assert.equal(run.code, 2);
        const dones = svc.dones();
        assert.equal(dones.length, 1, 'reported once');
        const { error, ...rest } = dones[0];
        assert.deepEqual(rest, { jobId: 'j1', ok: false });
        if (typeof c.reason === 'string') assert.equal(error, c.reason);
        else assert.match(error, c.reason);
        assert.deepEqual(lines(run.stderr), [`[bridge] 任务 j1 未能开始：${error}`, TOKEN_LINE]);
        assert.ok(run.stdout.endsWith('[bridge] 失败 j1\n'), run.stdout);
        assert.deepEqual(ws.runs(), []);
        assert.equal(svc.of('event').length, 0);
        const [first, second] = svc.of('poll');
        assert.ok(second.at - svc.of('done')[0].at >= POLL_MS - 100, 'the loop pauses before it polls again');
        assert.ok(second.at - first.at >= POLL_MS - 100);
        if (!c.noTmp) assert.deepEqual(await ws.jobDirsLeft(), []);
      });
    }
  });

  it('Ctrl+C during a job: only the agent hears it; the job finishes, done is sent, exit 0 without polling again', async (t) => {
    const ws = await workspace(t);
    await ws.tool('claude', {
      run: async (h) => {
        // As the real claude does: an interrupt ends it with code 0 and no result line.
        process.on('SIGINT', () => process.exit(0));
        h.signal('started');
        await h.waitFor('go');
        h.write('after-stop.txt', 'written after Ctrl+C');
        h.json({ type: 'result', is_error: false, result: 'finished' });
        return 0;
      },
    });
    const svc = await service(t, { poll: jobs({ id: 'j1', provider: 'claude', task: 'go', sessionId: 's' }) });
    // The console's Ctrl+C goes to its whole foreground process group.
    const bridge = agent(t, ws, { base: svc.base, ownGroup: true });
    await waitFor(() => existsSync(path.join(ws.signals, 'started')), { what: 'the tool to start' });
    process.kill(-bridge.child.pid, 'SIGINT');
    await waitFor(() => bridge.stdout.includes(STOP_LINE), { what: 'the stop line' });
    process.kill(-bridge.child.pid, 'SIGINT');
    await waitFor(() => bridge.stdout.split(STOP_LINE).length === 3, { what: 'the stop line again' });
    await ws.signal('go');
    const run = await bridge.result();
    assert.equal(run.code, 0);
    assert.equal(run.stderr, '');
    assert.ok(run.stdout.endsWith('[bridge] 完成 j1\n'));
    assert.equal(svc.of('poll').length, 1);
    assert.deepEqual(svc.uploads(), [{ sessionId: 's', path: 'after-stop.txt', content: 'written after Ctrl+C' }]);
    assert.deepEqual(svc.dones(), [{ jobId: 'j1', ok: true, result: 'finished' }]);
    assert.deepEqual(await ws.jobDirsLeft(), []);
  });

  it('gemini trusts the new job folder and qwen may write files: both jobs write their page', async (t) => {
    const ws = await workspace(t);
    // As the real tools behave: gemini refuses an untrusted folder (exit code 55) unless told
    // --skip-trust; qwen's file-writing tools exist only in auto-edit mode, and -p is deprecated.
    await ws.tool('gemini', {
      run: async (h) => {
        if (!h.argv.includes('--skip-trust')) {
          h.err('Approval mode overridden to "default" because the current folder is not trusted.\n');
          h.err('Gemini CLI is not running in a trusted directory. To proceed, either use `--skip-trust`, …\n');
          return 55;
        }
        h.write('index.html', `<p>gemini: ${h.task}</p>`);
        return 0;
      },
    });
    await ws.tool('qwen', {
      run: async (h) => {
        const mode = h.argv[h.argv.indexOf('--approval-mode') + 1];
        if (h.argv.includes('-p')) h.err('-p is deprecated, use the positional prompt\n');
        const positional = h.argv.at(-1) === h.prompt && h.argv.at(-2) !== '-p';
        if (mode !== 'auto-edit' || !positional) {
          h.json({ type: 'result', is_error: true, error: { message: 'Tool "write_file" not found in registry.' } });
          return 1;
        }
        h.write('index.html', `<p>qwen: ${h.task}</p>`);
        h.json({ type: 'result', is_error: false, result: 'wrote index.html' });
        return 0;
      },
    });
    const svc = await service(t, {
      poll: jobs({ id: 'g', provider: 'gemini', task: '番茄钟', sessionId: 's' }, { id: 'q', provider: 'qwen', task: '秒表', sessionId: 's' }),
    });
    const run = await agent(t, ws, { base: svc.base }).result();
    assert.equal(run.code, 2);
    assert.deepEqual(svc.dones(), [{ jobId: 'g', ok: true, result: '' }, { jobId: 'q', ok: true, result: 'wrote index.html' }]);
    assert.deepEqual(svc.uploads().map((u) => u.content), ['<p>gemini: 番茄钟</p>', '<p>qwen: 秒表</p>']);
    assert.equal(run.stderr, `${TOKEN_LINE}\n`);
  });

  it('the agent killed mid-job (SIGKILL): the tool and what it started end; the next agent reports the job failed once and removes the left folder', async (t) => {
    const ws = await workspace(t);
    const life = await lifelines(t);
    ws.lifelinePort = life.port;
    await ws.tool('claude', {
      run: async (h) => {
        h.write('index.html', 'half done');
        // A process of its own that would outlive the tool, as a tool's shell command can.
        const { spawn } = require('child_process');
        const helper = `require('net').connect(${process.env.STANDIN_LIFELINE}, '127.0.0.1').write('helper\\n'); setInterval(() => {}, 1000);`;
        spawn(process.execPath, ['-e', helper], { stdio: 'ignore' }).unref();
        h.lifeline('tool');
        await new Promise(() => {}); // works on until it is ended
      },
    });
    let doneAnswers = 0;
    const svc = await service(t, {
      poll: jobs({ id: 'j1', provider: 'claude', task: 'long', sessionId: 's' }),
      // The service is away for the first report: it is tried again.
      done: () => (doneAnswers++ === 0 ? { destroy: true } : { json: { ok: true } }),
    });
    const first = agent(t, ws, { base: svc.base });
    await Promise.all([life.connected('tool'), life.connected('helper')]);
    const left = (await ws.jobDirsLeft()).filter((name) => !name.endsWith('.agent'));
    assert.equal(left.length, 1);
    assert.match(left[0], /^mvn-bridge-.{6}$/);

    // Folders that are not this user's killed agent's stay and are never reported: one whose
    // owner still runs, one without owner, another user's, one of another service, one whose
    // owner file names another user. Those already reported, or from an agent that wrote its
    // process id alone, are removed without a report.
    const gone = await new Promise((ok) => {
      const child = spawn(process.execPath, ['-e', '0']);
      child.on('exit', () => ok(child.pid));
    });
    const user = os.userInfo().username;
    const plant = async (name, owner) => {
      await mkdir(path.join(ws.tmpReal, name));
      if (owner !== undefined) await writeFile(path.join(ws.tmpReal, `${name}.agent`), typeof owner === 'string' ? owner : JSON.stringify(owner));
    };
    await plant('mvn-bridge-alive1', { pid: process.pid, user, base: svc.base, jobId: 'alive' });
    await plant('mvn-bridge-nobody');
    await plant('mvn-bridge-other1', { pid: gone, user, base: svc.base, jobId: 'of-another-user' });
    await chown(path.join(ws.tmpReal, 'mvn-bridge-other1.agent'), 65534, 65534);
    await plant('mvn-bridge-elsew1', { pid: gone, user, base: 'http://127.0.0.1:9/ai', jobId: 'of-another-service' });
    await plant('mvn-bridge-userx1', { pid: gone, user: `${user}-not`, base: svc.base, jobId: 'named-for-another-user' });
    await plant('mvn-bridge-done01', { pid: gone, user, base: svc.base, jobId: 'reported-before', reported: true });
    await plant('mvn-bridge-older1', String(gone));

    first.child.kill('SIGKILL');
    await Promise.all([life.ended('tool'), life.ended('helper')]);
    assert.equal((await first.result()).code, null);
    assert.deepEqual(svc.dones(), [], 'no result from the killed agent');
    const fromFirst = svc.requests.length;

    const second = await agent(t, ws, { base: svc.base }).result();
    assert.equal(second.code, 2);
    const stopped = { jobId: 'j1', ok: false, error: '订阅桥已停止，任务未完成' };
    // The first report was cut off without an answer and is sent again; then no more.
    assert.deepEqual(svc.dones(), [stopped, stopped]);
    assert.equal(svc.of('done')[0].status, undefined, 'no answer to the first');
    assert.ok(second.stdout.includes('[bridge] 上次中断的任务 j1 已报失败（订阅桥已停止，任务未完成）\n'), second.stdout);
    assert.deepEqual(lines(second.stderr), ['[bridge] 服务端不可达：fetch failed（继续重试）', TOKEN_LINE]);
    const stays = ['mvn-bridge-alive1', 'mvn-bridge-elsew1', 'mvn-bridge-other1', 'mvn-bridge-userx1'];
    assert.deepEqual((await ws.jobDirsLeft()).sort(), [...stays.flatMap((d) => [d, `${d}.agent`]), 'mvn-bridge-nobody'].sort());

    // Reported once: the next start finds nothing to report.
    const third = await agent(t, ws, { base: svc.base }).result();
    assert.equal(third.code, 2);
    assert.equal(svc.of('done').length, 2);
    // The second agent reports before it polls; the third only polls.
    assert.deepEqual(svc.requests.slice(fromFirst).map((r) => r.route), ['done', 'done', 'poll', 'poll']);
  });
});
