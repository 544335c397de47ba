// Builds the per-machine Windows Installer package (.msi) with wixl (Debian's msitools) from a
// Windows build's murmelvane.exe and the WebView2 loader, beside the per-user NSIS installer:
// for organisations that deploy software by policy. It installs for all users into
// Program Files\<product>, registers the URL protocols and the toast identity per machine, and
// puts an all-users Start-menu shortcut carrying the app's AppUserModelID.
//   node make-msi.mjs --exe <murmelvane.exe> --loader <WebView2Loader.dll> --out-dir <dir>
//                     [--config <config dir>] [--icon <icon.ico>]
// Prints the package's path. The product's values come from <config dir>/app.json.
//
// Upgrades: every package has a new product code and the same upgrade code, so installing a
// later version removes the earlier one (a major upgrade) and an earlier one is refused. The
// package's version is the configured version's MAJOR.MINOR.PATCH (what Windows Installer
// compares); a package replaces an installed copy of the same numbers too (a rebuild, or the
// release after its pre-release).
//
// What wixl cannot express is added to the built package with msibuild (completionSql).
import { execFileSync } from 'node:child_process';
import { createHash, randomUUID } from 'node:crypto';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';
import { stripForShipping } from './make-installer.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const root = resolve(here, '../..');

// The product's identity for Windows Installer: never changes, or an installed copy would no
// longer be upgraded by later packages.
export const UPGRADE_CODE = '9AA6BA41-2E47-483A-A965-85419C65CF59';
// System.AppUserModel.ID, the shortcut property that ties the Start-menu entry to the toasts
// and windows of the running program.
export const AUMID_PROPERTY_KEY = '{9F4C2855-9F79-4B39-A8D0-E1D42DE1D5F3}, 5';
const SHORTCUT_ID = 'StartMenuShortcut';

const SEMVER = /^(0|[1-9]\d*)\.(0|[1-9]\d*)\.(0|[1-9]\d*)(?:-[0-9A-Za-z.-]+)?(?:\+[0-9A-Za-z.-]+)?$/;

export function msiName(product, version) {
  return `${product}_${version}_x64.msi`;
}

// Windows Installer's product version: at most 255.255.65535.
export function msiVersion(version) {
  const match = SEMVER.exec(version);
  if (!match) throw new Error(`the configuration's version is not a semantic version: ${JSON.stringify(version)}`);
  const [major, minor, patch] = match.slice(1, 4).map(Number);
  if (major > 255 || minor > 255 || patch > 65535)
    throw new Error(`a Windows Installer version holds at most 255.255.65535: ${version}`);
  return `${major}.${minor}.${patch}`;
}

// A component's GUID, fixed for its name: the same component keeps its GUID in every version,
// as Windows Installer's component rules require.
function componentGuid(name) {
  const h = createHash('sha1').update(`${UPGRADE_CODE}/${name}`).digest();
  h[6] = (h[6] & 0x0f) | 0x50;
  h[8] = (h[8] & 0x3f) | 0x80;
  const x = h.subarray(0, 16).toString('hex').toUpperCase();
  return `${x.slice(0, 8)}-${x.slice(8, 12)}-${x.slice(12, 16)}-${x.slice(16, 20)}-${x.slice(20)}`;
}

function xml(text) {
  return String(text).replaceAll('&', '&amp;').replaceAll('<', '&lt;').replaceAll('>', '&gt;').replaceAll('"', '&quot;');
}

// A literal text inside one of Windows Installer's formatted fields, where [ ] { } are markup.
function formatted(text) {
  return String(text).replace(/[[\]{}]/g, (c) => `[\\${c}]`);
}

// Texts that go into the package: one line, no preprocessor variable of wixl.
function checkText(what, text) {
  if (typeof text !== 'string' || !text || /[\r\n\0]/.test(text) || text.includes('$('))
    throw new Error(`the ${what} cannot go into the package: ${JSON.stringify(text)}`);
  return text;
}

