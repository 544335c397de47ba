// Session paths: relative, "/"-separated, and never able to leave their session.
import { HttpError } from './http.mjs';

const MAX_PATH = 1024;

// Returns the canonical form of a path inside a session ("a/./b//c" gives "a/b/c"), or throws a
// 400 for anything that could point outside it or means something else on another platform.
export function sessionPath(raw) {
  if (typeof raw !== 'string' || raw.length === 0) throw bad('路径为空');
  if (raw.length > MAX_PATH) throw bad('路径过长');
  if (/[\u0000-\u001f\u007f]/.test(raw)) throw bad('路径含控制字符');
  if (raw.includes('\\')) throw bad('路径不能含反斜杠');
  if (raw.startsWith('/')) throw bad('路径必须是相对路径');
  if (/^[A-Za-z]:/.test(raw)) throw bad('路径不能带盘符');
  const parts = [];
  for (const part of raw.split('/')) {
    if (part === '' || part === '.') continue;
    if (part === '..') throw bad('路径不能含 ..');
    parts.push(part);
  }
  if (parts.length === 0) throw bad('路径为空');
  return parts.join('/');
}

function bad(message) {
  return new HttpError(400, message);
}
