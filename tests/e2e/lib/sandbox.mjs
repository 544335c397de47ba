// A throw-away home for one run of the shell: HOME and every XDG directory in a temporary
// directory, so nothing of the machine is read or touched.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

export function makeSandbox(prefix = 'mvn-e2e-') {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
  const dirs = {
    HOME: path.join(root, 'home'),
    XDG_DATA_HOME: path.join(root, 'data'),
    XDG_CONFIG_HOME: path.join(root, 'config'),
    XDG_CACHE_HOME: path.join(root, 'cache'),
    XDG_STATE_HOME: path.join(root, 'state'),
    XDG_RUNTIME_DIR: path.join(root, 'runtime'),
  };
  for (const dir of Object.values(dirs)) fs.mkdirSync(dir, { recursive: true, mode: 0o700 });
  const env = { ...process.env, ...dirs };
  // Nothing of the desktop the tests run from: no other session's portals or settings.
  delete env.XDG_CURRENT_DESKTOP;
  delete env.XDG_SESSION_TYPE;
  delete env.WAYLAND_DISPLAY;
  // Xvfb has no GPU: WebKit's accelerated path paints late or not at all into a screenshot of
  // it, so the tests draw the way WebKit does without acceleration.
  env.WEBKIT_DISABLE_COMPOSITING_MODE = '1';
  env.WEBKIT_DISABLE_DMABUF_RENDERER = '1';
  return {
    root,
    env,
    ...dirs,
    // The shell's application data directory.
    appDataDir: (identifier = 'com.murmelvane.desktop') => path.join(dirs.XDG_DATA_HOME, identifier),
    remove: () => removeTree(root),
  };
}

// A helper process of the shell that is still shutting down (the web engine's) may write a file
// while the tree is being removed; the whole removal is then tried again.
function removeTree(root) {
  for (let attempt = 1; ; attempt++) {
    try {
      fs.rmSync(root, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
      return;
    } catch (error) {
      if (error.code !== 'ENOTEMPTY' || attempt === 10) throw error;
      Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, 300);
    }
  }
}

// Makes a recorder the desktop's default handler for the given MIME types (x-scheme-handler/*
// for schemes): every address the shell hands to the desktop is appended to a file, one a line.
export function registerRecorder(sandbox, mimeTypes = defaultRecorderTypes) {
  const log = path.join(sandbox.root, 'opened.log');
  const script = path.join(sandbox.root, 'recorder.sh');
  fs.writeFileSync(script, `#!/bin/sh\nfor a in "$@"; do printf '%s\\n' "$a" >> '${log}'; done\n`, { mode: 0o755 });
  const apps = path.join(sandbox.XDG_DATA_HOME, 'applications');
  fs.mkdirSync(apps, { recursive: true });
  fs.writeFileSync(path.join(apps, 'mvn-recorder.desktop'), [
    '[Desktop Entry]', 'Type=Application', 'Name=Recorder', `Exec=${script} %u`,
    `MimeType=${mimeTypes.join(';')};`, 'NoDisplay=true', '',
  ].join('\n'));
  const defaults = mimeTypes.map((type) => `${type}=mvn-recorder.desktop`).join('\n');
  fs.writeFileSync(path.join(sandbox.XDG_CONFIG_HOME, 'mimeapps.list'),
    `[Default Applications]\n${defaults}\n\n[Added Associations]\n${defaults.replaceAll('.desktop', '.desktop;')}\n`);
  return {
    opened: () => (fs.existsSync(log) ? fs.readFileSync(log, 'utf8').split('\n').filter(Boolean) : []),
  };
}

export const defaultRecorderTypes = [
  'x-scheme-handler/http', 'x-scheme-handler/https', 'x-scheme-handler/mailto',
  'x-scheme-handler/tel', 'x-scheme-handler/file', 'x-scheme-handler/smb',
  'text/plain', 'text/html', 'inode/directory', 'application/octet-stream',
];
