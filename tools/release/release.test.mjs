// The release tool with the real minisign: throw-away key pairs, a stand-in installer file.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

const tool = fileURLToPath(new URL('./release.mjs', import.meta.url));
const BASE = 'https://downloads.murmelvane.test/desktop/';

function tempDir(t) {
  const dir = mkdtempSync(join(tmpdir(), 'mvn-release-test-'));
  t.after(() => rmSync(dir, { recursive: true, force: true }));
  return dir;
}

// A key pair in <dir>/<name>.pub|.sec; with a password when one is given (its key derivation
// costs seconds of CPU, so the suite makes one such key and signs with it once).
function keyPair(dir, name, password) {
  const pub = join(dir, `${name}.pub`);
  const sec = join(dir, `${name}.sec`);
  const args = ['-G', '-p', pub, '-s', sec];
  execFileSync('minisign', password ? args : [...args, '-W'], {
    input: password ? `${password}\n${password}\n` : '',
    stdio: ['pipe', 'ignore', 'ignore'],
  });
  return { pub, sec };
}

// A configuration of the given version trusting `pub`, and an installer file of `installerVersion`.
function fixture(dir, { version = '0.2.0', installerVersion = version, pub }) {
  const config = join(dir, 'config');
  mkdirSync(config, { recursive: true });
  const app = { productName: 'Murmelvane', version, plugins: { updater: { pubkey: readFileSync(pub).toString('base64') } } };
  writeFileSync(join(config, 'app.json'), JSON.stringify(app));
  const dist = join(dir, 'dist');
  mkdirSync(dist, { recursive: true });
  const installer = join(dist, `Murmelvane_${installerVersion}_x64-setup.exe`);
  writeFileSync(installer, Buffer.from('MZ a stand-in installer\n'));
  return { config, dist, installer };
}

const keyDir = mkdtempSync(join(tmpdir(), 'mvn-release-keys-'));
process.on('exit', () => rmSync(keyDir, { recursive: true, force: true }));
const keys = { plain: keyPair(keyDir, 'plain'), other: keyPair(keyDir, 'other'), locked: keyPair(keyDir, 'locked', 'correct horse') };

function run(args, env) {
  const clean = { ...process.env };
  for (const name of ['MVN_SIGNING_KEY', 'MVN_SIGNING_PASSWORD', 'MVN_RELEASE_BASE_URL', 'MVN_PREVIOUS_RELEASE']) delete clean[name];
  return spawnSync(process.execPath, [tool, ...args], { env: { ...clean, ...env }, encoding: 'utf8' });
}

test('signs the installer and writes a manifest that the configuration key verifies', async (t) => {
  const dir = tempDir(t);
  for (const [key, password, base] of [
    [keys.plain, null, BASE],
    [keys.locked, 'correct horse', BASE.slice(0, -1)],  // with or without the closing slash
  ]) {
    const f = fixture(join(dir, password ? 'b' : 'a'), { pub: key.pub });
    const env = { MVN_SIGNING_KEY: key.sec, MVN_RELEASE_BASE_URL: base };
    if (password) env.MVN_SIGNING_PASSWORD = password;
    const r = run(['--installer', f.installer, '--config', f.config, '--previous', '0.1.0', '--notes', '修复与改进'], env);
    assert.equal(r.status, 0, r.stderr);

    const sig = readFileSync(`${f.installer}.sig`);
    execFileSync('minisign', ['-V', '-q', '-p', key.pub, '-m', f.installer, '-x', `${f.installer}.sig`]);
    const manifest = JSON.parse(readFileSync(join(f.dist, 'latest.json'), 'utf8'));
    assert.deepEqual(Object.keys(manifest), ['version', 'notes', 'pub_date', 'platforms']);
    assert.equal(manifest.version, '0.2.0');
    assert.equal(manifest.notes, '修复与改进');
    assert.match(manifest.pub_date, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$/);
    assert.ok(!Number.isNaN(Date.parse(manifest.pub_date)));
    assert.deepEqual(manifest.platforms, {
      'windows-x86_64-nsis': {
        signature: sig.toString('base64'),
        url: 'https://downloads.murmelvane.test/desktop/Murmelvane_0.2.0_x64-setup.exe',
      },
    });
  }
});

test('an existing signature made elsewhere is used when no key is given', async (t) => {
  const dir = tempDir(t);
  const key = keys.plain;
  const f = fixture(dir, { pub: key.pub });
  execFileSync('minisign', ['-S', '-s', key.sec, '-m', f.installer, '-x', `${f.installer}.sig`], { stdio: 'ignore' });
  const r = run(['--installer', f.installer, '--config', f.config], { MVN_RELEASE_BASE_URL: BASE });
  assert.equal(r.status, 0, r.stderr);
  const manifest = JSON.parse(readFileSync(join(f.dist, 'latest.json'), 'utf8'));
  assert.equal(manifest.platforms['windows-x86_64-nsis'].signature, readFileSync(`${f.installer}.sig`).toString('base64'));
});

