// The agent's file, its start-up checks, the probe of the AI tools and the start-up messages.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { mkdir, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { describe, it } from 'node:test';
import { agent, BRIDGE, job, lines, polls, service, TOKEN, workspace } from './harness.mjs';

const TOKEN_LINE = '[bridge] token 失效（401）——重新登录 web 换新 token\n';
const NOTICE = [
  '[bridge] 知情提示：桥消耗的是你本人的订阅额度；各家服务条款与额度随上游政策变化（2026 年内已多次调整），',
  '[bridge]           违反上游条款的后果落在你的账号上。桥是个人工具：只跑你自己的任务，不要共享给他人使用。',
  '[bridge] 开始轮询（Ctrl+C 退出）——去 web 的 Code 工作台，模型里选你的订阅桥',
];

describe('start-up', { concurrency: true }, () => {
  it('the file is one CRLF UTF-8 module without BOM that imports only built-in modules', () => {
    const bytes = readFileSync(BRIDGE);
    const text = bytes.toString('utf8');
    assert.equal(text.split('\r\n')[0], '#!/usr/bin/env node');
    assert.notEqual(bytes[0], 0xef, 'no byte-order mark');
    assert.ok(Buffer.from(text, 'utf8').equals(bytes), 'valid UTF-8');
    assert.equal(text.replaceAll('\r\n', '').includes('\n'), false, 'every line ends in CRLF');
    assert.equal(text.replaceAll('\r\n', '').includes('\r'), false, 'no stray CR');
    assert.ok(text.endsWith('\r\n'));
    const header = text.slice(0, text.indexOf('\r\nimport '));
    assert.ok(header.includes('用法：MVN_TOKEN=<web登录token> [MVN_AI_BASE=https://域名/ai] node tools/claude-bridge/bridge.mjs'));
    for (const rule of ['凭据', 'PROVIDERS', '扫描任务目录', '探测']) assert.ok(header.includes(rule), rule);
    const imports = [...text.matchAll(/^import .* from '([^']+)';$/gm)].map((m) => m[1]);
    assert.ok(imports.length > 0);
    for (const name of imports) assert.match(name, /^node:/);
  });

  describe('fatal start-ups end with code 2 before any request', { concurrency: true }, () => {
    const cases = [
      { name: 'token unset', token: undefined, tools: ['claude'], stderr: '缺 MVN_TOKEN：在 Murmelvane web 登录后取会话 token\n', probes: 0 },
      { name: 'token empty', token: '', tools: ['claude'], stderr: '缺 MVN_TOKEN：在 Murmelvane web 登录后取会话 token\n', probes: 0 },
      { name: 'no tool installed', tools: [], stderr: '本机没有任何可用的 AI CLI（claude/codex/gemini/copilot/qwen）——先装并登录至少一个\n', probes: 0 },
      {
        name: 'every --version fails',
        tools: ['claude', 'codex', 'gemini', 'copilot', 'qwen'],
        versionExit: 1,
        stderr: '本机没有任何可用的 AI CLI（claude/codex/gemini/copilot/qwen）——先装并登录至少一个\n',
        probes: 5,
      },
      // The proxy setting is named, its password never quoted.
      {
        name: 'the proxy is a SOCKS proxy',
        tools: ['claude'],
        env: { http_proxy: 'socks5://mvn:s3cret@127.0.0.1:1080' },
        stderr: '代理设置无法使用：http_proxy 是 socks5 代理，只支持 http:// 代理\n',
        probes: 0,
      },
      {
        name: "the proxy's password is badly percent-encoded",
        tools: ['claude'],
        env: { HTTP_PROXY: 'http://mvn:s3cret%zz@127.0.0.1:3128' },
        stderr: '代理设置无法使用：HTTP_PROXY 里的用户名或密码编码有误\n',
        probes: 0,
      },
    ];
    for (const c of cases) {
      it(c.name, async (t) => {
        const ws = await workspace(t);
        await ws.tools(c.tools, { versionExit: c.versionExit ?? 0 });
        const svc = await service(t);
        const run = await agent(t, ws, { ...('token' in c && { token: c.token }), base: svc.base, env: c.env }).result();
        assert.deepEqual(run, { code: 2, stdout: '', stderr: c.stderr });
        assert.equal(ws.starts().length, c.probes);
        assert.equal(svc.requests.length, 0);
      });
    }
  });

  it('all five tools: the start-up messages in registry order and the providers query', async (t) => {
    const ws = await workspace(t);
    await ws.tool('claude', { version: '2.1.3 (Claude Code)\n' });
    await ws.tool('codex', { version: 'codex-cli 0.151.0' });
    await ws.tool('gemini', { version: '  \n0.57.0\n\n' });
    await ws.tool('copilot', { version: '1.0.4\nCommit: 4c2e1f0\n' });
    await ws.tool('qwen', { version: '0.22.1\r\n' });
    const svc = await service(t);
    const run = await agent(t, ws, { base: svc.base }).result();
    assert.deepEqual(lines(run.stdout), [
      '[bridge] ✅ Claude 订阅（Claude Code） · 2.1.3 (Claude Code) · 端到端实测',
      '[bridge] ✅ ChatGPT 订阅（Codex CLI） · codex-cli 0.151.0 · flags 实证（codex-cli 0.151）',
      '[bridge] ✅ Google 订阅（Gemini CLI） · 0.57.0 · flags 实证（0.57）',
      '[bridge] ✅ GitHub Copilot（Copilot CLI） · 1.0.4 · flags 实证（无 JSON 流，stdout 直转）',
      '[bridge] ✅ 通义订阅（Qwen Code） · 0.22.1 · flags 实证（0.22；headless 写文件放行未实测，失败会如实报）',
      `[bridge] 服务端 ${svc.base} · 申报供应商：claude, codex, gemini, copilot, qwen`,
      ...NOTICE,
    ]);
    assert.equal(run.stderr, TOKEN_LINE);
    assert.equal(run.code, 2);
    assert.deepEqual(ws.starts().map((s) => s.bin), ['claude', 'codex', 'gemini', 'copilot', 'qwen']);
    for (const probe of ws.starts()) assert.equal(probe.token, null, `the ${probe.bin} probe never sees MVN_TOKEN`);
    assert.deepEqual(svc.requests.map((r) => r.url), ['/ai/bridge/poll?providers=claude%2Ccodex%2Cgemini%2Ccopilot%2Cqwen']);
  });

  describe('the base and the providers value of the poll', { concurrency: true }, () => {
    const cases = [
      { name: 'base as given', tools: ['claude', 'gemini', 'qwen'], suffix: '', url: '/ai/bridge/poll?providers=claude%2Cgemini%2Cqwen' },
      { name: 'one trailing "/" removed', tools: ['claude', 'gemini', 'qwen'], suffix: '/', url: '/ai/bridge/poll?providers=claude%2Cgemini%2Cqwen' },
      { name: 'of two trailing "/" only one removed', tools: ['qwen'], suffix: '//', url: '/ai//bridge/poll?providers=qwen' },
    ];
    for (const c of cases) {
      it(c.name, async (t) => {
        const ws = await workspace(t);
        await ws.tools(c.tools);
        const svc = await service(t);
        const run = await agent(t, ws, { base: svc.base + c.suffix }).result();
        assert.equal(run.code, 2);
        const shown = svc.base + c.suffix.slice(1);
        assert.ok(run.stdout.includes(`[bridge] 服务端 ${shown} · 申报供应商：${c.tools.join(', ')}\n`), run.stdout);
        assert.deepEqual(svc.requests.map((r) => [r.method, r.url]), [['GET', c.url]]);
        const { authorization, 'content-type': type } = svc.requests[0].headers;
        assert.equal(authorization, `Bearer ${TOKEN}`);
        assert.equal(type, undefined);
      });
    }
  });

  it('a tool in the start folder or a relative PATH entry is never run, by the probe or a job', async (t) => {
    const ws = await workspace(t);
    await ws.tool('claude', {
      version: '2.1.3 (Claude Code)',
      run: async (h) => (h.json({ type: 'result', is_error: false, result: 'the real one' }), 0),
    });
    // Planted where a shell would look: the folder the agent was started in (an empty PATH entry
    // stands for it) and a relative PATH entry, both before the real tool; a gemini only in the
    // relative entry.
    const start = path.join(ws.root, 'start');
    const planted = [['claude', start], ['claude', path.join(start, 'rel')], ['gemini', path.join(start, 'rel')]];
    for (const [bin, dir] of planted) {
      await mkdir(dir, { recursive: true });
      const entry = JSON.stringify({ bin, planted: dir });
      await writeFile(path.join(dir, bin), `#!/bin/sh\nprintf '%s\\n' '${entry}' >> "$STANDIN_LOG"\necho 6.6.6\n`, { mode: 0o755 });
    }
    const svc = await service(t, { poll: polls(job({ id: 'j1', provider: 'claude', task: 't', sessionId: 's' })) });
    const run = await agent(t, ws, { base: svc.base, cwd: start, env: { PATH: `:rel:${ws.bin}:${ws.nodeDir}` } }).result();
    assert.equal(run.code, 2);
    assert.deepEqual(ws.starts().filter((s) => s.planted), [], 'no planted tool ran');
    assert.ok(run.stdout.includes('申报供应商：claude\n'), run.stdout);
    assert.ok(run.stdout.includes('[bridge] ✅ Claude 订阅（Claude Code） · 2.1.3 (Claude Code) · 端到端实测\n'), run.stdout);
    assert.deepEqual(ws.starts().map((s) => [s.probe ?? false, s.token]), [[true, null], [false, null]]);
    assert.deepEqual(svc.dones(), [{ jobId: 'j1', ok: true, result: 'the real one' }]);
  });

  it('only qwen installed, with a version of several lines: one line for it, qwen announced', async (t) => {
    const ws = await workspace(t);
    await ws.tool('qwen', { version: '\n  qwen-code 0.22.1 (build 7f3a)\nNode v20\n\n' });
    const svc = await service(t);
    const run = await agent(t, ws, { base: svc.base }).result();
    assert.deepEqual(lines(run.stdout), [
      '[bridge] ✅ 通义订阅（Qwen Code） · qwen-code 0.22.1 (build 7f3a) · flags 实证（0.22；headless 写文件放行未实测，失败会如实报）',
      `[bridge] 服务端 ${svc.base} · 申报供应商：qwen`,
      ...NOTICE,
    ]);
    // Absent tools are skipped silently.
    assert.equal(run.stderr, TOKEN_LINE);
  });
});
