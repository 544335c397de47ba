// The whole road, as a user takes it: the development shell on the stand-in service's demo app;
// sign in on the page; start the subscription bridge from the page and agree in the consent
// dialog; submit a job with one starting file; the real agent, with a stand-in `claude` first on
// PATH, takes it, pulls the file, streams the tool's progress, uploads the file the tool wrote
// and reports done; the page shows it all. Then stop, start again, and quit from the tray: the
// shell and the agent both end.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { promisify } from 'node:util';
import { after, before, test } from 'node:test';

import { answerConsent } from './lib/consent.mjs';
import { acquireDevService } from './lib/dev_service.mjs';
import { startPageDriver } from './lib/page_driver.mjs';
import { ORIGIN } from './lib/page_server.mjs';
import { makeSandbox } from './lib/sandbox.mjs';
import { exitOf, startShell, withEvidence } from './lib/shell.mjs';
import { chooseTrayItem, startTrayHost } from './lib/tray_host.mjs';
import { waitFor } from './lib/wait.mjs';
import { screenshot } from './lib/x11.mjs';

// The tool: reads the pulled index.html, says so, "writes" timer.js with the page's title in it
// and ends with a result, in Claude Code's stream-json shape.
const standInClaude = `#!/bin/sh
if [ "$1" = --version ]; then echo "9.9.9 (stand-in)"; exit 0; fi
title=$(sed -n 's:.*<title>\\(.*\\)</title>.*:\\1:p' index.html)
printf '%s\\n' "{\\"type\\":\\"assistant\\",\\"message\\":{\\"content\\":[{\\"type\\":\\"text\\",\\"text\\":\\"读到 index.html：$title\\"}]}}"
printf '%s\\n' "{\\"type\\":\\"assistant\\",\\"message\\":{\\"content\\":[{\\"type\\":\\"tool_use\\",\\"id\\":\\"w1\\",\\"name\\":\\"Write\\",\\"input\\":{\\"file_path\\":\\"$PWD/timer.js\\"}}]}}"
printf '// %s\\nexport const minutes = 25;\\n' "$title" > timer.js
printf '%s\\n' '{"type":"result","result":"番茄钟做好了","is_error":false}'
`;

const USER = '路测用户';

let service;
let driver;
let trayHost;
let sandbox;
let shell;

before(async () => {
  driver = await startPageDriver({
    pageOrigin: ORIGIN,
    watch: {
      user: ['#login-user', 'text'],
      bridge: ['#bridge-card', 'dataset'],
      log: ['#bridge-log li', 'text'],
      jobs: ['#job-list .job', 'dataset'],
      files: ['#job-list .files button', 'data-path'],
      output: ['#job-list .output', 'text'],
      outcome: ['#job-list .outcome', 'text'],
    },
  });
  service = await acquireDevService({ pageHead: driver.head, pollHoldMs: 5000 });
  trayHost = await startTrayHost();
});

after(async () => {
  await shell?.stop();
  for (const pid of agents()) process.kill(pid, 'SIGKILL'); // a failed run's leftover
  sandbox?.remove();
  await trayHost?.stop();
  await service?.close();
  await driver?.close();
});

// The shell's agents: its node children running the written bridge.mjs.
let knownAgents = new Set();
function agents() {
  if (!shell) return [];
  let out = '';
  try {
    out = fs.readFileSync(`/proc/${shell.pid}/task/${shell.pid}/children`, 'utf8');
  } catch {
    return [...knownAgents].filter(alive);
  }
  for (const pid of out.split(/\s+/).filter(Boolean).map(Number)) {
    try {
      if (fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes('bridge.mjs')) knownAgents.add(pid);
    } catch { /* gone already */ }
  }
  return [...knownAgents].filter(alive);
}

function alive(pid) {
  try {
    process.kill(pid, 0);
    return !fs.readFileSync(`/proc/${pid}/stat`, 'utf8').includes(') Z ');
  } catch {
    return false;
  }
}

const bridgeLog = () => {
  try {
    return fs.readFileSync(path.join(sandbox.appDataDir(), 'bridge.log'), 'utf8');
  } catch {
    return '(none)';
  }
};

async function startBridge() {
  driver.click('#bridge-start');
  await answerConsent(shell.pid, 'Return');
  await driver.until((s) => s.bridge[0]?.running === 'true', 'the agent running');
  return waitFor(() => (agents().length === 1 ? agents()[0] : undefined), { what: 'the agent process' });
}

test('a job goes from the page through the shell, the agent and the tool back to the service', async (t) => {
  sandbox = makeSandbox('mvn-e2e-road-');
  const bin = path.join(sandbox.root, 'bin');
  fs.mkdirSync(bin);
  fs.writeFileSync(path.join(bin, 'claude'), standInClaude, { mode: 0o755 });
  shell = startShell({ sandbox, env: { PATH: `${bin}:${process.env.PATH}` } });

  await withEvidence(t, () => shell, async () => {
    try {
      const first = await driver.until((s) => s.bridge.length > 0, 'the demo app');
      assert.equal(first.shell, 'linux');
      assert.equal(first.api, 'object');

      driver.fill('#login-form input[name=name]', USER);
      driver.submit('#login-form');
      await driver.until((s) => s.user[0] === USER, 'the signed-in user');

      const agent = await startBridge();
      assert.ok(agents().length === 1 && alive(agent));
      await waitFor(() => service.store.bridge(USER).providers.includes('claude'), { what: 'the agent polling the service' });

      // The form's starting file is the demo's index.html, titled 番茄钟.
      driver.fill('#job-form textarea[name=task]', '做一个番茄钟');
      driver.submit('#job-form');
      const done = await driver.until((s) => s.jobs[0]?.status === 'succeeded' && s.files.includes('timer.js'),
        'the job done with the uploaded file');

      // Back at the service: the tool's progress, the upload built from the pulled file, the result.
      const [job] = service.store.jobs(USER);
      const view = service.store.jobView(USER, job.id);
      assert.equal(view.status, 'succeeded');
      assert.equal(view.result, '番茄钟做好了');
      const events = view.events.map((e) => e.event);
      assert.ok(events.some((e) => e.type === 'assistant' && e.delta === '读到 index.html：番茄钟'), JSON.stringify(events));
      assert.ok(events.some((e) => e.type === 'tool.call' && e.tool_name === 'Write' && e.args.path === 'timer.js'), JSON.stringify(events));
      assert.deepEqual(service.store.listFiles(USER, job.sessionId).sort(), ['index.html', 'timer.js']);
      assert.equal(service.store.readFile(USER, job.sessionId, 'timer.js'), '// 番茄钟\nexport const minutes = 25;\n');
      // ... and on the page, live.
      assert.match(done.output[0], /读到 index\.html：番茄钟/);
      assert.match(done.outcome[0], /番茄钟做好了/);

      driver.reveal('#jobs-card');
      await driver.until((s) => s.scrollY > 0 && s.drawn > 0, 'the job board drawn');
      await screenshot('whole-road-demo-page');

      driver.click('#bridge-stop');
      await driver.until((s) => s.bridge[0]?.running === 'false', 'the agent stopped');
      assert.equal(alive(agent), false, 'stop ended the agent');

      const second = await startBridge();
      assert.notEqual(second, agent);
      await chooseTrayItem(shell.pid, 'quit');
      assert.deepEqual(await exitOf(shell), { code: 0, signal: null });
      await waitFor(() => !alive(second), { what: 'the agent to end with the shell' });
    } catch (error) {
      error.message += `\nbridge.log:\n${bridgeLog()}`;
      throw error;
    }
  });
});
