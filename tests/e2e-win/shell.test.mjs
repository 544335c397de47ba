// The real murmelvane.exe under Wine (Windows 10, the test display) with the fake WebView2
// engine beside it: what the shell asks of the engine, what it does with the engine's events,
// and what the user sees. The fake engine records every call; the page's side is played by
// sending it commands. One shell at a time: they share the prefix's single-instance mutex.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, afterEach, before, test } from 'node:test';

import { answerConsent } from '../e2e/lib/consent.mjs';
import { waitFor } from '../e2e/lib/wait.mjs';
import { isMapped, requestClose, screenshot, windowsOf } from '../e2e/lib/x11.mjs';
import { APP_ID, START_URL, exitOf, makeSuite, missingBuild, pageMessage, windowsNodeFolder, windowsPath, winBuildDir } from './lib/wine_shell.mjs';

const skip = missingBuild() ?? false;
const BOOTSTRAP = "window.__MVN_SHELL__='windows';document.documentElement.dataset.mvnShell='windows';";

let suite;
let shell;

before(() => {
  if (!skip) suite = makeSuite();
});
after(() => suite?.remove());
afterEach(async () => {
  const faults = shell?.faults() ?? [];
  await shell?.stop();
  shell = undefined;
  // The fake engine is as strict as WebView2: whatever the test did, the shell broke none of its rules.
  assert.deepEqual(faults, [], 'the shell kept to the engine\'s rules');
});

// The shell's main window once it is shown (an X window of the shell's process with its title).
async function shownWindow(pid) {
  return waitFor(async () => {
    for (const id of await windowsOf(pid, { name: '^Murmelvane$' })) if (await isMapped(id)) return id;
    return undefined;
  }, { what: 'the main window to be shown' });
}

async function shownWindows(pid) {
  const shown = [];
  for (const id of await windowsOf(pid, { name: '^Murmelvane$' })) if (await isMapped(id)) shown.push(id);
  return shown;
}

const firstLoad = (s) => s.waitForRecord((r) => r.event === 'NavigationCompleted' && r.success, 'the first page load');

test('a normal start shows the window and navigates the start URL after the start-up scripts, in order', { skip }, async () => {
  suite.setCloseToTray(undefined);
  shell = suite.start();
  await shownWindow(shell.pid);
  await firstLoad(shell);

  const calls = shell.records();
  const navigate = calls.findIndex((r) => r.call === 'Navigate');
  assert.equal(calls[navigate].uri, START_URL);
  assert.equal(calls.filter((r) => r.call === 'Navigate').length, 1, 'one navigation at start');
  for (const handler of ['add_NavigationStarting', 'add_NewWindowRequested', 'add_WebMessageReceived', 'add_PermissionRequested']) {
    const at = calls.findIndex((r) => r.call === handler);
    assert.ok(at >= 0 && at < navigate, `${handler} before the first navigation`);
  }
  const scripts = calls.map((r, i) => ({ ...r, at: i })).filter((r) => r.call === 'AddScriptToExecuteOnDocumentCreated');
  const expected = [BOOTSTRAP, "const KEY = '", 'api.autostart =', 'api.deepLink =', 'api.dialog =', 'api.opener =', 'api.updater ='];
  assert.equal(scripts.length, expected.length);
  expected.forEach((marker, i) => {
    assert.ok(scripts[i].script.includes(marker), `script ${i} holds ${marker}`);
    assert.ok(scripts[i].at < navigate, `script ${i} is added before the first navigation`);
    assert.match(scripts[i].script, /window\s*===\s*window\.top/, `script ${i} acts in the top-level document only`);
  });
  assert.deepEqual(calls.filter((r) => r.unsupported), [], 'only calls the fake engine models');
  // One environment, made as the loop starts and used by the window; its options as the loader reads them.
  const environments = calls.filter((r) => r.call === 'CreateCoreWebView2EnvironmentWithOptions');
  assert.equal(environments.length, 1);
  assert.deepEqual(environments[0].options, {
    additionalBrowserArguments: '--disable-webgl --disable-features=BackForwardCache',
    language: '', targetCompatibleBrowserVersion: '86.0.616.0', singleSignOn: false,
  });
  assert.ok(calls.some((r) => r.call === 'Settings.put_IsStatusBarEnabled' && r.value === false), 'no status bubble');
  assert.ok(calls.some((r) => r.call === 'put_IsVisible' && r.value));
  // The prefix has no app colour setting: the page's background before it draws is white.
  const background = calls.findIndex((r) => r.call === 'put_DefaultBackgroundColor');
  assert.ok(background >= 0 && background < navigate, 'the web view\'s background is set before the first navigation');
  assert.deepEqual(calls[background], { ...calls[background], a: 255, r: 255, g: 255, b: 255 });
  assert.ok(calls.some((r) => r.call === 'put_Bounds' && r.right > r.left && r.bottom > r.top), 'the page fills the window');
  await screenshot('wine-main-window');
});

test('the navigation rule keeps the window on trusted hosts, hands foreign web addresses to the browser, never opens file: URLs; new windows open nothing in the shell', { skip }, async () => {
  shell = suite.start();
  await firstLoad(shell);
  const cases = [
    { uri: 'https://docs.murmelvane.com/help', cancelled: false },
    { uri: 'https://example.org/page?q=1', cancelled: true, opened: true },
    { uri: 'https://evilmurmelvane.com/', cancelled: true, opened: true },
    // Wine opens an existing .html file with its browser: an opened file: URL would reach the recorder.
    { uri: 'file:///C:/users/Public/page.html', cancelled: true, opened: false },
  ];
  fs.mkdirSync(path.join(suite.driveC, 'users', 'Public'), { recursive: true });
  fs.writeFileSync(path.join(suite.driveC, 'users', 'Public', 'page.html'), '<p>a local page</p>');
  await shell.send(...cases.map((c) => ({ cmd: 'navigate', uri: c.uri })), { cmd: 'new-window', uri: 'https://example.net/new' });
  const request = await shell.waitForRecord((r) => r.event === 'NewWindowRequested', 'the new-window request');
  assert.deepEqual({ handled: request.handled, newWindow: request.newWindow, popup: request.popup },
    { handled: true, newWindow: false, popup: false });
  for (const c of cases) {
    const started = shell.records().find((r) => r.event === 'NavigationStarting' && r.uri === c.uri);
    assert.equal(started?.cancelled, c.cancelled, c.uri);
  }

  const wanted = [...cases.filter((c) => c.opened).map((c) => c.uri), 'https://example.net/new'];
  await waitFor(() => wanted.every((u) => suite.opened().includes(u)), { what: `the browser to get ${wanted.join(', ')}` });
  // Each went to the system's opener from the loop, after the engine's event had returned.
  assert.equal(shell.records().find((r) => r.event === 'OpenerWatched')?.ShellExecuteW, true, 'the opener is watched');
  const opens = shell.records().filter((r) => r.call === 'ShellExecuteW');
  for (const uri of wanted) assert.ok(opens.some((r) => r.file === uri), `${uri} went through ShellExecuteW`);
  assert.deepEqual(opens.filter((r) => r.handler !== null), [], 'nothing opened inside an event of the engine');
  assert.deepEqual(suite.opened().filter((u) => u.includes('page.html') || u.includes('murmelvane.com/help')), []);
  assert.deepEqual(await shownWindows(shell.pid), [await shownWindow(shell.pid)], 'still one window');
});

