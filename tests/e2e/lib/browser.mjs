// The system browser of a test profile: a desktop entry, made the default handler of http and
// https addresses, that only records each address it is asked to open; and `playBrowser`, which
// does the browser's part of a sign-in against the fake service.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';

const ENTRY = 'talvor-e2e-browser.desktop';

export function installBrowser(profile) {
  const record = path.join(profile.home, 'opened-addresses');
  const program = path.join(profile.home, 'talvor-e2e-browser');
  writeFileSync(program, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${record}'\n`, {
    mode: 0o755,
  });
  const applications = path.join(profile.env.XDG_DATA_HOME, 'applications');
  mkdirSync(applications, { recursive: true });
  writeFileSync(
    path.join(applications, ENTRY),
    [
      '[Desktop Entry]',
      'Type=Application',
      'Name=Recording browser',
      `Exec=${program} %u`,
      'MimeType=x-scheme-handler/http;x-scheme-handler/https;',
      'NoDisplay=true',
      '',
    ].join('\n'),
  );
  writeFileSync(
    path.join(profile.env.XDG_CONFIG_HOME, 'mimeapps.list'),
    `[Default Applications]\nx-scheme-handler/http=${ENTRY}\nx-scheme-handler/https=${ENTRY}\n`,
  );
  return {
    opened: () =>
      existsSync(record) ? readFileSync(record, 'utf8').split('\n').filter(Boolean) : [],
  };
}

// Opens the start address as a browser would: the service sends it on (302) to the app's
// loopback listener, which answers with its confirmation page.
export async function playBrowser(start) {
  const first = await fetch(start, { redirect: 'manual' });
  assert.equal(first.status, 302, await first.text());
  const callback = first.headers.get('location');
  const answer = await fetch(callback, { redirect: 'manual' });
  return { callback, status: answer.status, page: await answer.text() };
}
