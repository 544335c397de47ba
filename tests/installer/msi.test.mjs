// The per-machine Windows Installer package under Wine's msiexec, in a prefix of its own (its
// registrations go to HKLM, which the other suites' prefix would share): install, the installed
// shell and a link through the machine's protocol key, the next version's upgrade in place, a
// refused downgrade, and an uninstall that leaves nothing of ours. Made from the installer
// suite's two builds of the real shell with the fake web engine's loader.
// Takes about a minute (Wine's msiexec: a few seconds per run, the prefix's boot included).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';
import { stripForShipping } from '../../tools/installer/make-installer.mjs';
import { AUMID_PROPERTY_KEY, UPGRADE_CODE, msiVersion, wxs } from '../../tools/installer/make-msi.mjs';
import { regDelete, regQuery, run, start, waitFor, winePrefix } from './wine.mjs';

const WINE = '/usr/lib/wine/wine64';
const root = fileURLToPath(new URL('../../', import.meta.url));
const winBuild = process.env.MVN_WIN_BUILD_DIR ?? join(root, 'build-win');
const shellBuild = (version) => join(winBuild, 'tests/installer', `murmelvane-installer-test-${version}.exe`);
const shellConfig = (version) => join(winBuild, 'tests/installer', `config-${version}`);
const fakeLoader = join(winBuild, 'tests/helpers/fake_webview2/WebView2Loader.dll');

const wine = winePrefix({ own: true });
const work = mkdtempSync(join(tmpdir(), 'mvn-msi-test-'));
process.on('exit', () => rmSync(work, { recursive: true, force: true }));

const installDir = join(wine.driveC, 'Program Files/Murmelvane');
const installedExeWin = 'C:\\Program Files\\Murmelvane\\murmelvane.exe';
const UNINSTALL = 'HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall';
const PROTOCOL = 'HKLM\\Software\\Classes\\murmelvane';

function makeMsi(version, dir = 'dist') {
  const out = execFileSync(process.execPath, [
    join(root, 'tools/installer/make-msi.mjs'),
    '--config', shellConfig(version), '--exe', shellBuild(version), '--loader', fakeLoader, '--out-dir', join(work, dir),
  ], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] });
  return out.trim();
}
// Besides, a second build of 0.2.0: the same version under a new product code.
const packages = { '0.1.0': makeMsi('0.1.0'), '0.2.0': makeMsi('0.2.0'), rebuilt: makeMsi('0.2.0', 'rebuilt') };

// A table of a package as msiinfo exports it: rows of { column: value }.
function table(msi, name) {
  const [columns, , , ...rows] = execFileSync('msiinfo', ['export', msi, name], { encoding: 'utf8' }).split(/\r?\n/).filter(Boolean);
  const names = columns.split('\t');
  return rows.map((row) => Object.fromEntries(row.split('\t').map((v, i) => [names[i], v])));
}
const productCode = (msi) => table(msi, 'Property').find((r) => r.Property === 'ProductCode').Value;

function shipped(version) {
  const out = join(work, `shipped-${version}.exe`);
  if (!existsSync(out)) stripForShipping(shellBuild(version), out);
  return readFileSync(out);
}

// msiexec with a package (a path here) or a product code.
const msiexec = (action, target, ...args) => run(wine, 'msiexec', [action, existsSync(target) ? wine.windowsPath(target) : target, ...args]);

// Windows Installer's packed form of a GUID, under which it registers products and upgrade codes.
function packed(guid) {
  const h = guid.replace(/[{}-]/g, '').toUpperCase();
  const rev = (s) => [...s].reverse().join('');
  return rev(h.slice(0, 8)) + rev(h.slice(8, 12)) + rev(h.slice(12, 16)) + h.slice(16).replace(/(.)(.)/g, '$2$1');
}