test('page commands go through the invoke key and the permission gate and their replies reach the page; engine permissions are denied; a failed web process reloads once, a failed browser process makes the web view anew', { skip }, async () => {
  shell = suite.start();
  const key = await shell.invokeKey();
  await firstLoad(shell);

  await shell.postFromPage(
    { source: START_URL, body: { key, id: 1, cmd: 'shell_bridge_status', args: {} } },
    { source: START_URL, body: { key, id: 2, cmd: 'plugin:opener|open_url', args: { url: 'https://example.org/', with: null } } },
    { source: 'https://example.org/', body: { key, id: 3, cmd: 'shell_bridge_status', args: {} } },
    { source: START_URL, body: { key: 'not-the-key', id: 4, cmd: 'shell_bridge_status', args: {} } },
    { source: START_URL, body: { key, id: 5, cmd: 'shell_bridge_stop', args: {} } },
  );

  const status = await shell.waitForReply(1);
  assert.equal(status.ok, true);
  assert.equal(status.value.running, false);
  assert.equal(typeof status.value.nodeAvailable, 'boolean');
  assert.deepEqual(await shell.waitForReply(2), { id: 2, ok: false, value: 'Command plugin:opener|open_url not allowed by ACL' });
  const foreign = await shell.waitForReply(3);
  assert.equal(foreign.ok, false, 'a page of another origin is refused');
  assert.deepEqual(await shell.waitForReply(5), { id: 5, ok: true, value: null });
  assert.equal(shell.replies().find((r) => r.id === 4), undefined, 'a call without the key gets no answer');

  const kinds = [1, 3, 6];
  await shell.send(...kinds.map((kind) => ({ cmd: 'permission', uri: START_URL, kind })));
  for (const kind of kinds) {
    const decided = await shell.waitForRecord((r) => r.event === 'PermissionRequested' && r.kind === kind, `permission ${kind}`);
    assert.equal(decided.state, 2, `permission ${kind} denied`);
  }

  const linesBefore = shell.stderr().split('\n').filter(Boolean).length;
  await shell.send({ cmd: 'process-failed', kind: 1 });
  await waitFor(() => {
    const records = shell.records();
    const reload = records.findIndex((r) => r.call === 'Reload');
    return reload >= 0 && records.slice(reload).some((r) => r.event === 'NavigationCompleted' && r.success);
  }, { what: 'the page to load again after the failure' });
  const newLines = shell.stderr().split('\n').filter(Boolean).slice(linesBefore).filter((l) => !l.includes('更新'));
  assert.equal(newLines.length, 1, newLines.join('\n'));
  assert.ok(newLines[0].startsWith('[shell] '));
  assert.equal(shell.records().filter((r) => r.call === 'Reload').length, 1);

  // The reloaded page speaks; then the browser process itself ends: a new web view, its start-up
  // scripts again, the page again, and the channel works on it.
  const before = shell.records().length;
  await shell.send(pageMessage(START_URL, { key, document: true }), { cmd: 'process-failed', kind: 0 });
  const later = await waitFor(() => {
    const records = shell.records().slice(before);
    const made = records.findIndex((r) => r.call === 'CreateCoreWebView2Controller');
    const navigate = records.findIndex((r, i) => i > made && r.call === 'Navigate');
    return made >= 0 && navigate > made ? records.slice(made, navigate + 1) : undefined;
  }, { what: 'a new web view after the browser process ended' });
  assert.equal(later.at(-1).uri, START_URL);
  assert.equal(later.filter((r) => r.call === 'AddScriptToExecuteOnDocumentCreated').length, 7);
  const newKey = await shell.invokeKeys().then((keys) => keys.at(-1));
  await shell.postFromPage({ source: START_URL, body: { key: newKey, id: 6, cmd: 'shell_bridge_stop', args: {} } });
  assert.deepEqual(await shell.waitForReply(6), { id: 6, ok: true, value: null });
  // The old web view was closed from the loop, not inside its own ProcessFailed event.
  assert.deepEqual(shell.faults(), []);
});

test('an answer owed to a document the page has left never reaches the next one, whose call ids start again at 1', { skip }, async () => {
  shell = suite.start({ env: { WINEPATH: windowsPath(windowsNodeFolder()) } });
  const key = await shell.invokeKey();
  await firstLoad(shell);
  // The first document asks to start the bridge; its consent dialog runs a loop of its own.
  await shell.postFromPage(
    { source: START_URL, body: { key, doc: 101, document: true } },
    { source: START_URL, body: { key, doc: 101, id: 1, cmd: 'shell_bridge_start', args: { token: 'e2e-token_0123456789' } } },
  );
  await waitFor(async () => {
    for (const id of await windowsOf(shell.pid, { name: '^启动订阅桥$' })) if (await isMapped(id)) return id;
    return undefined;
  }, { what: 'the consent dialog' });
  // Meanwhile the page has navigated: the next document announces itself and makes its own call 1.
  const before = shell.records().filter((r) => r.event === 'WebMessageReceived').length;
  await shell.postFromPage(
    { source: START_URL, body: { key, doc: 202, document: true } },
    { source: START_URL, body: { key, doc: 202, id: 1, cmd: 'shell_bridge_status', args: {} } },
  );
  // Taken by the shell (its work is posted before any key reaches the dialog) before the answer.
  await waitFor(() => shell.records().filter((r) => r.event === 'WebMessageReceived').length === before + 2,
    { what: 'the new document\'s messages' });
  await answerConsent(shell.pid, 'Escape');
  const status = await waitFor(() => shell.replies().find((r) => r.id === 1 && r.doc === 202), { what: 'the new call\'s answer' });
  assert.equal(status.ok, true);
  assert.equal(status.value.running, false);
  assert.deepEqual(shell.replies().filter((r) => r.id === 1), [status], 'call 1 of the new document is answered once, by its own command');
  assert.deepEqual(shell.replies().filter((r) => r.doc === 101), [], 'nothing reaches the document that is gone');
});

