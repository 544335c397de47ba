// File synchronisation: which files a job uploads and when, and the job directory as a
// boundary (links out of it are not followed, listed paths out of it are not written).
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { mkdir, readdir, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { describe, it } from 'node:test';
import { agent, job, polls, service, waitFor, workspace } from './harness.mjs';

const uploadsByPath = (svc) => {
  const map = {};
  for (const u of svc.uploads()) (map[u.path] ??= []).push(u.content);
  return map;
};

describe('sync', { concurrency: true }, () => {
  it('uploads every changed file once, within the rules, and done after the last upload', async (t) => {
    const ws = await workspace(t);
    const spaced = 'dir with space/文件.html';
    await ws.tool('claude', {
      params: { spaced },
      run: async (h) => {
        const { fs, path } = h;
        // Whole files appear at once, so that a scan never sees one half written.
        const atomic = (name, content, mtime) => {
          const tmp = path.join(path.dirname(name), `.tmp-${path.basename(name)}`);
          h.write(tmp, content);
          if (mtime) fs.utimesSync(tmp, mtime, mtime);
          fs.renameSync(tmp, name);
        };
        atomic('same.txt', 'AAAA', 1700000000);
        atomic('retry.txt', 'retry me');
        atomic('exact.txt', 'x'.repeat(1500000));
        atomic('over.txt', 'y'.repeat(1500001));
        atomic('empty.txt', '');
        atomic('bad.bin', Buffer.from([0x61, 0xff, 0x62]));
        for (const p of ['.env', '.git/config', 'sub/.hidden', 'sub/.cache/x.txt', 'deep/a/.b/c.txt']) h.write(p, 'dot');
        atomic('sub/ok.txt', 'ok');
        atomic('deep/a/d.txt', 'd');
        atomic('edit.txt', 'edit: new content');
        atomic(h.params.spaced, '<p>新</p>');
        require('child_process').execFileSync('/usr/bin/mkfifo', ['fifo']);
        // Right after a scan: several writes before the next one, and a rewrite that keeps
        // size and modification time.
        await h.waitFor('uploaded-same.txt');
        h.write('twice.txt', 'first');
        h.write('twice.txt', 'second!');
        atomic('same.txt', 'BBBB', 1700000000);
        await h.waitFor('uploaded-twice.txt');
        await h.waitFor('uploaded-retry.txt'); // refused once, stored at a later periodic scan
        h.write('last.txt', 'written just before the end');
        h.json({ type: 'result', is_error: false, result: '' });
        return 0;
      },
    });
    let refused = false;
    const svc = await service(t, {
      poll: polls(job({ id: 'j1', provider: 'claude', task: 'sync', sessionId: 'sess-1' })),
      files: () => ({ json: { files: ['keep.txt', 'edit.txt', spaced] } }),
      raw: (r) => ({ json: { ok: true, content: `old ${r.query.path}` } }),
      write: async (r) => {
        if (r.json.path === 'retry.txt' && !refused) {
          refused = true;
          return { status: 500, json: { ok: false } };
        }
        await ws.signal(`uploaded-${r.json.path.replaceAll('/', '_')}`);
        return { json: { ok: true } };
      },
    });
    const run = await agent(t, ws, { base: svc.base }).result();
    assert.equal(run.code, 2);
    assert.deepEqual(ws.runs()[0].tree, { 'keep.txt': 'old keep.txt', 'edit.txt': 'old edit.txt', [spaced]: `old ${spaced}` });
    assert.ok(svc.of('raw').some((r) => r.url === '/ai/code/raw?session=sess-1&path=dir%20with%20space%2F%E6%96%87%E4%BB%B6.html'));

    const uploads = uploadsByPath(svc);
    assert.deepEqual(Object.keys(uploads).sort(), [
      'bad.bin', 'deep/a/d.txt', 'dir with space/文件.html', 'edit.txt', 'empty.txt', 'exact.txt',
      'last.txt', 'retry.txt', 'same.txt', 'sub/ok.txt', 'twice.txt',
    ]);
    assert.equal(uploads['exact.txt'].length, 1);
    assert.equal(uploads['exact.txt'][0].length, 1500000);
    delete uploads['exact.txt'];
    assert.deepEqual(uploads, {
      'same.txt': ['AAAA'],
      'retry.txt': ['retry me', 'retry me'],
      'empty.txt': [''],
      'bad.bin': ['a\uFFFDb'],
      'sub/ok.txt': ['ok'],
      'deep/a/d.txt': ['d'],
      'edit.txt': ['edit: new content'],
      [spaced]: ['<p>新</p>'],
      'twice.txt': ['second!'],
      'last.txt': ['written just before the end'],
    });
    for (const u of svc.of('write')) {
      assert.equal(u.json.sessionId, 'sess-1');
      assert.equal(u.headers['content-type'], 'application/json');
    }

    // One "code.file.changed" per stored upload, each after its upload; done after them all.
    const stored = svc.of('write').filter((r) => r.status === 200);
    const changed = svc.of('event').filter((r) => r.json.event.type === 'code.file.changed');
    assert.deepEqual(changed.map((r) => r.json.event.path).sort(), stored.map((r) => r.json.path).sort());
    for (const e of changed) {
      assert.deepEqual(Object.keys(e.json.event), ['type', 'path']);
      const upload = stored.find((r) => r.json.path === e.json.event.path);
      assert.ok(svc.requests.indexOf(upload) < svc.requests.indexOf(e));
    }
    const done = svc.of('done')[0];
    assert.deepEqual(done.json, { jobId: 'j1', ok: true, result: '' });
    for (const r of [...svc.of('write'), ...changed]) assert.ok(svc.requests.indexOf(r) < svc.requests.indexOf(done));
    assert.deepEqual(await ws.jobDirsLeft(), []);
  });

  it('symbolic links are followed only to real paths inside the job directory, without loops', async (t) => {
    const ws = await workspace(t);
    const outside = path.join(ws.root, 'outside');
    await mkdir(path.join(outside, 'secret-dir'), { recursive: true });
    await writeFile(path.join(outside, 'secret.txt'), 'TOP-SECRET key');
    await writeFile(path.join(outside, 'secret-dir', 'id_rsa'), 'TOP-SECRET key');
    await ws.tool('claude', {
      params: { outside },
      run: async (h) => {
        const { fs } = h;
        h.write('real.txt', 'real');
        h.write('sub/x.txt', 'x');
        fs.symlinkSync('nowhere', 'a-dangling');
        fs.symlinkSync('real.txt', 'link-inside');
        fs.symlinkSync('sub', 'alias');
        fs.symlinkSync(`${h.params.outside}/secret.txt`, 'link-secret');
        fs.symlinkSync(`${h.params.outside}/secret-dir`, 'link-secret-dir');
        fs.symlinkSync('../../outside/secret.txt', 'link-relative-out');
        fs.symlinkSync('.', 'loop-self');
        fs.symlinkSync('..', 'sub/loop-up');
        fs.mkdirSync('sub/deeper');
        fs.symlinkSync('..', 'sub/deeper/loop-to-sub');
        fs.symlinkSync('loop-b', 'loop-a');
        fs.symlinkSync('loop-a', 'loop-b');
        h.write('z-after.txt', 'after');
        h.json({ type: 'result', is_error: false, result: '' });
        return 0;
      },
    });
    const svc = await service(t, { poll: polls(job({ id: 'j1', provider: 'claude', task: 'links', sessionId: 's' })) });
    const run = await agent(t, ws, { base: svc.base }).result();
    assert.equal(run.code, 2);
    assert.deepEqual(uploadsByPath(svc), {
      'alias/x.txt': ['x'],
      'link-inside': ['real'],
      'real.txt': ['real'],
      'sub/x.txt': ['x'],
      'z-after.txt': ['after'],
    });
    assert.ok(!svc.requests.some((r) => r.body.includes('TOP-SECRET')));
    assert.deepEqual(svc.dones(), [{ jobId: 'j1', ok: true, result: '' }]);
  });

  it('listed paths are written only where they resolve inside the job directory', async (t) => {
    const ws = await workspace(t);
    const outside = path.join(ws.root, 'outside');
    await mkdir(outside);
    await ws.tool('claude', { run: async (h) => (h.json({ type: 'result', is_error: false, result: '' }), 0) });
    const listed = [
      'ok.txt',
      '../escape1.txt',
      'a/../../escape2.txt',
      `${outside}/escape3.txt`,
      'a/../inside.txt',
      'sub/../../escape4.txt',
      '',
      '.',
      // Backslashes and drive letters are plain name characters here: these stay inside.
      '..\\back.txt',
      'C:\\drive.txt',
    ];
    const svc = await service(t, {
      poll: polls(job({ id: 'j1', provider: 'claude', task: 'paths', sessionId: 's' })),
      files: () => ({ json: { files: listed } }),
      raw: (r) => ({ json: { ok: true, content: `content of ${r.query.path}` } }),
    });
    const run = await agent(t, ws, { base: svc.base }).result();
    assert.equal(run.code, 2);
    const [tool] = ws.runs();
    assert.deepEqual(tool.tree, {
      'ok.txt': 'content of ok.txt',
      'inside.txt': 'content of a/../inside.txt',
      '..\\back.txt': 'content of ..\\back.txt',
      'C:\\drive.txt': 'content of C:\\drive.txt',
    });
    assert.ok(tool.argv[1].endsWith(`- 目录里已有 ${listed.length} 个文件是现状，在其基础上改，不要无脑重写。`));
    assert.deepEqual(svc.of('raw').map((r) => r.query.path), ['ok.txt', 'a/../inside.txt', '..\\back.txt', 'C:\\drive.txt']);
    assert.deepEqual(await readdir(outside), []);
    for (const name of ['escape1.txt', 'escape2.txt', 'escape4.txt']) assert.ok(!existsSync(path.join(ws.tmpReal, name)), name);
    assert.deepEqual(await ws.jobDirsLeft(), []);
    assert.deepEqual(svc.dones(), [{ jobId: 'j1', ok: true, result: '' }]);
  });

  it('the service away for 5 s mid-job: what changed meanwhile is uploaded once it is back, and done arrives', async (t) => {
    const ws = await workspace(t);
    await ws.tool('claude', {
      run: async (h) => {
        h.write('index.html', 'v1');
        await h.waitFor('uploaded-index.html');
        h.signal('take-it-down');
        await h.waitFor('down');
        // Written while nothing answers; the tool even ends before the service is back.
        h.write('index.html', 'v2 while away');
        h.write('css/app.css', 'body {}');
        h.write('app.js', 'start()');
        h.json({ type: 'result', is_error: false, result: 'done while away' });
        return 0;
      },
    });
    const svc = await service(t, {
      poll: polls(job({ id: 'j1', provider: 'claude', task: 'flap', sessionId: 's' })),
      write: async (r) => (await ws.signal(`uploaded-${r.json.path.replaceAll('/', '_')}`), { json: { ok: true } }),
    });
    const bridge = agent(t, ws, { base: svc.base });
    await waitFor(() => existsSync(path.join(ws.signals, 'take-it-down')), { what: 'the first upload' });
    await svc.down();
    await ws.signal('down');
    await new Promise((ok) => setTimeout(ok, 5000)); // the outage itself
    await svc.up();
    const run = await bridge.result();
    assert.equal(run.code, 2);
    const last = {};
    for (const u of svc.uploads()) last[u.path] = u.content;
    assert.deepEqual(last, { 'index.html': 'v2 while away', 'css/app.css': 'body {}', 'app.js': 'start()' });
    assert.deepEqual(svc.dones(), [{ jobId: 'j1', ok: true, result: 'done while away' }]);
    const done = svc.of('done')[0];
    for (const r of svc.of('write')) assert.ok(r.at < done.at, 'done after the uploads');
    assert.deepEqual(await ws.jobDirsLeft(), []);
  });
});
