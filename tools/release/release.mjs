// Signs a Windows installer with minisign and writes the update manifest beside it; signs the
// per-machine package (.msi) of the same version too when one is given. The manifest names the
// installer only: the package is for administrators' deployments, not an update.
//   node release.mjs --installer dist/Murmelvane_<version>_x64-setup.exe
//                    [--msi dist/Murmelvane_<version>_x64.msi]
//                    [--config <config dir>] [--previous <version or an earlier latest.json>]
//                    [--notes <text> | --notes-file <file>]
// Environment:
//   MVN_SIGNING_KEY       the minisign secret key file; unset: an existing <installer>.sig made
//                         elsewhere is used
//   MVN_SIGNING_PASSWORD  its password (read by minisign from its standard input); unset for a
//                         key without a password
//   MVN_RELEASE_BASE_URL  where the installer will be served; its URL is this joined with the
//                         installer's file name
//   MVN_PREVIOUS_RELEASE  the same as --previous
// Writes <installer>.sig, <msi>.sig and latest.json in the installer's directory. Refuses a
// version that is not a semantic version, one that is not newer than the previous release, a
// package of another version, a signature that is missing or that the configuration's public
// key does not accept; then it writes nothing.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
export const PLATFORM_KEY = 'windows-x86_64-nsis';
const INSTALLER_NAME = /^(.+)_([^_]+)_x64-setup\.exe$/;
const MSI_NAME = /^(.+)_([^_]+)_x64\.msi$/;

// ---------------------------------------------------------------------------------------------
// Semantic versions (2.0.0), compared as the shell's updater compares them.

const SEMVER = /^(0|[1-9]\d*)\.(0|[1-9]\d*)\.(0|[1-9]\d*)(?:-((?:0|[1-9]\d*|\d*[A-Za-z-][0-9A-Za-z-]*)(?:\.(?:0|[1-9]\d*|\d*[A-Za-z-][0-9A-Za-z-]*))*))?(?:\+([0-9A-Za-z-]+(?:\.[0-9A-Za-z-]+)*))?$/;

export function parseVersion(text) {
  const m = SEMVER.exec(text);
  if (!m) return null;
  return { core: [m[1], m[2], m[3]].map(BigInt), pre: m[4] ? m[4].split('.') : [], build: m[5] ? m[5].split('.') : [] };
}

function compareIdentifiers(a, b) {
  const an = /^\d+$/.test(a);
  const bn = /^\d+$/.test(b);
  if (an && bn) return BigInt(a) < BigInt(b) ? -1 : BigInt(a) > BigInt(b) ? 1 : 0;
  if (an !== bn) return an ? -1 : 1;
  return a < b ? -1 : a > b ? 1 : 0;
}

function compareLists(a, b) {
  for (let i = 0; i < Math.min(a.length, b.length); i++) {
    const c = compareIdentifiers(a[i], b[i]);
    if (c) return c;
  }
  return Math.sign(a.length - b.length);
}

// Precedence, then the build metadata as a final tie-break (as the updater does).
export function compareVersions(a, b) {
  for (let i = 0; i < 3; i++) if (a.core[i] !== b.core[i]) return a.core[i] < b.core[i] ? -1 : 1;
  if (a.pre.length === 0 || b.pre.length === 0) {
    if (a.pre.length !== b.pre.length) return a.pre.length === 0 ? 1 : -1;
  } else {
    const c = compareLists(a.pre, b.pre);
    if (c) return c;
  }
  return compareLists(a.build, b.build);
}

// ---------------------------------------------------------------------------------------------
// The release

export class ReleaseError extends Error {}

function refuse(message) {
  throw new ReleaseError(message);
}

// The previous release's version: a version, or a manifest file holding one.
function previousVersion(previous) {
  let text = previous;
  if (existsSync(previous)) {
    let manifest;
    try {
      manifest = JSON.parse(readFileSync(previous, 'utf8'));
    } catch (error) {
      refuse(`the previous manifest ${previous} is not JSON: ${error.message}`);
    }
    text = String(manifest.version ?? manifest.name ?? '').replace(/^v+/, '');
  }
  const version = parseVersion(text);
  if (!version) refuse(`the previous release's version is not a semantic version: ${JSON.stringify(text)}`);
  return { text, version };
}

function packageUrl(base, name) {
  let url;
  try {
    url = new URL(base.endsWith('/') ? base : base + '/');
  } catch {
    refuse(`MVN_RELEASE_BASE_URL is not a URL: ${JSON.stringify(base)}`);
  }
  if (url.protocol !== 'https:' && url.protocol !== 'http:') refuse(`MVN_RELEASE_BASE_URL must be http or https: ${base}`);
  if (url.search || url.hash) refuse(`MVN_RELEASE_BASE_URL must not carry a query or a fragment: ${base}`);
  return new URL(encodeURIComponent(name), url).href;
}

function minisign(args, input) {
  try {
    execFileSync('minisign', args, { input: input ?? '', stdio: ['pipe', 'pipe', 'pipe'] });
    return null;
  } catch (error) {
    if (error.code === 'ENOENT') return 'minisign is not installed';
    const said = `${error.stdout ?? ''}${error.stderr ?? ''}`.replace(/Password[^:\n]*:\s*/g, '').trim();
    return said.split('\n').map((l) => l.trim()).filter(Boolean).join(' ') || error.message;
  }
}