test('--autostart starts hidden with the page loaded; a second start with a link brings it forward on the route and opens nothing of its own', { skip }, async () => {
  shell = suite.start({ args: ['--autostart'] });
  await firstLoad(shell);
  assert.deepEqual(await shownWindows(shell.pid), [], 'no window shown after a start at login');
  const visibility = () => shell.records().filter((r) => r.call === 'put_IsVisible').map((r) => r.value);
  assert.ok(visibility().length > 0 && visibility().every((v) => v === false), 'the hidden page does not draw');

  const second = suite.start({ args: ['murmelvane://o/chat/42'] });
  assert.equal((await exitOf(second)).code, 0);
  await shell.waitForRecord((r) => r.event === 'NavigationCompleted' && r.success && r.uri === 'https://app.murmelvane.com/o/chat/42', 'the route');
  await shownWindow(shell.pid);
  await waitFor(() => visibility().at(-1) === true, { what: 'the page to draw once shown' });
  assert.deepEqual(second.records(), [], 'the second start made no web view');
});

for (const closeToTray of [true, false]) {
  test(`a close request with closeToTray ${closeToTray} ${closeToTray ? 'hides the window' : 'ends the shell with 0'}`, { skip }, async () => {
    suite.setCloseToTray(closeToTray);
    shell = suite.start();
    const window = await shownWindow(shell.pid);
    await firstLoad(shell);
    await requestClose(window);
    if (closeToTray) {
      await waitFor(async () => !(await isMapped(window)), { what: 'the window to be hidden' });
      assert.ok(shell.running(), 'the shell keeps running');
      const drawn = () => shell.records().filter((r) => r.call === 'put_IsVisible').at(-1)?.value;
      await waitFor(() => drawn() === false, { what: 'the hidden page to stop drawing' });
    } else {
      assert.equal((await exitOf(shell)).code, 0);
    }
  });
}

test('the bridge consent dialog is found by its title and answered from the keyboard: cancelling writes nothing, agreeing starts the agent under Node.js', { skip }, async () => {
  fs.rmSync(suite.appDataDir, { recursive: true, force: true });
  shell = suite.start({ env: { WINEPATH: windowsPath(windowsNodeFolder()) } });
  const key = await shell.invokeKey();
  await firstLoad(shell);
  await shell.postFromPage({ source: START_URL, body: { key, id: 1, cmd: 'shell_bridge_start', args: { token: 'e2e-token_0123456789' } } });
  await answerConsent(shell.pid, 'Escape');
  assert.deepEqual(await shell.waitForReply(1), { id: 1, ok: false, value: '已取消' });
  for (const file of ['bridge.mjs', 'bridge.log']) assert.ok(!fs.existsSync(path.join(suite.appDataDir, file)), `${file} is not written`);

  // Agreed: the agent is written out with CRLF line ends and started by Node.js with both output
  // streams in its log (with no AI tool in the prefix it says so there and ends).
  await shell.postFromPage({ source: START_URL, body: { key, id: 2, cmd: 'shell_bridge_start', args: { token: 'e2e-token_0123456789' } } });
  await answerConsent(shell.pid, 'Return');
  assert.deepEqual(await shell.waitForReply(2), { id: 2, ok: true, value: null });
  const script = fs.readFileSync(path.join(suite.appDataDir, 'bridge.mjs'), 'utf8');
  assert.ok(script.includes('\r\n') && !/[^\r]\n/.test(script), 'bridge.mjs has CRLF line ends');
  const log = path.join(suite.appDataDir, 'bridge.log');
  await waitFor(() => fs.existsSync(log) && fs.readFileSync(log, 'utf8').includes('本机没有任何可用的 AI CLI'), { what: "the agent's words in bridge.log" });
  assert.ok(!fs.readFileSync(log, 'utf8').includes('e2e-token_0123456789'), 'the token stays out of the log');
});

test('a start that cannot make its web view ends with 101 and says what is missing', { skip }, async () => {
  const cases = [
    { name: 'no loader beside the program', loader: false, words: ['WebView2Loader.dll'] },
    { name: 'no WebView2 runtime', env: { MVN_FAKE_WEBVIEW2_FAIL: 'runtime:80070002' }, words: ['Microsoft Edge WebView2 Runtime is not installed', '0x80070002'] },
    { name: 'the controller fails', env: { MVN_FAKE_WEBVIEW2_FAIL: 'controller:80004005' }, words: ['0x80004005'] },
  ];
  for (const c of cases) {
    shell = suite.start({ loader: c.loader ?? true, env: c.env ?? {} });
    assert.equal((await exitOf(shell)).code, 101, c.name);
    const stderr = shell.stderr();
    assert.match(stderr, /Failed to setup app: /, c.name);
    for (const w of c.words) assert.ok(stderr.includes(w), `${c.name}: ${w} in\n${stderr}`);
  }
});

// Right after an update the old browser processes may still hold the data folder for a moment
// (HRESULT_FROM_WIN32(ERROR_INVALID_STATE)): the environment is asked for again for a few
// seconds, and only a folder that stays in use fails the start.
test('a web view data folder still in use is asked for again before the start fails', { skip }, async () => {
  shell = suite.start({ env: { MVN_FAKE_WEBVIEW2_FAIL: 'environment:8007139F:3' } });
  await firstLoad(shell);
  assert.equal(shell.records().filter((r) => r.call === 'CreateCoreWebView2EnvironmentWithOptions').length, 4);
  await shell.stop();

  shell = suite.start({ env: { MVN_FAKE_WEBVIEW2_FAIL: 'environment:8007139F' } });
  assert.equal((await exitOf(shell)).code, 101);
  assert.ok(shell.stderr().includes('0x8007139F'), shell.stderr());
  assert.ok(shell.records().filter((r) => r.call === 'CreateCoreWebView2EnvironmentWithOptions').length > 1, 'asked again');
});

