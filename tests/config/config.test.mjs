// The build inputs of the application context: the configuration document and the icons.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

const root = fileURLToPath(new URL('../../', import.meta.url));
const app = JSON.parse(readFileSync(`${root}config/app.json`, 'utf8'));

test('the updater key is a minisign public key file in base64', () => {
  const b64 = app.plugins.updater.pubkey;
  assert.equal(b64.length, 152);
  const text = Buffer.from(b64, 'base64').toString('utf8');
  const lines = text.split('\n');
  assert.equal(lines.length, 3, 'two LF-terminated lines');
  assert.equal(lines[2], '');
  const id = lines[0].match(/^untrusted comment: .*\b([0-9A-F]{16})$/)?.[1];
  assert.ok(id, 'the comment names the 16-hex-digit key id');
  assert.equal(lines[1].length, 56);
  const key = Buffer.from(lines[1], 'base64');
  assert.equal(key.length, 42);
  assert.equal(key.subarray(0, 2).toString(), 'Ed');
  assert.equal(Buffer.from(key.subarray(2, 10)).reverse().toString('hex').toUpperCase(), id);
});

test('the addresses are https on the service domain', () => {
  assert.equal(app.webOrigin, 'https://app.murmelvane.com');
  assert.ok(new URL(app.webOrigin).hostname.endsWith(`.${app.serviceDomain}`));
  assert.deepEqual(app.plugins.updater.endpoints, [`${app.webOrigin}/desktop/latest.json`]);
  assert.deepEqual(app.plugins['deep-link'], { desktop: { schemes: ['murmelvane'] } });
});

test('icon.ico holds 32-bit images of 32, 16, 24, 48, 64 and 256 pixels in that order', () => {
  const ico = readFileSync(`${root}icons/icon.ico`);
  assert.equal(ico.readUInt16LE(2), 1);
  const count = ico.readUInt16LE(4);
  const entries = [];
  for (let i = 0; i < count; i++) {
    const e = 6 + 16 * i;
    entries.push({ size: ico[e] || 256, height: ico[e + 1] || 256, bits: ico.readUInt16LE(e + 6) });
  }
  assert.deepEqual(entries.map((e) => e.size), [32, 16, 24, 48, 64, 256]);
  for (const e of entries) {
    assert.equal(e.height, e.size);
    assert.equal(e.bits, 32);
  }
});

test('every icon file named by the configuration exists with its size', () => {
  for (const [file, size] of [['32x32.png', 32], ['128x128.png', 128], ['128x128@2x.png', 256]]) {
    const png = readFileSync(`${root}icons/${file}`);
    assert.equal(png.readUInt32BE(16), size, file);
    assert.equal(png.readUInt32BE(20), size, file);
  }
  assert.equal(readFileSync(`${root}icons/icon.icns`).subarray(0, 4).toString(), 'icns');
  assert.deepEqual(app.icons, ['icons/32x32.png', 'icons/128x128.png', 'icons/128x128@2x.png',
    'icons/icon.icns', 'icons/icon.ico']);
});
