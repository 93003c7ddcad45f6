// WebDriver's picture of the window while the page is at rest, on the sign-in card and after the
// first sync: it comes within a short bound and shows the whole viewport. And the end of the
// driver's session ends the program even while a picture is still being waited for.
import assert from 'node:assert/strict';

import { ADA, FakeService } from '../lib/service.mjs';
import {
  SYNC_UP_TO_DATE,
  present,
  signInWithPassword,
  waitForSyncStatus,
} from '../lib/workspace.mjs';

// Nothing more is on its way to the screen: the document and its fonts are loaded and no
// animation or transition runs.
const AT_REST = `return document.readyState === 'complete' && document.fonts.status === 'loaded' &&
  document.getAnimations().length === 0`;

// The width and height a PNG's header gives.
function pngSize(base64) {
  const bytes = Buffer.from(base64, 'base64');
  assert.equal(bytes.subarray(1, 4).toString('latin1'), 'PNG', 'the picture is a PNG');
  return { width: bytes.readUInt32BE(16), height: bytes.readUInt32BE(20) };
}

async function pictureOfTheViewport(session) {
  await session.waitFor(AT_REST);
  const started = Date.now();
  const picture = await session.screenshot({ timeout: 10000 });
  const took = Date.now() - started;
  const viewport = await session.execute(
    'return [innerWidth * devicePixelRatio, innerHeight * devicePixelRatio].map(Math.round)',
  );
  const { width, height } = pngSize(picture);
  assert.deepEqual([width, height], viewport, 'the picture is the whole viewport');
  return took;
}

export default function register(suite, context) {
  let service = null;
  suite.after(() => service?.close());

  suite.test('a picture of the page at rest, signed out and after the first sync', async () => {
    service ??= await FakeService.start(process.env.TALVOR_E2E_SERVICE_PORT);
    const profile = await context.profile();
    const session = await profile.launch();
    await session.waitFor(present('.desktop-signin-card'), { timeout: 15000 });
    const signedOut = await pictureOfTheViewport(session);

    await signInWithPassword(session, ADA);
    await waitForSyncStatus(session, SYNC_UP_TO_DATE, 30000);
    const synced = await pictureOfTheViewport(session);
    console.log(`      pictures took ${signedOut} ms (sign-in card), ${synced} ms (synced)`);
  });

  suite.test('ending the session ends the program while a picture is awaited', async () => {
    const profile = await context.profile();
    const session = await profile.launch();
    await session.waitFor(present('.desktop-signin-card'), { timeout: 15000 });
    await session.waitFor(AT_REST);
    // Asked without the repaint that lets it finish: the engine waits for a paint that a page
    // at rest never makes.
    const picture = fetch(session.url('/screenshot')).catch(() => null);
    // The driver handles requests in order: once a later one is answered, the picture is asked.
    await session.execute('return true');
    context.sessions.splice(context.sessions.indexOf(session), 1);
    await session.end();
    await context.waitForInstanceGone(15000);
    await picture;
  });
}