// The registry's keys that are ours (named after the product, or carrying its codes), each as
// its exported text, from HKLM\Software and HKCU\Software.
function ourKeys() {
  const needles = [/murmelvane/i, new RegExp(packed(UPGRADE_CODE), 'i'),
    ...Object.values(packages).flatMap((p) => [new RegExp(productCode(p).replace(/[{}]/g, ''), 'i'), new RegExp(packed(productCode(p)), 'i')])];
  const keys = [];
  for (const hive of ['HKLM\\Software', 'HKCU\\Software']) {
    const file = join(work, 'export.reg');
    execFileSync(WINE, ['reg', 'export', hive, wine.windowsPath(file), '/y'], { env: wine.env, stdio: 'ignore' });
    const text = readFileSync(file).toString('utf16le').replace(/^\uFEFF/, '');
    for (const section of text.split(/\r?\n(?=\[)/).slice(1))
      if (needles.some((n) => n.test(section))) keys.push(section.trim());
  }
  return keys.sort();
}

// Every file of the prefix's drive C: (its own temporary files aside), with its size.
function files() {
  const out = [];
  const walk = (dir) => {
    for (const entry of readdirSync(dir, { withFileTypes: true })) {
      const path = join(dir, entry.name);
      const name = relative(wine.driveC, path);
      if (/^(windows\/temp|users\/[^/]+\/Temp)$/i.test(name)) continue;
      if (entry.isDirectory()) walk(path);
      else if (entry.isFile()) out.push(`${name} ${statSync(path).size}`);
    }
  };
  walk(wine.driveC);
  return out.sort();
}

// The installed apps list's entries named Murmelvane.
function entries() {
  const out = execFileSync(WINE, ['reg', 'query', UNINSTALL], { env: wine.env, encoding: 'utf8' });
  return out.split(/\r?\n/).filter((k) => /\{/.test(k)).map((k) => regQuery(wine, k.trim())).filter((e) => e?.DisplayName === 'Murmelvane');
}

function endShells() {
  try {
    execFileSync(WINE, ['taskkill', '/F', '/IM', 'murmelvane.exe'], { env: wine.env, stdio: 'ignore' });
  } catch {}
}

test('the package is per machine, and its shortcut carries the app\'s AppUserModelID', () => {
  const msi = packages['0.1.0'];
  const property = (name) => table(msi, 'Property').find((r) => r.Property === name)?.Value;
  assert.equal(property('ALLUSERS'), '1');
  assert.equal(property('ProductVersion'), '0.1.0');
  assert.equal(property('UpgradeCode'), `{${UPGRADE_CODE}}`);
  assert.notEqual(productCode(msi), productCode(packages['0.2.0']), 'a new product code per package');
  assert.match(execFileSync('msiinfo', ['suminfo', msi], { encoding: 'utf8' }), /^Template: x64;1033$/m);
  const [shortcut] = table(msi, 'Shortcut');
  assert.equal(shortcut.Directory_, 'ProgramMenuFolder');
  assert.deepEqual(table(msi, 'MsiShortcutProperty').map((r) => [r.Shortcut_, r.PropertyKey, r.PropVariantValue]),
    [[shortcut.Shortcut, AUMID_PROPERTY_KEY, 'com.murmelvane.desktop']]);
});

test('the package\'s version is what Windows Installer compares, and texts are taken literally', () => {
  for (const [version, expected] of [['0.2.0', '0.2.0'], ['1.2.3-beta.1+7', '1.2.3'], ['255.255.65535', '255.255.65535'],
    ['256.0.0', /at most 255\.255\.65535/], ['1.256.0', /at most/], ['1.0.65536', /at most/], ['1.0', /not a semantic version/]]) {
    if (typeof expected === 'string') assert.equal(msiVersion(version), expected);
    else assert.throws(() => msiVersion(version), expected, version);
  }
  const app = JSON.parse(readFileSync(join(root, 'config/app.json'), 'utf8'));
  const source = (changes) => wxs({ app: { ...app, ...changes }, productCode: '00000000-0000-0000-0000-000000000000', files: { exe: 'a', loader: 'b', icon: 'c' } });
  // [ and ] would be read as property references in the registry's values.
  assert.match(source({ identifier: 'com.x-y.app', productName: 'A [B] & C' }), /Name="DisplayName" Type="string" Value="A \[\\\[\]B\[\\\]\] &amp; C"/);
  for (const [changes, message] of [[{ productName: 'a\nb' }, /product name/], [{ productName: '$(var.X)' }, /product name/],
    [{ identifier: 'a b' }, /identifier/], [{ plugins: { 'deep-link': { desktop: { schemes: ['Bad Scheme'] } } } }, /schemes/]])
    assert.throws(() => source(changes), message);
});

// Both installer tools, stopped by a version the package cannot hold or a file that is no
// Windows program.
test('an installer or package that cannot be made leaves nothing behind', () => {
  const app = JSON.parse(readFileSync(join(root, 'config/app.json'), 'utf8'));
  const notAProgram = join(work, 'not-a-program.exe');
  writeFileSync(notAProgram, 'MZ but not a program');
  for (const [tool, version, exe, message] of [
    ['make-msi', '256.0.0', shellBuild('0.1.0'), /^make-msi: the package could not be made: a Windows Installer version holds at most 255\.255\.65535: 256\.0\.0/],
    ['make-msi', '0.1.0', notAProgram, /^make-msi: the package could not be made: not a Windows program/],
    ['make-installer', '0.1.0', notAProgram, /^make-installer: the installer could not be made: not a Windows program/],
  ]) {
    const dir = mkdtempSync(join(work, 'refused-'));
    const config = join(dir, 'config');
    const temp = join(dir, 'tmp');
    mkdirSync(config);
    mkdirSync(temp);
    writeFileSync(join(config, 'app.json'), JSON.stringify({ ...app, version }));
    const r = spawnSync(process.execPath, [join(root, `tools/installer/${tool}.mjs`), '--config', config, '--exe', exe,
      '--loader', fakeLoader, '--out-dir', join(dir, 'out')], { encoding: 'utf8', env: { ...process.env, TMPDIR: temp } });
    assert.equal(r.status, 1, `${tool} ${version}: ${r.stderr}`);
    assert.match(r.stderr, message);
    assert.deepEqual(readdirSync(join(dir, 'out')), [], `${tool} ${version}: no file written`);
    assert.deepEqual(readdirSync(temp), [], `${tool} ${version}: no work folder left`);
  }
});

test('msiexec installs for the machine, the shell starts, a link reaches it, the next version upgrades it and uninstall leaves nothing', async (t) => {
  endShells();
  t.after(endShells);
  const filesBefore = files();
  const keysBefore = ourKeys();

  assert.equal(await msiexec('/i', packages['0.1.0'], '/qn'), 0);
  assert.ok(readFileSync(join(installDir, 'murmelvane.exe')).equals(shipped('0.1.0')), 'the program in Program Files');
  assert.ok(readFileSync(join(installDir, 'WebView2Loader.dll')).equals(readFileSync(fakeLoader)));
  assert.deepEqual(regQuery(wine, PROTOCOL), { '': 'URL:com.murmelvane.desktop protocol', 'URL Protocol': '' });
  assert.deepEqual(regQuery(wine, `${PROTOCOL}\\shell\\open\\command`), { '': `"${installedExeWin}" "%1"` });
  assert.deepEqual(regQuery(wine, `${PROTOCOL}\\DefaultIcon`), { '': `${installedExeWin},0` });
  assert.deepEqual(regQuery(wine, 'HKLM\\Software\\Classes\\AppUserModelId\\com.murmelvane.desktop'), { DisplayName: 'Murmelvane' });
  const [entry] = entries();
  assert.equal(entry.DisplayVersion, '0.1.0');
  assert.equal(entry.Publisher, 'murmelvane');
  assert.equal(entry.InstallLocation, 'C:\\Program Files\\Murmelvane\\');
  const productKey = `HKLM\\Software\\Classes\\Installer\\Products\\${packed(productCode(packages['0.1.0']))}`;
  assert.match(regQuery(wine, productKey).ProductIcon, /\\product\.ico$/, 'the icon of the installed apps list');
  // Wine's msiexec resolves ProgramMenuFolder to the user's Start menu even for a per-machine
  // package (Windows takes the all-users one): the shortcut is looked for where it resolved it.
  const shortcut = join(wine.startMenu, 'Murmelvane.lnk');
  assert.ok(existsSync(shortcut), 'the Start-menu shortcut');

  // The installed shell starts; the user's own protocol key, which it writes at start, goes, so
  // that the link's second start comes from the machine's key.
  const log = join(work, 'engine.log');
  const records = () => (existsSync(log) ? readFileSync(log, 'utf8').split('\n').filter(Boolean).map((l) => JSON.parse(l)) : []);
  const shell = start(wine, installedExeWin, [], { MVN_FAKE_WEBVIEW2_LOG: wine.windowsPath(log) });
  await waitFor(() => records().some((r) => r.event === 'NavigationCompleted' && r.success), { what: 'the first page load' });
  await waitFor(() => regQuery(wine, 'HKCU\\Software\\Classes\\murmelvane\\shell\\open\\command'), { what: 'the shell\'s own registration' });
  regDelete(wine, 'HKCU\\Software\\Classes\\murmelvane');
  const secondLog = join(work, 'engine-second.log');
  assert.equal(await run(wine, 'start', ['/wait', 'murmelvane://o/chat/42'], { MVN_FAKE_WEBVIEW2_LOG: wine.windowsPath(secondLog) }), 0);
  await waitFor(() => records().some((r) => r.event === 'NavigationCompleted' && r.success && r.uri === 'https://app.murmelvane.com/o/chat/42'),
    { what: 'the link in the running shell' });
  assert.ok(!existsSync(secondLog), 'the second start made no web view: it handed the link over');
  endShells();
  await shell.exited;

  assert.equal(await msiexec('/i', packages['0.2.0'], '/qn'), 0);
  assert.ok(readFileSync(join(installDir, 'murmelvane.exe')).equals(shipped('0.2.0')), 'the new version in place');
  assert.deepEqual(readdirSync(installDir).sort(), ['WebView2Loader.dll', 'murmelvane.exe']);
  assert.deepEqual(readdirSync(join(wine.driveC, 'Program Files')).filter((n) => /murmelvane/i.test(n)), ['Murmelvane'], 'no second copy');
  assert.deepEqual(entries().map((e) => e.DisplayVersion), ['0.2.0'], 'one entry in the installed apps');
  assert.equal(regQuery(wine, productKey), null, 'the old product is gone');
  assert.ok(existsSync(shortcut));
  // A rebuild of the same version replaces it too.
  assert.equal(await msiexec('/i', packages.rebuilt, '/qn'), 0);
  assert.deepEqual(entries().map((e) => e.DisplayVersion), ['0.2.0'], 'one entry after a rebuild');
  assert.equal(regQuery(wine, `HKLM\\Software\\Classes\\Installer\\Products\\${packed(productCode(packages.rebuilt))}`).ProductName, 'Murmelvane');

  // An older package does not go over a newer one: ERROR_INSTALL_FAILURE, of which a Linux exit
  // status keeps the low 8 bits.
  assert.equal(await msiexec('/i', packages['0.1.0'], '/qn'), 1603 & 0xff);
  assert.ok(readFileSync(join(installDir, 'murmelvane.exe')).equals(shipped('0.2.0')), 'the downgrade changed nothing');
  assert.deepEqual(entries().map((e) => e.DisplayVersion), ['0.2.0']);

  assert.equal(await msiexec('/x', packages.rebuilt, '/qn'), 0);
  assert.ok(!existsSync(installDir), 'the install folder is gone');
  assert.ok(!existsSync(shortcut), 'the shortcut is gone');
  // The machine's registrations are gone; the shell still writes its own per user at each start.
  const left = ourKeys().filter((k) => !/^\[HKEY_CURRENT_USER\\Software\\Classes\\(murmelvane|AppUserModelId\\com\.murmelvane\.desktop)[\\\]]/.test(k));
  assert.deepEqual(left, keysBefore);
  const dataDir = /^users\/[^/]+\/AppData\/Roaming\/com\.murmelvane\.desktop\//;
  assert.deepEqual(files().filter((f) => !dataDir.test(f)), filesBefore.filter((f) => !dataDir.test(f)));
});

test('an install and uninstall without a start of the shell leave the registry and the disk as they were', async () => {
  endShells();
  regDelete(wine, 'HKCU\\Software\\Classes\\murmelvane');
  regDelete(wine, 'HKCU\\Software\\Classes\\AppUserModelId\\com.murmelvane.desktop');
  const filesBefore = files();
  const keysBefore = ourKeys();
  assert.equal(await msiexec('/i', packages['0.1.0'], '/qn'), 0);
  assert.ok(ourKeys().length > keysBefore.length + 4, 'the install is seen by the comparison');
  assert.equal(await msiexec('/x', productCode(packages['0.1.0']), '/qn'), 0);
  assert.deepEqual(ourKeys(), keysBefore);
  assert.deepEqual(files(), filesBefore);
});