test('the window comes back at the place, size and zoom kept in window-state.json by the last run', { skip }, async () => {
  const file = path.join(suite.appDataDir, 'window-state.json');
  fs.mkdirSync(suite.appDataDir, { recursive: true });
  fs.writeFileSync(file, JSON.stringify({ x: 137, y: 91, width: 1100, height: 700, maximized: false, zoom: 1.25 }));
  try {
    shell = suite.start();
    const id = await shownWindow(shell.pid);
    await firstLoad(shell);
    const geometry = xwininfo(id);
    // Wine's X window is the window's inside: the kept size exactly, a frame's and a caption's
    // width inside the kept outer corner.
    assert.deepEqual([geometry.width, geometry.height], [1100, 700]);
    assert.ok(geometry.x > 137 && geometry.x < 137 + 16, `x ${geometry.x}`);
    assert.ok(geometry.y > 91 && geometry.y < 91 + 48, `y ${geometry.y}`);
    assert.ok(shell.records().some((r) => r.call === 'put_ZoomFactor' && r.value === 1.25), 'the kept zoom');
  } finally {
    fs.rmSync(file, { force: true });
  }
});

// Where the X server has a window: its top-left corner on the screen and its size.
function xwininfo(id) {
  const out = execFileSync('xwininfo', ['-id', id], { encoding: 'utf8' });
  const field = (name) => Number(new RegExp(`${name}:\\s+(-?\\d+)`).exec(out)[1]);
  return { x: field('Absolute upper-left X'), y: field('Absolute upper-left Y'), width: field('Width'), height: field('Height') };
}

test('a page that cannot load gets the shell\'s offline page, not the engine\'s; it retries by itself and from its button; the engine\'s own zoom is kept within 50–200 %', { skip }, async () => {
  const stateFile = path.join(suite.appDataDir, 'window-state.json');
  shell = suite.start();
  await shownWindow(shell.pid);
  await firstLoad(shell);
  assert.ok(shell.records().some((r) => r.call === 'Settings.put_IsBuiltInErrorPageEnabled' && r.value === false));

  // The server refuses connections: the shell's page takes the web page's place.
  await shell.send({ cmd: 'network', down: 12 }, { cmd: 'navigate', uri: START_URL });
  const notice = await shell.waitForRecord((r) => r.call === 'NavigateToString', 'the offline page');
  assert.match(notice.html, /mvn-notice:retry/);
  const failed = shell.records().find((r) => r.event === 'NavigationCompleted' && r.uri === START_URL && !r.success);
  assert.equal(failed.errorPage, false, 'no error page of the engine');
  await waitFor(() => /\[shell\] 页面无法加载（the server refused the connection），2 秒后重试/.test(shell.stderr()),
    { what: 'the offline line' });
  // The first retry comes by itself and fails again: the page is shown anew with a longer wait.
  await waitFor(() => shell.records().filter((r) => r.call === 'NavigateToString').length >= 2, { what: 'a second failed retry' });
  assert.match(shell.stderr(), /4 秒后重试/);

  // Back online, the button retries at once and the web page returns.
  await shell.send({ cmd: 'network' });
  const before = shell.records().length;
  await shell.send({ cmd: 'navigate', view: 'notice', uri: 'mvn-notice:retry' });
  await waitFor(() => shell.records().slice(before).some((r) => r.event === 'NavigationCompleted' && r.uri === START_URL && r.success),
    { what: 'the page to load again' });
  const after = shell.records().slice(before);
  assert.ok(after.some((r) => r.event === 'NavigationStarting' && r.uri === 'mvn-notice:retry' && r.cancelled), 'the retry address loads nothing');
  await waitFor(() => shell.records().slice(before).filter((r) => r.call === 'put_IsVisible').length >= 2, { what: 'the views to swap' });
  assert.deepEqual(shell.records().slice(before).filter((r) => r.call === 'put_IsVisible').map((r) => r.value), [false, true]);

  // Ctrl+wheel past 200 % is brought back to 200 %, and each level is kept for the next start.
  await shell.send({ cmd: 'zoom', value: 3 });
  await shell.waitForRecord((r) => r.call === 'put_ZoomFactor' && r.value === 2, 'the zoom brought back to 200 %');
  await waitFor(() => fs.existsSync(stateFile) && JSON.parse(fs.readFileSync(stateFile, 'utf8')).zoom === 2, { what: 'zoom 2 kept' });
  await shell.send({ cmd: 'zoom', value: 1.1 });
  await waitFor(() => JSON.parse(fs.readFileSync(stateFile, 'utf8')).zoom === 1.1, { what: 'zoom 1.1 kept' });
  fs.rmSync(stateFile, { force: true });
});

test('a page whose process keeps failing is reloaded twice within a minute, then the crash notice shows; its retry reloads and starts the count afresh', { skip }, async () => {
  shell = suite.start();
  await shownWindow(shell.pid);
  await firstLoad(shell);
  const reloads = () => shell.records().filter((r) => r.call === 'Reload');
  const reloadedAndShown = (n) => waitFor(() => {
    const records = shell.records();
    const nth = records.findIndex((r, i) => r.call === 'Reload' && records.slice(0, i + 1).filter((q) => q.call === 'Reload').length === n);
    return nth >= 0 && records.slice(nth).some((r) => r.event === 'NavigationCompleted' && r.success);
  }, { what: `the page loaded again after reload ${n}` });

  for (const n of [1, 2]) {
    await shell.send({ cmd: 'process-failed', kind: 1 });
    await reloadedAndShown(n);
  }
  await shell.send({ cmd: 'process-failed', kind: 1 });
  const notice = await shell.waitForRecord((r) => r.call === 'NavigateToString', 'the crash notice');
  assert.match(notice.html, /页面多次意外退出/);
  assert.match(notice.html, /mvn-notice:retry/);
  await waitFor(() => /\[shell\] 网页进程一分钟内多次意外结束，不再自动重新加载，显示提示页/.test(shell.stderr()), { what: 'the notice line' });
  assert.equal(reloads().length, 2, 'no third reload');

  await shell.send({ cmd: 'navigate', view: 'notice', uri: 'mvn-notice:retry' });
  await reloadedAndShown(3);
  // Counted afresh: the next failure reloads again instead of showing the notice.
  await shell.send({ cmd: 'process-failed', kind: 1 });
  await reloadedAndShown(4);
  assert.equal(shell.records().filter((r) => r.call === 'NavigateToString').length, 1);
});