// The package's description for wixl. `files` are the paths of the program, the loader and the
// icon, relative to wixl's working directory.
export function wxs({ app, productCode, files }) {
  const product = checkText('product name', app.productName);
  const publisher = checkText('publisher', app.windowsResource?.companyName ?? app.productName);
  const identifier = checkText('identifier', app.identifier);
  if (!/^[A-Za-z0-9][A-Za-z0-9.-]*$/.test(identifier)) throw new Error(`the identifier is not a dotted name: ${identifier}`);
  const version = msiVersion(String(app.version ?? ''));
  const schemes = app.plugins?.['deep-link']?.desktop?.schemes ?? [];
  if (!Array.isArray(schemes) || schemes.some((s) => typeof s !== 'string' || !/^[a-z][a-z0-9+.-]*$/.test(s)))
    throw new Error('the deep-link schemes must be an array of URL scheme names');

  const exe = '[INSTALLDIR]murmelvane.exe';
  // A table key holds letters, digits, '_' and '.': a scheme's '+' and '-' are spelt out.
  const schemeId = (scheme) => `Scheme.${scheme.replace(/[^a-z0-9.]/g, (c) => `_${c.charCodeAt(0).toString(16)}`)}`;
  // Each registry component: its values as [key, name, value]; the first is its key path.
  const registry = (id, values) => [
    `        <Component Id="${id}" Guid="${componentGuid(id)}" Win64="yes">`,
    ...values.map(([key, name, value], i) =>
      `          <RegistryValue Root="HKLM" Key="${xml(key)}"${name === '' ? '' : ` Name="${xml(name)}"`} Type="string" Value="${xml(value)}"${i === 0 ? ' KeyPath="yes"' : ''}/>`),
    '        </Component>',
  ];
  // The URL protocol with the same values the program writes for the user at every start
  // (url_scheme_registry.cpp), so that both name the same program.
  const schemeComponents = schemes.flatMap((scheme) =>
    registry(schemeId(scheme), [
      [`Software\\Classes\\${scheme}`, '', formatted(`URL:${identifier} protocol`)],
      [`Software\\Classes\\${scheme}`, 'URL Protocol', ''],
      [`Software\\Classes\\${scheme}\\DefaultIcon`, '', `${exe},0`],
      [`Software\\Classes\\${scheme}\\shell\\open\\command`, '', `"${exe}" "%1"`],
    ]),
  );
  // The toasts' sender name (app_identity.cpp writes the same per user).
  const identityComponent = registry('AppIdentity', [
    [`Software\\Classes\\AppUserModelId\\${identifier}`, 'DisplayName', formatted(product)],
  ]);

  return [
    '<?xml version="1.0" encoding="utf-8"?>',
    '<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">',
    `  <Product Id="${productCode}" Name="${xml(product)}" Version="${version}" Manufacturer="${xml(publisher)}"`,
    `           UpgradeCode="${UPGRADE_CODE}" Language="1033" Codepage="1252">`,
    `    <Package InstallerVersion="500" Compressed="yes" InstallScope="perMachine"`,
    `             Manufacturer="${xml(publisher)}" Description="${xml(`${product} ${app.version}`)}"/>`,
    '    <MajorUpgrade DowngradeErrorMessage="A newer version of [ProductName] is already installed."/>',
    '    <Media Id="1" Cabinet="program.cab" EmbedCab="yes"/>',
    `    <Icon Id="product.ico" SourceFile="${xml(files.icon)}"/>`,
    '    <Property Id="ARPPRODUCTICON" Value="product.ico"/>',
    '    <Property Id="ARPNOMODIFY" Value="1"/>',
    '    <Property Id="ARPNOREPAIR" Value="1"/>',
    '    <Directory Id="TARGETDIR" Name="SourceDir">',
    '      <Directory Id="ProgramFiles64Folder">',
    `        <Directory Id="INSTALLDIR" Name="${xml(product)}">`,
    `          <Component Id="Program" Guid="${componentGuid('Program')}" Win64="yes">`,
    `            <File Id="murmelvane.exe" Name="murmelvane.exe" Source="${xml(files.exe)}" KeyPath="yes">`,
    `              <Shortcut Id="${SHORTCUT_ID}" Directory="ProgramMenuFolder" Name="${xml(product)}"`,
    '                        WorkingDirectory="INSTALLDIR" Icon="product.ico" IconIndex="0" Advertise="no"/>',
    '            </File>',
    '          </Component>',
    `          <Component Id="Loader" Guid="${componentGuid('Loader')}" Win64="yes">`,
    `            <File Id="WebView2Loader.dll" Name="WebView2Loader.dll" Source="${xml(files.loader)}" KeyPath="yes"/>`,
    '          </Component>',
    ...schemeComponents.map((l) => '    ' + l),
    ...identityComponent.map((l) => '    ' + l),
    '        </Directory>',
    '      </Directory>',
    '      <Directory Id="ProgramMenuFolder"/>',
    '    </Directory>',
    `    <Feature Id="Main" Title="${xml(product)}" Level="1" Absent="disallow">`,
    '      <ComponentRef Id="Program"/>',
    '      <ComponentRef Id="Loader"/>',
    ...schemes.map((s) => `      <ComponentRef Id="${schemeId(s)}"/>`),
    '      <ComponentRef Id="AppIdentity"/>',
    '    </Feature>',
    '  </Product>',
    '</Wix>',
    '',
  ].join('\n');
}