test('refusals write no manifest and say why', async (t) => {
  const dir = tempDir(t);
  const { plain: key, other, locked } = keys;
  const previousManifest = join(dir, 'previous-latest.json');
  writeFileSync(previousManifest, JSON.stringify({ version: 'v0.2.0' }));
  const sign = { MVN_SIGNING_KEY: key.sec, MVN_RELEASE_BASE_URL: BASE };
  const cases = [
    ['a version that is not semantic', { version: '0.2' }, [], sign, /not a semantic version/],
    ['a version with a leading v', { version: 'v0.2.0' }, [], sign, /not a semantic version/],
    ['an installer of another version than the configuration', { installerVersion: '0.3.0' }, [], sign, /not the configuration's/],
    ['the same version as the previous release', {}, ['--previous', '0.2.0'], sign, /not newer than the previous release 0\.2\.0/],
    ['an older version', {}, ['--previous', '0.10.0'], sign, /not newer/],
    ['a pre-release of the previous version', { version: '0.2.0-beta.1' }, ['--previous', '0.2.0'], sign, /not newer/],
    ['the previous release given by its manifest', {}, ['--previous', previousManifest], sign, /not newer than the previous release 0\.2\.0/],
    ['no key and no signature', {}, [], { MVN_RELEASE_BASE_URL: BASE }, /no signature/],
    ['a key file that does not exist', {}, [], { ...sign, MVN_SIGNING_KEY: join(dir, 'none.sec') }, /signing key does not exist/],
    ['a key with a password but none given', {}, [], { ...sign, MVN_SIGNING_KEY: locked.sec }, /signing failed/],
    ['a key that the configuration does not trust', {}, [], { ...sign, MVN_SIGNING_KEY: other.sec }, /public key does not accept/],
    ['no base URL', {}, [], { MVN_SIGNING_KEY: key.sec }, /MVN_RELEASE_BASE_URL is not set/],
    ['a base URL of another scheme', {}, [], { ...sign, MVN_RELEASE_BASE_URL: 'file:///srv/' }, /http or https/],
  ];
  for (const [what, options, args, env, message] of cases) {
    const f = fixture(join(dir, what.replaceAll(' ', '-')), { pub: key.pub, ...options });
    const r = run(['--installer', f.installer, '--config', f.config, ...args], env);
    assert.equal(r.status, 1, `${what}: ${r.stderr}`);
    assert.match(r.stderr, message, what);
    assert.ok(!existsSync(join(f.dist, 'latest.json')), `${what}: no manifest`);
    assert.ok(!existsSync(`${f.installer}.sig`), `${what}: no signature file`);
  }
});

// The per-machine package is signed with the same key; the update manifest still names only the
// installer. A package that cannot be signed or belongs to another version stops the release.
test('the MSI of the same version is signed beside the installer and stays out of the manifest', async (t) => {
  const dir = tempDir(t);
  const key = keys.plain;
  const sign = { MVN_SIGNING_KEY: key.sec, MVN_RELEASE_BASE_URL: BASE };
  const withMsi = (f, version = '0.2.0') => {
    const msi = join(f.dist, `Murmelvane_${version}_x64.msi`);
    writeFileSync(msi, Buffer.from('a stand-in package\n'));
    return msi;
  };

  const f = fixture(join(dir, 'signed'), { pub: key.pub });
  const msi = withMsi(f);
  const r = run(['--installer', f.installer, '--msi', msi, '--config', f.config], sign);
  assert.equal(r.status, 0, r.stderr);
  execFileSync('minisign', ['-V', '-q', '-p', key.pub, '-m', msi, '-x', `${msi}.sig`]);
  const manifest = JSON.parse(readFileSync(join(f.dist, 'latest.json'), 'utf8'));
  assert.deepEqual(Object.keys(manifest.platforms), ['windows-x86_64-nsis']);
  assert.ok(!JSON.stringify(manifest).includes('.msi'));

  const cases = [
    ['a package of another version', (g) => withMsi(g, '0.1.0'), sign, /package's version 0\.1\.0 is not the installer's 0\.2\.0/],
    ['a package that is not an MSI', (g) => { const p = join(g.dist, 'Murmelvane_0.2.0_x64.zip'); writeFileSync(p, 'x'); return p; }, sign, /<product>_<version>_x64\.msi/],
    ['a package that does not exist', (g) => join(g.dist, 'Murmelvane_0.2.0_x64.msi'), sign, /package does not exist/],
    ['a package signed elsewhere with a key the configuration does not trust', (g) => {
      const p = withMsi(g);
      execFileSync('minisign', ['-S', '-s', keys.other.sec, '-m', p, '-x', `${p}.sig`], { stdio: 'ignore' });
      execFileSync('minisign', ['-S', '-s', key.sec, '-m', g.installer, '-x', `${g.installer}.sig`], { stdio: 'ignore' });
      return p;
    }, { MVN_RELEASE_BASE_URL: BASE }, /does not accept the signature of Murmelvane_0\.2\.0_x64\.msi/],
  ];
  for (const [what, make, env, message] of cases) {
    const g = fixture(join(dir, what.replaceAll(' ', '-')), { pub: key.pub });
    const p = make(g);
    const before = existsSync(`${g.installer}.sig`) && readFileSync(`${g.installer}.sig`, 'utf8');
    const r = run(['--installer', g.installer, '--msi', p, '--config', g.config], env);
    assert.equal(r.status, 1, `${what}: ${r.stderr}`);
    assert.match(r.stderr, message, what);
    assert.ok(!existsSync(join(g.dist, 'latest.json')), `${what}: no manifest`);
    assert.equal(existsSync(`${g.installer}.sig`) && readFileSync(`${g.installer}.sig`, 'utf8'), before, `${what}: the installer's signature as it was`);
  }
});