test('a load counts as committed once its document starts to show, before it has ended: the offline page gives way then', { skip }, async () => {
  shell = suite.start();
  await shownWindow(shell.pid);
  await firstLoad(shell);
  await shell.send({ cmd: 'network', down: 12 }, { cmd: 'navigate', uri: START_URL });
  await shell.waitForRecord((r) => r.call === 'NavigateToString', 'the offline page');

  // Back online, every load stops after its document has begun to show (the shell's own retry
  // included, whenever it comes): the offline page goes away while no load has ended yet.
  const before = shell.records().length;
  await shell.send({ cmd: 'network' }, { cmd: 'hold' }, { cmd: 'navigate', uri: START_URL });
  // The engine logs an event once its handler has returned, so the handler's calls come first.
  const committed = (r) => r.event === 'ContentLoading' && r.uri === START_URL && !r.errorPage;
  await waitFor(() => {
    const now = shell.records().slice(before);
    return now.filter((r) => r.call === 'put_IsVisible').length >= 2 && now.some(committed);
  }, { what: 'the offline page to give way to the committed page' });
  const meanwhile = shell.records().slice(before);
  assert.deepEqual(meanwhile.filter((r) => r.call === 'put_IsVisible').map((r) => r.value), [false, true]);
  assert.deepEqual(meanwhile.filter((r) => r.event === 'NavigationCompleted'), [], 'no load has ended yet');

  await shell.send({ cmd: 'complete' });
  await shell.waitForRecord((r, i) => i >= before && r.event === 'NavigationCompleted' && r.success && r.uri === START_URL,
    'the held load to end');
});

// The page keeps running hidden (it still delivers notifications): never suspended, only asked
// to hold less memory. A runtime older than the memory target (no ICoreWebView2_19) is left be.
for (const version of [undefined, '18']) {
  test(`hidden to the tray the web view's memory target is low and back to normal when shown (runtime version ${version ?? 'current'})`, { skip }, async () => {
    suite.setCloseToTray(true);
    shell = suite.start({ env: version ? { MVN_FAKE_WEBVIEW2_VERSION: version } : {} });
    const window = await shownWindow(shell.pid);
    await firstLoad(shell);
    const levels = () => shell.records().filter((r) => r.call === 'put_MemoryUsageTargetLevel').map((r) => r.value);
    assert.deepEqual(levels(), [], 'a shown window keeps the normal target');

    await requestClose(window);
    await waitFor(async () => !(await isMapped(window)), { what: 'the window to be hidden' });
    const drawn = () => shell.records().filter((r) => r.call === 'put_IsVisible').at(-1)?.value;
    await waitFor(() => drawn() === false, { what: 'the hidden page to stop drawing' });
    if (!version) await waitFor(() => levels().at(-1) === 1, { what: 'the low memory target' });

    const second = suite.start();
    assert.equal((await exitOf(second)).code, 0);
    await shownWindow(shell.pid);
    await waitFor(() => drawn() === true, { what: 'the page to draw once shown' });
    if (!version) await waitFor(() => levels().at(-1) === 0, { what: 'the normal memory target' });
    assert.deepEqual(levels(), version ? [] : [1, 0]);
    assert.ok(shell.running(), 'the shell runs on');
    assert.deepEqual(shell.records().filter((r) => /Suspend|Resume/.test(r.call ?? '')), [], 'never suspended');
    const lines = shell.stderr().split('\n').filter(Boolean).filter((l) => !l.includes('更新'));
    assert.deepEqual(lines, [], 'nothing to say about the memory target');
  });
}

// Windows' virtual keys the tests play.
const VK = { F3: 0x72, F5: 0x74, F7: 0x76, PLUS: 0xbb, MINUS: 0xbd, ADD: 0x6b, SUBTRACT: 0x6d, NUMPAD0: 0x60 };
const letter = (c) => c.charCodeAt(0);

