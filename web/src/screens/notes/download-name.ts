// The file name an original document is saved under. The name comes from the web service, so it
// is reduced to one safe base name that every desktop file system accepts.

export const DOWNLOAD_NAME_LIMIT = 200;
export const DOWNLOAD_NAME_FALLBACK = 'document';

const RESERVED_CHARACTERS = /[<>:"/\\|?*]/g;
// C0 and C1 controls, and the bidirectional overrides that can disguise an extension.
// eslint-disable-next-line no-control-regex -- matching control characters is the point
const CONTROL_CHARACTERS = /[\u0000-\u001f\u007f-\u009f\u202a-\u202e\u2066-\u2069]/g;
const DEVICE_NAMES = /^(con|prn|aux|nul|com[1-9]|lpt[1-9])(\.|$)/i;

function baseName(name: string): string {
  const parts = name.split(/[/\\]/);
  return parts[parts.length - 1] ?? '';
}

function capLength(name: string): string {
  const characters = Array.from(name);
  if (characters.length <= DOWNLOAD_NAME_LIMIT) return name;
  const dot = name.lastIndexOf('.');
  const extension = dot > 0 ? Array.from(name.slice(dot)) : [];
  // An extension that would eat most of the room is not worth keeping.
  const keep = extension.length > 0 && extension.length <= 16 ? extension : [];
  const stem = characters.slice(0, characters.length - keep.length);
  return stem
    .slice(0, DOWNLOAD_NAME_LIMIT - keep.length)
    .join('')
    .replace(/[. ]+$/, '')
    .concat(keep.join(''));
}

/** A name safe to save under on Windows, macOS and Linux; "document" when nothing is left. */
export function safeDownloadName(name: string | null | undefined): string {
  let safe = baseName(typeof name === 'string' ? name : '')
    .replace(CONTROL_CHARACTERS, '')
    .replace(RESERVED_CHARACTERS, '')
    .trim()
    .replace(/[. ]+$/, '')
    .replace(/^\.+/, '');
  if (DEVICE_NAMES.test(safe)) safe = `_${safe}`;
  safe = capLength(safe);
  return safe === '' ? DOWNLOAD_NAME_FALLBACK : safe;
}