// Everything the release writes, or a ReleaseError; nothing is written when it refuses.
export function release({ installer, msi, config, previous, notes, env }) {
  installer = resolve(installer);
  if (!existsSync(installer)) refuse(`the installer does not exist: ${installer}`);
  const name = basename(installer);
  const named = INSTALLER_NAME.exec(name);
  if (!named) refuse(`the installer's name is not <product>_<version>_x64-setup.exe: ${name}`);
  const versionText = named[2];
  const version = parseVersion(versionText);
  if (!version) refuse(`the installer's version is not a semantic version: ${JSON.stringify(versionText)}`);

  const app = JSON.parse(readFileSync(join(config, 'app.json'), 'utf8'));
  if (app.version !== versionText)
    refuse(`the installer's version ${versionText} is not the configuration's ${JSON.stringify(app.version)}: build it again`);
  if (previous) {
    const before = previousVersion(previous);
    if (compareVersions(version, before.version) <= 0)
      refuse(`version ${versionText} is not newer than the previous release ${before.text}: no installed copy would take it`);
  }
  const pubkey = app.plugins?.updater?.pubkey;
  if (typeof pubkey !== 'string' || !pubkey) refuse('the configuration has no updater public key');
  const base = env.MVN_RELEASE_BASE_URL;
  if (!base) refuse('MVN_RELEASE_BASE_URL is not set: where will the installer be served?');
  const url = packageUrl(base, name);

  let msiPath = null;
  if (msi) {
    msiPath = resolve(msi);
    if (!existsSync(msiPath)) refuse(`the package does not exist: ${msiPath}`);
    const msiNamed = MSI_NAME.exec(basename(msiPath));
    if (!msiNamed) refuse(`the package's name is not <product>_<version>_x64.msi: ${basename(msiPath)}`);
    if (msiNamed[2] !== versionText) refuse(`the package's version ${msiNamed[2]} is not the installer's ${versionText}`);
  }

  const dir = dirname(installer);
  const sigPath = `${installer}.sig`;
  const work = mkdtempSync(join(tmpdir(), 'mvn-release-'));
  try {
    const pubFile = join(work, 'key.pub');
    writeFileSync(pubFile, Buffer.from(pubkey, 'base64'));
    // The signature of `file` in the work folder: made with the key, or the one made elsewhere;
    // the configuration's key, which the shell checks with, must accept it.
    const sign = (file, staged) => {
      const sig = `${file}.sig`;
      if (env.MVN_SIGNING_KEY) {
        if (!existsSync(env.MVN_SIGNING_KEY)) refuse(`the signing key does not exist: ${env.MVN_SIGNING_KEY}`);
        const password = env.MVN_SIGNING_PASSWORD;
        const failed = minisign(['-S', '-s', env.MVN_SIGNING_KEY, '-m', file, '-x', staged], password ? password + '\n' : '');
        if (failed) refuse(`signing failed: ${failed}`);
      } else if (existsSync(sig)) {
        writeFileSync(staged, readFileSync(sig));
      } else {
        refuse(`no signature: set MVN_SIGNING_KEY, or put the minisign signature of ${basename(file)} at ${sig}`);
      }
      const text = existsSync(staged) ? readFileSync(staged) : Buffer.alloc(0);
      if (text.length === 0) refuse(`the signature of ${basename(file)} is missing or empty`);
      const rejected = minisign(['-V', '-q', '-p', pubFile, '-m', file, '-x', staged]);
      if (rejected) refuse(`the configuration's public key does not accept the signature of ${basename(file)}: ${rejected}`);
      return text;
    };
    const newSig = join(work, 'installer.sig');
    const sigText = sign(installer, newSig);
    const outputs = [[newSig, sigPath]];
    if (msiPath) {
      const msiSig = join(work, 'msi.sig');
      sign(msiPath, msiSig);
      outputs.push([msiSig, `${msiPath}.sig`]);
    }

    const manifest = {
      version: versionText,
      notes: notes ?? '',
      pub_date: new Date().toISOString().replace(/\.\d+Z$/, 'Z'),
      platforms: { [PLATFORM_KEY]: { signature: sigText.toString('base64'), url } },
    };
    // Each file appears whole or not at all.
    const manifestPath = join(dir, 'latest.json');
    writeFileSync(join(work, 'latest.json'), JSON.stringify(manifest, null, 2) + '\n');
    for (const [from, to] of [...outputs, [join(work, 'latest.json'), manifestPath]]) {
      const staged = `${to}.part`;
      writeFileSync(staged, readFileSync(from));
      renameSync(staged, to);
    }
    return { manifest, manifestPath, sigPath, msiSigPath: msiPath && `${msiPath}.sig` };
  } finally {
    rmSync(work, { recursive: true, force: true });
  }
}

function main() {
  const { values } = parseArgs({
    options: {
      installer: { type: 'string' },
      msi: { type: 'string' },
      config: { type: 'string', default: join(root, 'config') },
      previous: { type: 'string' },
      notes: { type: 'string' },
      'notes-file': { type: 'string' },
    },
  });
  try {
    if (!values.installer) refuse('--installer is required');
    if (values.notes !== undefined && values['notes-file']) refuse('give --notes or --notes-file, not both');
    const notes = values['notes-file'] ? readFileSync(values['notes-file'], 'utf8').trimEnd() : values.notes;
    const done = release({
      installer: values.installer,
      msi: values.msi,
      config: values.config,
      previous: values.previous ?? process.env.MVN_PREVIOUS_RELEASE,
      notes,
      env: process.env,
    });
    process.stdout.write(`${done.sigPath}\n${done.msiSigPath ? done.msiSigPath + '\n' : ''}${done.manifestPath}\n`);
  } catch (error) {
    process.stderr.write(`release: ${error instanceof ReleaseError ? error.message : error.stack}\n`);
    process.exit(1);
  }
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) main();