test('the shell\'s keys zoom and reload as on Linux and reach neither the page nor the engine; the browser\'s own keys are off; editing and the page\'s own keys reach the page; Ctrl+wheel lands on the same steps', { skip }, async () => {
  const stateFile = path.join(suite.appDataDir, 'window-state.json');
  fs.rmSync(stateFile, { force: true });
  const kept = () => (fs.existsSync(stateFile) ? JSON.parse(fs.readFileSync(stateFile, 'utf8')).zoom : undefined);
  shell = suite.start();
  await shownWindow(shell.pid);
  await firstLoad(shell);
  assert.ok(shell.records().some((r) => r.call === 'Settings.put_AreBrowserAcceleratorKeysEnabled' && r.value === false),
    'the browser\'s own keys are turned off');

  // [the key, what the shell does: the zoom level it sets, a reload, or nothing (the page has it)]
  const table = [
    ['Ctrl+=', { key: VK.PLUS, ctrl: true }, 1.1],
    ['Ctrl++', { key: VK.PLUS, ctrl: true, shift: true }, 1.25],
    ['Ctrl+keypad +', { key: VK.ADD, ctrl: true }, 1.5],
    ['Ctrl+-', { key: VK.MINUS, ctrl: true }, 1.25],
    ['Ctrl+keypad -', { key: VK.SUBTRACT, ctrl: true }, 1.1],
    ['Ctrl+0', { key: letter('0'), ctrl: true }, 1],
    ['Ctrl+keypad +, again', { key: VK.ADD, ctrl: true }, 1.1],
    ['Ctrl+keypad 0', { key: VK.NUMPAD0, ctrl: true }, 1],
    ['F5', { key: VK.F5 }, 'reload'],
    ['Ctrl+R', { key: letter('R'), ctrl: true }, 'reload'],
    ['Ctrl+C', { key: letter('C'), ctrl: true }, null],
    ['Ctrl+V', { key: letter('V'), ctrl: true }, null],
    ['Ctrl+X', { key: letter('X'), ctrl: true }, null],
    ['Ctrl+Z', { key: letter('Z'), ctrl: true }, null],
    ['Ctrl+A', { key: letter('A'), ctrl: true }, null],
    ['Ctrl+K (the page\'s own)', { key: letter('K'), ctrl: true }, null],
    ['Ctrl+P', { key: letter('P'), ctrl: true }, null],
    ['Ctrl+S', { key: letter('S'), ctrl: true }, null],
    ['Ctrl+N', { key: letter('N'), ctrl: true }, null],
    ['Ctrl+F', { key: letter('F'), ctrl: true }, null],
    ['F3', { key: VK.F3 }, null],
    ['F7', { key: VK.F7 }, null],
    ['AltGr+0 (Ctrl+Alt+0)', { key: letter('0'), ctrl: true, alt: true }, null],
  ];
  for (const [name, chord, action] of table) {
    const before = shell.records().length;
    await shell.send({ cmd: 'key', ...chord });
    const since = () => shell.records().slice(before);
    const pressed = await waitFor(() => since().find((r) => r.event === 'AcceleratorKeyPressed'), { what: `${name} in the engine` });
    assert.equal(pressed.handled, action !== null, `${name}: ${action === null ? 'the page\'s' : 'the shell\'s'}`);
    assert.equal(pressed.browserAction, null, `${name}: the engine does nothing of its own`);
    if (typeof action === 'number') {
      await waitFor(() => since().some((r) => r.call === 'put_ZoomFactor' && r.value === action), { what: `${name} to zoom to ${action}` });
      await waitFor(() => kept() === action, { what: `${name}: ${action} kept in window-state.json` });
    } else if (action === 'reload') {
      await waitFor(() => since().some((r) => r.call === 'Reload'), { what: `${name} to reload` });
    }
  }
  // Nothing else zoomed or reloaded: only the shell's keys did.
  assert.deepEqual(shell.records().filter((r) => r.call === 'put_ZoomFactor').map((r) => r.value), [1.1, 1.25, 1.5, 1.25, 1.1, 1, 1.1, 1]);
  assert.equal(shell.records().filter((r) => r.call === 'Reload').length, 2);

  // Ctrl+wheel: the engine zooms by its own steps (2/3, then 1/3 below 50 %); what it shows ends on
  // the shell's steps, one notch one step, each kept.
  const putsBefore = shell.records().filter((r) => r.call === 'put_ZoomFactor').length;
  for (const [delta, level] of [[120, 1.1], [-120, 1], [-120, 0.9], [-120, 0.8], [-120, 0.75], [-120, 0.67], [-120, 0.5], [-120, 0.5]]) {
    const before = shell.records().length;
    await shell.send({ cmd: 'wheel', ctrl: true, delta });
    await waitFor(() => {
      const changes = shell.records().slice(before).filter((r) => r.event === 'ZoomFactorChanged');
      return changes.length > 0 && changes.at(-1).value === level && kept() === level;
    }, { what: `Ctrl+wheel ${delta > 0 ? 'up' : 'down'} to ${level} shown and kept` });
  }
  assert.deepEqual(shell.records().filter((r) => r.call === 'put_ZoomFactor').slice(putsBefore).map((r) => r.value), [0.67, 0.5, 0.5]);
  fs.rmSync(stateFile, { force: true });
});

test('a page element in full screen makes the window cover its monitor without a frame; after it the window is back where it was, maximized too, and full screen is never kept as its place', { skip }, async () => {
  const stateFile = path.join(suite.appDataDir, 'window-state.json');
  const kept = () => (fs.existsSync(stateFile) ? JSON.parse(fs.readFileSync(stateFile, 'utf8')) : undefined);
  fs.mkdirSync(suite.appDataDir, { recursive: true });
  fs.writeFileSync(stateFile, JSON.stringify({ x: 137, y: 91, width: 1100, height: 700, maximized: false, zoom: 1 }));
  try {
    shell = suite.start();
    const id = await shownWindow(shell.pid);
    await firstLoad(shell);
    const key = await shell.invokeKey();
    let next = 100;
    const ask = async (...cmds) => {
      const ids = cmds.map(() => ++next);
      await shell.postFromPage(...cmds.map((cmd, i) => ({ source: START_URL, body: { key, id: ids[i], cmd: `plugin:window|${cmd}`, args: {} } })));
      const replies = await Promise.all(ids.map((i) => shell.waitForReply(i)));
      for (const r of replies) assert.equal(r.ok, true, JSON.stringify(r));
      return replies.map((r) => r.value);
    };
    const state = async () => {
      const [fullscreen, maximized, decorated, position, size, monitor] =
        await ask('is_fullscreen', 'is_maximized', 'is_decorated', 'outer_position', 'outer_size', 'current_monitor');
      return { fullscreen, maximized, decorated, position, size, monitor };
    };
    const fullScreen = async (value) => {
      const before = shell.records().length;
      await shell.send({ cmd: 'fullscreen', value });
      await waitFor(() => shell.records().slice(before).some((r) => r.event === 'ContainsFullScreenElementChanged' && r.value === value),
        { what: `the page's element ${value ? 'in' : 'out of'} full screen` });
    };

    const normal = await state();
    assert.deepEqual([normal.fullscreen, normal.maximized, normal.decorated], [false, false, true]);
    const normalX = xwininfo(id);

    await fullScreen(true);
    const full = await state();
    assert.deepEqual([full.fullscreen, full.decorated], [true, false]);
    assert.deepEqual([full.position, full.size], [normal.monitor.position, normal.monitor.size], 'the whole monitor');
    await waitFor(() => {
      const x = xwininfo(id);
      return x.x === 0 && x.y === 0 && x.width === normal.monitor.size.width && x.height === normal.monitor.size.height;
    }, { what: 'the X window to cover the screen' });
    await screenshot('win-fullscreen');
    // Something else the keeper writes meanwhile (the zoom) comes with the place before full screen.
    await shell.send({ cmd: 'key', key: VK.PLUS, ctrl: true });
    await waitFor(() => kept()?.zoom === 1.1, { what: 'the zoom written while full screen' });
    assert.deepEqual(kept(), { x: 137, y: 91, width: 1100, height: 700, maximized: false, zoom: 1.1 });

    await fullScreen(false);
    const back = await state();
    assert.deepEqual(back, normal);
    await waitFor(() => JSON.stringify(xwininfo(id)) === JSON.stringify(normalX), { what: `the X window back at ${JSON.stringify(normalX)}` });

    // Maximized, then full screen and out again: maximized as before, the normal place still kept.
    await ask('internal_toggle_maximize');
    await waitFor(async () => (await ask('is_maximized'))[0] === true, { what: 'the window maximized' });
    const maximized = await state();
    await fullScreen(true);
    const fullAgain = await state();
    assert.equal(fullAgain.fullscreen, true);
    assert.deepEqual([fullAgain.position, fullAgain.size], [normal.monitor.position, normal.monitor.size]);
    await fullScreen(false);
    assert.deepEqual(await state(), maximized);
    await waitFor(() => kept()?.maximized === true, { what: 'maximized kept' });
    assert.deepEqual(kept(), { x: 137, y: 91, width: 1100, height: 700, maximized: true, zoom: 1.1 });
  } finally {
    fs.rmSync(stateFile, { force: true });
  }
});

