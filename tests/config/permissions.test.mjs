// The permission files as context-gen resolves them: what it refuses, and how capabilities
// turn into grants. Runs the built generator on throw-away copies of config/.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { cpSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = fileURLToPath(new URL('../../', import.meta.url));
const build = process.env.MVN_BUILD_DIR ?? join(root, 'build');

function generate(edit) {
  const dir = mkdtempSync(join(tmpdir(), 'mvn-config-'));
  try {
    cpSync(join(root, 'config'), dir, { recursive: true });
    edit(dir);
    const out = join(dir, 'out.cpp');
    const run = spawnSync(join(build, 'context-gen'), ['--config', dir, '--icon', join(root, 'icons/icon.ico'),
      '--agent', join(root, 'tools/claude-bridge/bridge.mjs'), '--variant', 'release', '--out', out], { encoding: 'utf8' });
    return { status: run.status, stderr: run.stderr, source: run.status === 0 ? readFileSync(out, 'utf8') : '' };
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

const writeJson = (path, value) => writeFileSync(path, JSON.stringify(value));
const capability = (dir, name, value) => writeJson(join(dir, 'capabilities', `${name}.json`), {
  windows: ['main'], webviews: [], local: true, remote: [], permissions: [], ...value,
});

test('the shipped files resolve', () => {
  const { status, stderr, source } = generate(() => {});
  assert.equal(status, 0, stderr);
  assert.match(source, /\{"shell_notify"sv, false, "https:\/\/app\.murmelvane\.com"sv,/);
});

test('references the files cannot resolve fail the build with the file named', () => {
  const cases = [
    ['an unknown permission', (d) => capability(d, 'zz', { permissions: ['allow-shell-nothing'] }), /zz\.json: unknown permission allow-shell-nothing/],
    ['an unknown manifest', (d) => capability(d, 'zz', { permissions: ['core:nothing:default'] }), /no manifest core:nothing/],
    ['a manifest without a default set', (d) => capability(d, 'zz', { permissions: ['__app-acl__:default'] }), /has no default set/],
    ['a set that refers to itself', (d) => writeJson(join(d, 'permissions', 'loop.json'), { manifest: 'loop', default: ['loop:default'] })
      || capability(d, 'zz', { permissions: ['loop:default'] }), /refers to itself/],
    ['a manifest defined twice', (d) => writeJson(join(d, 'permissions', 'zz.json'), { manifest: 'core:event' }), /defined twice/],
    ['a capability without windows or webviews', (d) => capability(d, 'zz', { windows: [] }), /names windows or webviews/],
    ['a remote pattern that is not a URL', (d) => capability(d, 'zz', { remote: ['app.murmelvane.com'] }), /must be scheme:\/\/host/],
    ['a permission of an unknown command', (d) => writeJson(join(d, 'permissions', 'zz.json'),
      { manifest: 'zz', group: 'zz', commands: ['a'], permissions: [{ identifier: 'allow-b', allow: ['b'] }] }), /unknown command plugin:zz\|b/],
  ];
  for (const [name, edit, message] of cases) {
    const { status, stderr } = generate(edit);
    assert.notEqual(status, 0, name);
    assert.match(stderr, message, name);
  }
});

test('grants follow the capabilities: local first, then each remote pattern; denials are collected', () => {
  const { status, stderr, source } = generate((d) => {
    capability(d, 'zz', {
      windows: ['main', 'aux*'], local: true, remote: ['https://a.example', 'https://b.example/x'],
      permissions: ['core:event:allow-emit', 'dialog:deny-open'],
    });
  });
  assert.equal(status, 0, stderr);
  const emits = source.split('\n').filter((l) => l.startsWith('    {"plugin:event|emit"sv'));
  assert.equal(emits.length, 4, emits.join('\n'));  // core default (local) + zz: local, a, b
  assert.match(emits[1], /true, ""sv/);
  assert.match(emits[2], /false, "https:\/\/a\.example"sv/);
  assert.match(emits[3], /false, "https:\/\/b\.example\/x"sv/);
  assert.match(source, /acl_denied\[\] = \{\n    "plugin:dialog\|open"sv,\n\}/);
});
