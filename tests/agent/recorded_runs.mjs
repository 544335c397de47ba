// Hand-made runs of each AI tool, written in the shapes each tool's output takes (its JSON
// lines on standard output, its words on standard error) and what the agent must report for
// them. A stand-in tool replays a run: its standard output lines, then its standard error, then
// it exits with `exit` or is ended by `signal`.

const claudeInit = { type: 'system', subtype: 'init', cwd: '/tmp/x', session_id: 's-1', tools: ['Write', 'Edit', 'Read'], model: 'claude-x' };
const qwenInit = { type: 'system', subtype: 'init', session_id: 'q-1', cwd: '/tmp/x', tools: ['write_file', 'read_file'], model: 'qwen-x', permission_mode: 'auto-edit' };
const assistant = (...content) => ({ type: 'assistant', message: { role: 'assistant', content } });
const codexItem = (type, more) => ({ type: 'item.completed', item: { id: 'item_1', type, ...more } });
const geminiInit = { type: 'init', timestamp: '2026-12-01T08:00:00.000Z', session_id: 'g-1', model: 'auto' };
const geminiStats = { total_tokens: 10, input_tokens: 8, output_tokens: 2, duration_ms: 900, tool_calls: 1 };

// tool, case, what the tool does, what done says.
export const RUNS = [
  // Claude Code: the result line's subtype and is_error give the verdict.
  {
    tool: 'claude',
    name: 'success',
    stdout: [
      claudeInit,
      assistant({ type: 'text', text: '先写页面' }, { type: 'tool_use', id: 'tu_1', name: 'Write', input: { file_path: 'index.html', content: '<h1>秒表</h1>' } }),
      { type: 'user', message: { role: 'user', content: [{ type: 'tool_result', tool_use_id: 'tu_1', content: 'File created' }] } },
      { type: 'result', subtype: 'success', is_error: false, num_turns: 2, result: '秒表做好了', total_cost_usd: 0.01 },
    ],
    exit: 0,
    done: { ok: true, result: '秒表做好了' },
  },
  {
    tool: 'claude',
    name: 'turn limit, is_error false, exit 0',
    stdout: [claudeInit, assistant({ type: 'text', text: '还差一点' }), { type: 'result', subtype: 'error_max_turns', is_error: false, num_turns: 30, total_cost_usd: 0.2 }],
    exit: 0,
    done: { ok: false, error: 'claude 退出码 0：error_max_turns' },
  },
  {
    tool: 'claude',
    name: 'refused key, exit 1',
    stdout: [
      claudeInit,
      { ...assistant({ type: 'text', text: 'Invalid API key · Fix external API key' }), error: 'authentication_failed', is_api_error_message: true },
      { type: 'result', subtype: 'success', is_error: true, num_turns: 1, result: 'Invalid API key · Fix external API key', total_cost_usd: 0 },
    ],
    exit: 1,
    done: { ok: false, error: 'Invalid API key · Fix external API key' },
  },
  { tool: 'claude', name: 'killed', stdout: [claudeInit, assistant({ type: 'text', text: '开始' })], signal: 'SIGKILL', done: { ok: false, error: 'claude 被信号 SIGKILL 终止' } },

  // Codex CLI: no result line; a turn ends completed or failed, and error events stream meanwhile.
  {
    tool: 'codex',
    name: 'success after a reconnection',
    stdout: [
      { type: 'thread.started', thread_id: 't-1' },
      { type: 'turn.started' },
      { type: 'error', message: 'Reconnecting... 1/5 (stream closed early)' },
      codexItem('agent_message', { text: '我来写 index.html' }),
      codexItem('file_change', { changes: [{ path: 'index.html', kind: 'add' }], status: 'completed' }),
      { type: 'turn.completed', usage: { input_tokens: 900, cached_input_tokens: 0, output_tokens: 120 } },
    ],
    exit: 0,
    done: { ok: true, result: '' },
  },
  {
    tool: 'codex',
    name: 'failed turn, exit 0',
    stdout: [
      { type: 'thread.started', thread_id: 't-2' },
      { type: 'turn.started' },
      { type: 'error', message: 'Usage limit reached for this plan; it resets in 3 hours.' },
      { type: 'turn.failed', error: { message: 'Usage limit reached for this plan; it resets in 3 hours.' } },
    ],
    exit: 0,
    done: { ok: false, error: 'codex 退出码 0：Usage limit reached for this plan; it resets in 3 hours.' },
  },
  {
    tool: 'codex',
    name: 'only errors streamed, exit 0',
    stdout: [{ type: 'thread.started', thread_id: 't-3' }, { type: 'turn.started' }, { type: 'error', message: 'Reconnecting... 5/5 (connection refused)' }],
    exit: 0,
    done: { ok: false, error: 'codex 退出码 0：Reconnecting... 5/5 (connection refused)' },
  },
  {
    tool: 'codex',
    name: 'not signed in, exit 1',
    stdout: [],
    stderr: 'Reading prompt from stdin...\nError: no credentials; sign in with `codex login` first.\n\nStack backtrace:\n   0: <unknown>\n   1: <unknown>\n',
    exit: 1,
    done: { ok: false, error: 'codex 退出码 1：Error: no credentials; sign in with `codex login` first.' },
  },
  { tool: 'codex', name: 'killed', stdout: [{ type: 'thread.started', thread_id: 't-4' }, { type: 'turn.started' }], signal: 'SIGKILL', done: { ok: false, error: 'codex 被信号 SIGKILL 终止' } },

  // Gemini CLI: the result line's status; error events carry a severity.
  {
    tool: 'gemini',
    name: 'success with a warning event',
    stdout: [
      geminiInit,
      { type: 'message', timestamp: '2026-12-01T08:00:01.000Z', role: 'user', content: '做个秒表' },
      { type: 'error', timestamp: '2026-12-01T08:00:01.500Z', severity: 'warning', message: 'Falling back to a lighter model' },
      { type: 'message', timestamp: '2026-12-01T08:00:02.000Z', role: 'assistant', content: '好的', delta: true },
      { type: 'tool_use', timestamp: '2026-12-01T08:00:03.000Z', tool_name: 'write_file', tool_id: 'w-1', parameters: { file_path: 'index.html' } },
      { type: 'tool_result', timestamp: '2026-12-01T08:00:04.000Z', tool_id: 'w-1', status: 'success' },
      { type: 'result', timestamp: '2026-12-01T08:00:05.000Z', status: 'success', stats: geminiStats },
    ],
    exit: 0,
    done: { ok: true, result: '' },
  },
  {
    tool: 'gemini',
    name: 'error status, exit 0',
    stdout: [geminiInit, { type: 'result', timestamp: '2026-12-01T08:00:05.000Z', status: 'error', error: { type: 'FatalTurnLimitedError', message: 'Session turn limit reached.' }, stats: geminiStats }],
    exit: 0,
    done: { ok: false, error: 'gemini 退出码 0：Session turn limit reached.' },
  },
  {
    tool: 'gemini',
    name: 'API error, exit 1: the result line, not the stack on stderr',
    stdout: [geminiInit, { type: 'result', timestamp: '2026-12-01T08:00:09.000Z', status: 'error', error: { type: 'Error', message: '[API Error: request failed: socket hang up]' }, stats: geminiStats }],
    stderr: 'Attempt 1 failed. Retrying with backoff... Error: socket hang up\n    at async retry (file:///g/bundle.js:10:5)\n    at async Client.send (file:///g/bundle.js:20:7)\n',
    exit: 1,
    done: { ok: false, error: 'gemini 退出码 1：[API Error: request failed: socket hang up]' },
  },
  { tool: 'gemini', name: 'killed', stdout: [geminiInit], signal: 'SIGTERM', done: { ok: false, error: 'gemini 被信号 SIGTERM 终止' } },

  // Copilot CLI: plain text, no verdict but the exit code; the error comes before its advice.
  { tool: 'copilot', name: 'success', stdout: ['● Read index.html', '✓ Edit index.html (+12 -1)', 'Done: the timer counts down.'], exit: 0, done: { ok: true, result: '' } },
  {
    tool: 'copilot',
    name: 'a warning on stderr, exit 0: nothing says it failed',
    stdout: ['✓ Create index.html'],
    stderr: 'warning: the model list could not be refreshed\n',
    exit: 0,
    done: { ok: true, result: '' },
  },
  {
    tool: 'copilot',
    name: 'not signed in, exit 1: the error, not the advice after it',
    stdout: [],
    stderr: [
      'Error: No sign-in found for Copilot.',
      '',
      'Copilot works with a GitHub OAuth token or a fine-grained access token.',
      '',
      'To sign in, pick one of these:',
      "  • Start 'copilot' and type '/login'",
      '  • Put a token in COPILOT_GITHUB_TOKEN or GH_TOKEN',
      "  • Run 'gh auth login' to sign in with the GitHub CLI",
      '',
    ].join('\n'),
    exit: 1,
    done: { ok: false, error: 'copilot 退出码 1：Error: No sign-in found for Copilot.' },
  },
  { tool: 'copilot', name: 'killed', stdout: ['● Read index.html'], signal: 'SIGKILL', done: { ok: false, error: 'copilot 被信号 SIGKILL 终止' } },

  // Qwen Code: Claude Code's shapes; a run whose every request failed ends as a "success" whose
  // text is the API error.
  {
    tool: 'qwen',
    name: 'success',
    stdout: [
      qwenInit,
      assistant({ type: 'text', text: '写入页面' }, { type: 'tool_use', id: 'call_1', name: 'write_file', input: { file_path: 'index.html' } }),
      { type: 'result', subtype: 'success', is_error: false, num_turns: 2, result: '页面写好了', usage: { input_tokens: 700, output_tokens: 90 } },
    ],
    exit: 0,
    done: { ok: true, result: '页面写好了' },
  },
  {
    tool: 'qwen',
    name: 'every request failed, a "success" with the API error, exit 0',
    stdout: [
      qwenInit,
      assistant({ type: 'text', text: '[API Error: Connection error. (cause: getaddrinfo ENOTFOUND model.example.invalid)]' }),
      { type: 'result', subtype: 'success', is_error: false, num_turns: 1, result: '[API Error: Connection error. (cause: getaddrinfo ENOTFOUND model.example.invalid)]', usage: { input_tokens: 0, output_tokens: 0 } },
    ],
    exit: 0,
    done: { ok: false, error: '[API Error: Connection error. (cause: getaddrinfo ENOTFOUND model.example.invalid)]' },
  },
  {
    tool: 'qwen',
    name: 'no auth type, exit 1',
    stdout: [{ type: 'result', subtype: 'error_during_execution', is_error: true, num_turns: 0, error: { message: 'No auth type configured. Choose one in settings or pass --auth-type.' } }],
    exit: 1,
    done: { ok: false, error: 'qwen 退出码 1：No auth type configured. Choose one in settings or pass --auth-type.' },
  },
  { tool: 'qwen', name: 'killed', stdout: [qwenInit], signal: 'SIGKILL', done: { ok: false, error: 'qwen 被信号 SIGKILL 终止' } },
];

