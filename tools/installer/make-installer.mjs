// Builds the Windows installer with makensis from a Windows build's murmelvane.exe and the
// WebView2 loader, naming it after the configuration's product and version. The installer
// carries a copy of the program without its debugging information.
//   node make-installer.mjs --exe <murmelvane.exe> --loader <WebView2Loader.dll> --out-dir <dir>
//                           [--config <config dir>] [--icon <icon.ico>]
// Prints the installer's path. The product's values come from <config dir>/app.json.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';

const here = dirname(fileURLToPath(import.meta.url));
const root = resolve(here, '../..');

// Semantic version: MAJOR.MINOR.PATCH, optional -pre-release and +build.
const SEMVER = /^(0|[1-9]\d*)\.(0|[1-9]\d*)\.(0|[1-9]\d*)(?:-[0-9A-Za-z.-]+)?(?:\+[0-9A-Za-z.-]+)?$/;

export function installerName(product, version) {
  return `${product}_${version}_x64-setup.exe`;
}

// A copy of the program without its debugging information. The copy keeps the program's link
// time (strip would stamp the current time), so the same build gives the same installer.
export function stripForShipping(exe, out) {
  const bytes = readFileSync(exe);
  const pe = bytes.length >= 0x40 ? bytes.readUInt32LE(0x3c) : bytes.length;
  if (pe + 12 > bytes.length || bytes.toString('latin1', pe, pe + 4) !== 'PE\0\0') throw new Error(`not a Windows program: ${exe}`);
  const linkTime = bytes.readUInt32LE(pe + 8);
  execFileSync('x86_64-w64-mingw32-strip', ['--strip-debug', '-o', out, exe], {
    env: { ...process.env, SOURCE_DATE_EPOCH: String(linkTime) },
    stdio: ['ignore', 'inherit', 'inherit'],
  });
}

// A text inside an NSIS double-quoted string.
function nsisString(text) {
  if (/[\r\n]/.test(text)) throw new Error(`a line break cannot go into the installer: ${JSON.stringify(text)}`);
  return '"' + text.replaceAll('$', '$$$$').replaceAll('"', '$\\"') + '"';
}

function fail(message) {
  process.stderr.write(`make-installer: ${message}\n`);
  process.exit(1);
}

function main() {
  const { values } = parseArgs({
    options: {
      exe: { type: 'string' },
      loader: { type: 'string' },
      'out-dir': { type: 'string' },
      config: { type: 'string', default: join(root, 'config') },
      icon: { type: 'string', default: join(root, 'icons/icon.ico') },
    },
  });
  for (const name of ['exe', 'loader', 'out-dir']) if (!values[name]) fail(`--${name} is required`);
  for (const name of ['exe', 'loader', 'icon'])
    if (!existsSync(values[name])) fail(`${name} not found: ${values[name]}`);

  const app = JSON.parse(readFileSync(join(values.config, 'app.json'), 'utf8'));
  const version = String(app.version ?? '');
  const match = SEMVER.exec(version);
  if (!match) fail(`the configuration's version is not a semantic version: ${JSON.stringify(version)}`);
  // The version resource holds four numbers of 16 bits.
  if (match.slice(1, 4).some((n) => Number(n) > 65535)) fail(`version parts above 65535 do not fit: ${version}`);
  const schemes = app.plugins?.['deep-link']?.desktop?.schemes ?? [];
  if (!Array.isArray(schemes) || schemes.some((s) => !/^[a-z][a-z0-9+.-]*$/.test(s)))
    fail('the deep-link schemes must be an array of URL scheme names');

  const outDir = resolve(values['out-dir']);
  mkdirSync(outDir, { recursive: true });
  const out = join(outDir, installerName(app.productName, version));
  const work = mkdtempSync(join(tmpdir(), 'mvn-installer-'));
  try {
    const stripped = join(work, 'murmelvane.exe');
    stripForShipping(resolve(values.exe), stripped);
    const defines = [
      ['PRODUCT', app.productName],
      ['VERSION', version],
      ['VERSION_QUAD', `${match[1]}.${match[2]}.${match[3]}.0`],
      ['IDENTIFIER', app.identifier],
      ['PUBLISHER', app.windowsResource?.companyName ?? app.productName],
      ['EXE', stripped],
      ['LOADER', resolve(values.loader)],
      ['ICON', resolve(values.icon)],
      ['OUTFILE', out],
    ];
    const lines = defines.map(([name, value]) => `!define ${name} ${nsisString(String(value))}`);
    lines.push('!macro MVN_FOR_EACH_SCHEME MACRO');
    for (const scheme of schemes) lines.push(`  !insertmacro \${MACRO} ${nsisString(scheme)}`);
    lines.push('!macroend');
    const definesFile = join(work, 'defines.nsh');
    writeFileSync(definesFile, '\ufeff' + lines.join('\n') + '\n');
    execFileSync('makensis', ['-V2', '-WX', '-INPUTCHARSET', 'UTF8', `-DDEFINES=${definesFile}`, join(here, 'murmelvane.nsi')], {
      stdio: ['ignore', 'inherit', 'inherit'],
    });
  } catch (error) {
    // fail() ends the process: the work folder goes first.
    rmSync(work, { recursive: true, force: true });
    fail(`the installer could not be made: ${error.message}`);
  } finally {
    rmSync(work, { recursive: true, force: true });
  }
  process.stdout.write(out + '\n');
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) main();