test('downloads: a trusted host\'s file is written as name.part in the download folder, renamed when complete (the next one as "name (1)") and announced; an untrusted host\'s is cancelled with a line and no file; an interrupted one leaves nothing; the engine\'s dialog never shows', { skip }, async () => {
  // The prefix's download folder is a link to the home folder: a folder of the test's own instead.
  const user = path.basename(path.resolve(suite.appDataDir, '../../..'));
  const downloads = path.join(suite.driveC, 'users', user, 'Downloads');
  if (fs.lstatSync(downloads, { throwIfNoEntry: false })?.isSymbolicLink()) fs.unlinkSync(downloads);
  fs.rmSync(downloads, { recursive: true, force: true });
  fs.mkdirSync(downloads, { recursive: true });
  shell = suite.start();
  await firstLoad(shell);
  const ended = (uri, n = 1) => waitFor(() => {
    const all = shell.records().filter((r) => r.event === 'DownloadStateChanged' && r.uri === uri);
    return all.length >= n ? all[n - 1] : undefined;
  }, { what: `download ${n} of ${uri} to end` });
  const file = (name) => fs.readFileSync(path.join(downloads, name), 'utf8');
  const toasts = () => shell.stderr().split(/\r?\n/).filter((l) => l.startsWith('[shell] toast 显示失败'));

  const report = 'https://app.murmelvane.com/files/report';
  await shell.send({ cmd: 'download', uri: report, name: '报告.pdf', content: 'first copy' });
  assert.equal((await ended(report)).state, 2, 'completed');
  await waitFor(() => fs.existsSync(path.join(downloads, '报告.pdf')), { what: 'the file under its name' });
  assert.equal(file('报告.pdf'), 'first copy');
  // Wine has no toasts: the attempt to announce it is what shows.
  await waitFor(() => toasts().length === 1, { what: 'the done toast' });

  await shell.send({ cmd: 'download', uri: report, name: '报告.pdf', content: 'second copy' });
  assert.equal((await ended(report, 2)).state, 2);
  await waitFor(() => fs.existsSync(path.join(downloads, '报告 (1).pdf')), { what: 'the second copy under the next name' });
  assert.equal(file('报告 (1).pdf'), 'second copy');
  assert.equal(file('报告.pdf'), 'first copy', 'the first copy is kept');
  await waitFor(() => toasts().length === 2, { what: 'the second done toast' });

  const foreign = 'https://example.org/tool.exe';
  await shell.send({ cmd: 'download', uri: foreign, name: 'tool.exe', content: 'MZ' });
  const refused = await ended(foreign);
  assert.deepEqual([refused.state, refused.reason], [1, 26], 'interrupted as cancelled by the host');
  await waitFor(() => shell.stderr().includes('[shell] 已拒绝下载（来源不受信任）：' + foreign), { what: 'the refusal line' });

  const broken = 'https://app.murmelvane.com/files/archive.zip';
  await shell.send({ cmd: 'download', uri: broken, name: 'archive.zip', content: 'half of it is lost', interrupt: 12 });
  assert.deepEqual([(await ended(broken)).state, (await ended(broken)).reason], [1, 12]);
  await waitFor(() => shell.stderr().includes('[shell] 下载失败 ' + broken + '：the network connection failed'), { what: 'the failure line' });

  const starts = shell.records().filter((r) => r.event === 'DownloadStarting');
  assert.equal(starts.length, 4);
  assert.deepEqual(starts.map((r) => [r.cancel, r.defaultDialog]), [[false, false], [false, false], [true, false], [false, false]]);
  for (const start of [starts[0], starts[1], starts[3]]) {
    assert.match(start.resultFilePath, /^C:\\users\\[^\\]+\\Downloads\\[^\\]+\.part$/i, 'written under the partial name in the download folder');
  }
  // The shell's own offline page downloads nothing either.
  await shell.send({ cmd: 'network', down: 12 }, { cmd: 'navigate', uri: START_URL });
  await shell.waitForRecord((r) => r.call === 'NavigateToString', 'the offline page');
  await shell.send({ cmd: 'download', view: 'notice', uri: report, name: 'notice.txt', content: 'x' });
  const fromNotice = await waitFor(() => shell.records().filter((r) => r.event === 'DownloadStarting')[4], { what: 'the offline page\'s download' });
  assert.deepEqual([fromNotice.cancel, fromNotice.defaultDialog], [true, false]);

  await waitFor(() => !fs.readdirSync(downloads).some((f) => f.endsWith('.part')), { what: 'the partial files to go' });
  assert.deepEqual(fs.readdirSync(downloads).sort(), ['报告 (1).pdf', '报告.pdf'], 'nothing else in the download folder');
  assert.equal(toasts().length, 2, 'no toast for what did not complete');
});