// Standard error tails of failed runs (exit 1, nothing structured) and the reason they give.
export const STDERR_TAILS = [
  {
    name: 'an error followed by advice',
    tail: "Error: Token could not be validated.\n\n  Looking up the token's user failed: network unreachable\n\nTo fix this:\n  • Check your connection\n  • Run 'gh auth login'\n",
    reason: 'Error: Token could not be validated.',
  },
  {
    name: 'a warning, the error and a stack backtrace',
    tail: 'WARNING: helper binaries could not be created\nError: config.toml: unknown key `modle`\n\nStack backtrace:\n   0: <unknown>\n   1: <unknown>\n',
    reason: 'Error: config.toml: unknown key `modle`',
  },
  {
    name: "Node.js's report of an uncaught error",
    tail: 'file:///app/cli.js:12\n    throw err;\n    ^\n\nError: connect ECONNREFUSED 127.0.0.1:443\n    at TCPConnectWrap.afterConnect [as oncomplete] (node:net:1555:16)\n\nNode.js v20.20.2\n',
    reason: 'Error: connect ECONNREFUSED 127.0.0.1:443',
  },
  {
    name: 'no label: the last line that speaks of a failure',
    tail: 'loading settings…\nrequest to the model service failed with status 503\nretrying later\n',
    reason: 'request to the model service failed with status 503',
  },
  { name: 'an instruction after a warning', tail: 'Warning: 256 colours not detected\nPlease choose a sign-in method in ~/.tool/settings.json first\n', reason: 'Please choose a sign-in method in ~/.tool/settings.json first' },
  { name: 'plain lines: the last one', tail: 'starting\nquota used up for today\n', reason: 'quota used up for today' },
  { name: 'Chinese: the error line, not the hint', tail: '正在连接…\n错误：额度已用完\n提示：明天再试\n', reason: '错误：额度已用完' },
  { name: 'only advice: the last line', tail: "  • Run 'tool login'\n", reason: "• Run 'tool login'" },
  { name: 'colours removed, cut at 300 characters', tail: `\x1b[31mError:\x1b[0m ${'x'.repeat(400)}\n`, reason: `Error: ${'x'.repeat(293)}` },
];
