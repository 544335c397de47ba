// Writes the configuration of the updater's end-to-end shell: the project's configuration with
// an updater section that asks a test host over plain http and trusts a key made here.
//   node make-config.mjs <config dir> <out dir> [--version <version>] [--endpoint <url>]
// The Windows end-to-end test (tests/installer) builds two versions against an endpoint on
// 127.0.0.1.
// The key pair (key.pub, key.sec, no password) is made once, beside the out dir; the test signs
// packages with it. Files are rewritten only when their content changes.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { dirname, join, relative } from 'node:path';
import { parseArgs } from 'node:util';

// Unchanged files keep their time stamps, so the context is generated again only when needed.
function writeIfChanged(path, bytes) {
  if (existsSync(path) && readFileSync(path).equals(bytes)) return;
  mkdirSync(dirname(path), { recursive: true });
  writeFileSync(path, bytes);
}

const { values: options, positionals } = parseArgs({
  options: { version: { type: 'string' }, endpoint: { type: 'string' } },
  allowPositionals: true,
});
const [source, out] = positionals;
const keyDir = dirname(out);
mkdirSync(out, { recursive: true });
if (!existsSync(join(keyDir, 'key.sec'))) {
  execFileSync('minisign', ['-G', '-W', '-p', join(keyDir, 'key.pub'), '-s', join(keyDir, 'key.sec')], {
    stdio: ['ignore', 'ignore', 'inherit'],
  });
}

for (const entry of readdirSync(source, { recursive: true, withFileTypes: true })) {
  if (!entry.isFile()) continue;
  const from = join(entry.path ?? entry.parentPath, entry.name);
  writeIfChanged(join(out, relative(source, from)), readFileSync(from));
}
const app = JSON.parse(readFileSync(join(source, 'app.json'), 'utf8'));
if (options.version) app.version = options.version;
app.plugins.updater = {
  // By default reached through the test's server as the http proxy, so no port is fixed at
  // build time.
  endpoints: [options.endpoint ?? 'http://updates.murmelvane.test/desktop/latest.json'],
  pubkey: readFileSync(join(keyDir, 'key.pub')).toString('base64'),
  dangerousInsecureTransportProtocol: true,
  windows: { installMode: 'passive' },
};
writeIfChanged(join(out, 'app.json'), Buffer.from(JSON.stringify(app, null, 2) + '\n'));