test('in dark app colours the web view waits for the page on a dark background, not white', { skip }, async () => {
  const personalize = 'HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize';
  const reg = (...args) => execFileSync('/usr/lib/wine/wine64', ['reg', ...args, '/f'], { env: suite.env, stdio: 'ignore' });
  reg('add', personalize, '/v', 'AppsUseLightTheme', '/t', 'REG_DWORD', '/d', '0');
  try {
    suite.setCloseToTray(undefined);
    shell = suite.start();
    await shownWindow(shell.pid);
    const background = await shell.waitForRecord((r) => r.call === 'put_DefaultBackgroundColor', 'the web view\'s background');
    assert.deepEqual(background, { ...background, a: 255, r: 0x20, g: 0x20, b: 0x20 });
    await firstLoad(shell);
    await screenshot('wine-main-window-dark');
  } finally {
    reg('delete', personalize, '/v', 'AppsUseLightTheme');
  }
});

test('a second start while the running shell hangs gives up after a few seconds, says so in one line and ends', { skip }, async () => {
  // A first instance that holds the guard and its hand-over window but never runs its loop.
  const peerExe = path.join(winBuildDir, 'tests', 'unit', 'win_peer.exe');
  const ready = path.join(suite.dir, 'hung-first.ready');
  const hung = spawn('/usr/lib/wine/wine64', [peerExe, 'hung-first', APP_ID, windowsPath(ready)], { env: suite.env, stdio: 'ignore' });
  try {
    await waitFor(() => fs.existsSync(ready), { what: 'the hung first instance' });
    shell = suite.start({ args: ['murmelvane://o/chat/42'] });
    assert.equal((await exitOf(shell)).code, 0);
    const lines = shell.stderr().split(/\r?\n/).filter(Boolean);
    assert.equal(lines.length, 1, shell.stderr());
    assert.match(lines[0], /^\[shell\] 正在运行的 Murmelvane 没有响应，本次启动结束：the running shell did not take the hand-over within 5 seconds/);
    assert.deepEqual(shell.records(), [], 'no web view of its own');
  } finally {
    hung.kill('SIGKILL');
  }
});

test('organisation policies from real HKLM and HKCU keys: HKLM wins, a value of the wrong type is one line, updates off asks nothing, the bridge start is refused, close to tray and launch at login are forced, the engine draws without the GPU through the proxy', { skip }, async () => {
  const http = await import('node:http');
  const asked = [];
  const mirror = http.createServer((req, res) => {
    asked.push(req.url);
    res.writeHead(204).end();
  });
  await new Promise((resolve) => mirror.listen(0, '127.0.0.1', resolve));
  const POLICIES = 'SOFTWARE\\Policies\\Murmelvane';
  const RUN_KEY = 'HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run';
  const reg = (...args) => execFileSync('/usr/lib/wine/wine64', ['reg', ...args, '/f'], { env: suite.env, stdio: 'ignore' });
  const dword = (hive, name, value) => reg('add', `${hive}\\${POLICIES}`, '/v', name, '/t', 'REG_DWORD', '/d', String(value));
  dword('HKLM', 'DisableAutoUpdate', 1);
  dword('HKLM', 'DisableBridge', 1);
  dword('HKLM', 'CloseToTray', 0);
  dword('HKLM', 'LaunchAtLogin', 1);
  dword('HKCU', 'CloseToTray', 1);   // the machine's value wins
  dword('HKCU', 'ProxyServer', 5);   // not looked at: the machine sets it
  dword('HKCU', 'DisableHardwareAcceleration', 1);
  reg('add', `HKLM\\${POLICIES}`, '/v', 'ProxyServer', '/t', 'REG_SZ', '/d', 'proxy.corp.example:3128');
  dword('HKLM', 'ProxyBypassList', 7);  // a text policy as a number: one line, and the user's applies
  reg('add', `HKCU\\${POLICIES}`, '/v', 'ProxyBypassList', '/t', 'REG_SZ', '/d', '*.corp.example; intranet');
  reg('add', `HKCU\\${POLICIES}`, '/v', 'UpdateManifestUrl', '/t', 'REG_SZ', '/d', `http://127.0.0.1:${mirror.address().port}/latest.json`);
  try {
    reg('delete', RUN_KEY, '/v', 'Murmelvane');
  } catch {}
  suite.setCloseToTray(true);
  try {
    shell = suite.start();
    const window = await shownWindow(shell.pid);
    const key = await shell.invokeKey();
    await firstLoad(shell);
    await waitFor(() => /^\[shell\] 自动更新已被所在组织的策略关闭：DisableAutoUpdate\r?$/m.test(shell.stderr()), { what: 'the update check turned off' })
      .catch((error) => {
        error.message += `\nshell stderr:\n${shell.stderr()}`;
        throw error;
      });
    const ignored = shell.stderr().split('\n').filter((line) => line.includes('已忽略'));
    assert.deepEqual(ignored.map((line) => line.trimEnd()), [`[shell] 组织策略的值无效，已忽略：HKLM\\${POLICIES}\\ProxyBypassList must be REG_SZ, is REG_DWORD`]);
    assert.match(execFileSync('/usr/lib/wine/wine64', ['reg', 'query', RUN_KEY], { env: suite.env, encoding: 'utf8' }), /Murmelvane\s+REG_SZ\s+"[^"]*murmelvane\.exe" --autostart/);

    // The engine draws without the graphics processor and through the machine's proxy.
    const environment = shell.records().find((r) => r.call === 'CreateCoreWebView2EnvironmentWithOptions');
    assert.equal(environment.options.additionalBrowserArguments,
      '--disable-webgl --disable-features=BackForwardCache --disable-gpu --proxy-server=proxy.corp.example:3128 --proxy-bypass-list=*.corp.example;intranet');

    await shell.postFromPage({ source: START_URL, body: { key, id: 1, cmd: 'shell_bridge_start', args: { token: 'e2e-token_0123456789' } } });
    assert.deepEqual(await shell.waitForReply(1), { id: 1, ok: false, value: '订阅桥已被所在组织的管理员停用' });

    // Closing quits, as HKLM forces, although the user's file and HKCU keep it in the tray.
    await requestClose(window);
    assert.equal((await exitOf(shell)).code, 0);
    assert.equal(fs.readFileSync(path.join(suite.appDataDir, 'shell-settings.json'), 'utf8'), '{"closeToTray":true}');
    assert.deepEqual(asked, [], 'no update request');
  } finally {
    mirror.close();
    for (const hive of ['HKLM', 'HKCU']) reg('delete', `${hive}\\${POLICIES}`);
    try {
      reg('delete', RUN_KEY, '/v', 'Murmelvane');
    } catch {}
  }
});