// What wixl cannot write, added to its package: the shortcut's AppUserModelID, in the table
// that Windows Installer 5 reads for it; the install folder in the installed apps list, as the
// per-user installer's entry has it (set once the folder is known, after CostFinalize, and
// before the product is registered); and an upgrade that also replaces an installed copy of
// the same version (wixl's upgrade row leaves out its own version, so a rebuild of a version, or
// a release after its pre-release, would be installed beside it).
export function completionSql(identifier, version) {
  return [
    "DELETE FROM `Upgrade` WHERE `ActionProperty` = 'WIX_UPGRADE_DETECTED'",
    'INSERT INTO `Upgrade` (`UpgradeCode`, `VersionMax`, `Attributes`, `ActionProperty`) ' +
      // 0x201: keep the chosen features, and the maximum is included
      `VALUES ('{${UPGRADE_CODE}}', '${msiVersion(version)}', ${0x201}, 'WIX_UPGRADE_DETECTED')`,
    // 51: sets a property from a formatted text
    "INSERT INTO `CustomAction` (`Action`, `Type`, `Source`, `Target`) VALUES ('SetInstallLocation', 51, 'ARPINSTALLLOCATION', '[INSTALLDIR]')",
    "INSERT INTO `InstallExecuteSequence` (`Action`, `Sequence`) VALUES ('SetInstallLocation', 1001)",
    'CREATE TABLE `MsiShortcutProperty` (`MsiShortcutProperty` CHAR(72) NOT NULL, `Shortcut_` CHAR(72) NOT NULL, ' +
      '`PropertyKey` CHAR(0) NOT NULL, `PropVariantValue` CHAR(0) NOT NULL PRIMARY KEY `MsiShortcutProperty`)',
    'INSERT INTO `MsiShortcutProperty` (`MsiShortcutProperty`, `Shortcut_`, `PropertyKey`, `PropVariantValue`) ' +
      `VALUES ('AppUserModelID', '${SHORTCUT_ID}', '${AUMID_PROPERTY_KEY}', '${formatted(identifier)}')`,
  ];
}

function fail(message) {
  process.stderr.write(`make-msi: ${message}\n`);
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
  const outDir = resolve(values['out-dir']);
  mkdirSync(outDir, { recursive: true });
  const work = mkdtempSync(join(tmpdir(), 'mvn-msi-'));
  let out;
  try {
    out = join(outDir, msiName(checkText('product name', app.productName), String(app.version)));
    // wixl takes the files by paths relative to its working directory.
    stripForShipping(resolve(values.exe), join(work, 'murmelvane.exe'));
    copyFileSync(values.loader, join(work, 'WebView2Loader.dll'));
    copyFileSync(values.icon, join(work, 'product.ico'));
    writeFileSync(join(work, 'murmelvane.wxs'), wxs({
      app,
      productCode: randomUUID().toUpperCase(),
      files: { exe: 'murmelvane.exe', loader: 'WebView2Loader.dll', icon: 'product.ico' },
    }));
    // Built aside and moved in place, so that a failed build leaves no half package.
    const built = join(work, 'package.msi');
    // Their chatter (GLib messages about what wixl leaves out) is shown only when they fail.
    const quiet = { cwd: work, stdio: ['ignore', 'pipe', 'pipe'] };
    execFileSync('wixl', ['--arch', 'x64', '-o', 'package.msi', 'murmelvane.wxs'], quiet);
    execFileSync('msibuild', ['package.msi', ...completionSql(app.identifier, String(app.version)).flatMap((q) => ['-q', q])], quiet);
    writeFileSync(`${out}.part`, readFileSync(built));
    renameSync(`${out}.part`, out);
  } catch (error) {
    // fail() ends the process: the work folder goes first.
    rmSync(work, { recursive: true, force: true });
    rmSync(`${out}.part`, { force: true });
    const said = `${error.stdout ?? ''}${error.stderr ?? ''}`.trim();
    fail(`the package could not be made: ${error.code === 'ENOENT' ? 'wixl or msibuild is not installed (scripts/deps.sh)' : error.message}${said ? '\n' + said : ''}`);
  } finally {
    rmSync(work, { recursive: true, force: true });
  }
  process.stdout.write(out + '\n');
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) main();
