// A new note's recovery draft in the real window, typed on the real keyboard with the program
// ended by SIGTERM right after the last key: text typed while an older draft is still offered
// comes back beside it, the newest offered first, each offer showing its words; after Restore and after Discard the next keys
// go into the body, and so do the first keys after Edit on a saved note; and a draft typed in the
// Markdown source comes back with the caret where typing stopped.
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync } from 'node:fs';
import path from 'node:path';

import { waitUntil } from '../lib/checks.mjs';
import { FORM_HELPERS, ok, pageScripts } from '../lib/page.mjs';
import { programOf } from '../lib/processes.mjs';
import { hasXdotool, typeText, xdotool } from '../lib/real-input.mjs';
import { recordedProgram, waitForFile } from '../lib/recorded.mjs';
import { skip } from '../lib/runner.mjs';
import { ADA, FakeService } from '../lib/service.mjs';
import {
  SYNC_UP_TO_DATE,
  WORKSPACE,
  present,
  signInWithPassword,
  waitForSyncStatus,
} from '../lib/workspace.mjs';

const PAGE_HELPERS = `${FORM_HELPERS}
  const editor = () => document.querySelector('dialog.note-editor[open]');
  const offer = () => editor()?.querySelector('.note-draft-candidate') ?? null;
  const body = () => editor()?.querySelector('.ProseMirror.note-visual-content') ?? null;
  const source = () => editor()?.querySelector('.ProseMirror.note-source-input') ?? null;
  const sourceText = () => source() && [...source().children].map((block) => block.textContent).join('\\n');
`;

const { clickInPage, inPage, waitInPage } = pageScripts(PAGE_HELPERS);

const EDITOR = 'dialog.note-editor[open]';

/** Opens a new note's editor from the notes screen. */
async function createNote(session) {
  await session.waitFor(present(WORKSPACE), { timeout: 30000 });
  await session.click('.sidebar-item[data-item="notes"]');
  await session.waitFor(present('section.notes-module'), { timeout: 15000 });
  await clickInPage(session, `return buttonNamed(document, 'Create note')`, 'Create note');
  await waitInPage(session, `return body() ?? source()`, 'the note editor with its body');
}

/** Presses a button inside `root` (the note editor's) as the pointer does, once it can be. */
async function press(session, name, root = EDITOR) {
  await waitInPage(
    session,
    `const scope = document.querySelector(arguments[1]);
     const button = scope && buttonNamed(scope, arguments[0]);
     if (!button || button.disabled || !button.checkVisibility()) return false;
     button.setAttribute('data-e2e-press', '');
     return true;`,
    `the button "${name}"`,
    [name, root],
  );
  await session.click('[data-e2e-press]');
  await inPage(
    session,
    `document.querySelector('[data-e2e-press]')?.removeAttribute('data-e2e-press');`,
  );
}

/** The element that has the focus, as a selector-like name. */
const focused = (session) =>
  inPage(
    session,
    `const active = document.activeElement;
     return active ? active.tagName.toLowerCase() + '.' + [...active.classList].join('.') : null;`,
  );

/** Waits until `selector` has the focus; on time-out, says what has it. */
async function waitForFocus(session, selector, what) {
  try {
    await session.waitFor(`return document.activeElement?.matches(arguments[0]) ?? false`, {
      timeout: 15000,
      args: [selector],
    });
  } catch {
    throw new Error(
      `timed out waiting for ${what} to have the focus; ${await focused(session)} has it`,
    );
  }
}

/** Waits until the body holds `text`; on time-out, says what it holds and what has the focus. */
async function waitForBody(session, text, what) {
  try {
    await session.waitFor(
      `return document.querySelector('dialog.note-editor[open] .ProseMirror.note-visual-content')
         ?.textContent === arguments[0]`,
      { timeout: 15000, args: [text] },
    );
  } catch {
    const held = await inPage(session, `return body()?.textContent ?? null`);
    const where = await focused(session);
    throw new Error(
      `timed out waiting for ${what}: the body holds ${JSON.stringify(held)}, ${where} has the focus`,
    );
  }
}

export default async function register(suite, context) {
  const port = process.env.TALVOR_E2E_SERVICE_PORT;
  let service = null;
  suite.after(() => service?.close());

  // A start of the program of `profile` whose end the test can tell.
  async function start(profile) {
    const folder = mkdtempSync(path.join(profile.home, 'drafts-'));
    const session = await profile.launch([], recordedProgram(context.app, folder));
    return { session, folder };
  }

  // SIGTERM right after the last key, as the desktop ends a session; the program ends by itself.
  async function endNow(profile, { session, folder }) {
    process.kill(programOf(context.app, profile.home).pid, 'SIGTERM');
    const status = (await waitForFile(path.join(folder, 'status'), context.sleep)).trim();
    assert.equal(status, '0', readFileSync(path.join(folder, 'stderr'), 'utf8').slice(-4000));
    await session.end();
  }

  function needs() {
    if (!port) skip('the test build was not configured against the fake web service');
    if (!hasXdotool()) skip('xdotool is not installed');
  }

  // A first start of `profile`, signed in and synced, with a new note's editor open.
  async function signedInWithNewNote(profile) {
    needs();
    service ??= await FakeService.start(port);
    const run = await start(profile);
    await signInWithPassword(run.session, ADA);
    await waitForSyncStatus(run.session, SYNC_UP_TO_DATE);
    await createNote(run.session);
    return run;
  }

  suite.test(
    'drafts: text typed while an older draft is offered comes back beside it, and answers and Edit leave the keys in the body',
    async () => {
      const profile = await context.profile();
      let run = await signedInWithNewNote(profile);
      await run.session.click(`${EDITOR} .ProseMirror`);
      await waitForFocus(run.session, `${EDITOR} .ProseMirror`, 'the body');
      typeText('Older text');
      await endNow(profile, run);

      // Offered again; typed into meanwhile without an answer, and ended again.
      run = await start(profile);
      await createNote(run.session);
      await waitInPage(run.session, `return offer()`, 'the older draft offered');
      await run.session.click(`${EDITOR} .ProseMirror`);
      await waitForFocus(run.session, `${EDITOR} .ProseMirror`, 'the body');
      typeText('Newer text');
      await endNow(profile, run);

      run = await start(profile);
      const { session } = run;
      const kept = await ok(session, 'draft_get', { account: ADA.id, key: 'new' });
      assert.equal(kept?.value?.content?.trim(), 'Newer text', JSON.stringify(kept));
      assert.equal(kept?.value?.earlier?.[0]?.value?.content?.trim(), 'Older text');
      await createNote(session);
      const said = await waitInPage(session, `return offer()?.textContent`, 'the offer');
      assert.match(said, /Another unsaved draft is kept too/);
      // The offer shows the words of the draft it offers, not only when it was typed.
      assert.match(said, /Newer text/);
      assert.doesNotMatch(said, /Older text/);

      // Restore: the newest text, and the keys go on after it.
      await press(session, 'Restore draft');
      await waitForBody(session, 'Newer text', 'the newest draft restored');
      await waitForFocus(session, `${EDITOR} .ProseMirror`, 'the body after Restore');
      typeText(' again');
      await waitForBody(session, 'Newer text again', 'the keys after Restore in the body');

      // The older draft is offered next, with its words; Discard drops it, and the keys still go
      // into the body.
      await waitInPage(
        session,
        `const said = offer()?.textContent ?? '';
         return !said.includes('kept too') && said.includes('Older text') && !said.includes('Newer');`,
        'the older one with its words',
      );
      await press(session, 'Discard');
      await waitInPage(session, `return offer() === null`, 'the offer answered');
      typeText(' and more');
      await waitForBody(session, 'Newer text again and more', 'the keys after Discard in the body');

      // Saved; after a new start, opened again with Edit and typed into at once, before the
      // editor has loaded: every key goes into the body, none presses the header's star.
      xdotool('key', 'ctrl+s');
      await waitInPage(session, `return editor() === null`, 'the editor closed by the save');
      await endNow(profile, run);
      run = await start(profile);
      await run.session.waitFor(present(WORKSPACE), { timeout: 30000 });
      await run.session.click('.sidebar-item[data-item="notes"]');
      await clickInPage(
        run.session,
        `return document.querySelector('article.note-card .note-open')`,
        'the saved note card',
      );
      await clickInPage(
        run.session,
        `const reader = document.querySelector('dialog.note-reader[open]');
         return reader && buttonNamed(reader, 'Edit');`,
        'Edit in the reader',
      );
      typeText(' to the end');
      await waitForBody(
        run.session,
        'Newer text again and more to the end',
        'the keys after Edit at the end of the body',
      );
      const starred = await inPage(
        run.session,
        `return buttonNamed(editor(), 'Starred')?.getAttribute('aria-pressed')`,
      );
      assert.equal(starred, 'false');
    },
    { timeout: 240000 },
  );

  suite.test(
    'drafts: a draft typed in the Markdown source comes back with the caret where typing stopped',
    async () => {
      const profile = await context.profile();
      let run = await signedInWithNewNote(profile);
      await press(run.session, 'Markdown source');
      await waitInPage(run.session, `return source()`, 'the Markdown source');
      await run.session.click(`${EDITOR} .note-source-input`);
      await waitForFocus(run.session, `${EDITOR} .note-source-input`, 'the source');
      typeText('alpha beta');
      for (let key = 0; key < 5; key += 1) xdotool('key', 'Left');
      await endNow(profile, run);

      run = await start(profile);
      const { session } = run;
      await createNote(session);
      await press(session, 'Restore draft');
      await waitInPage(session, `return sourceText() === 'alpha beta'`, 'the draft in the source');
      await waitForFocus(session, `${EDITOR} .note-source-input`, 'the source after Restore');
      typeText('X');
      await waitInPage(
        session,
        `return sourceText() === 'alphaX beta'`,
        'the key where typing stopped',
      );
    },
    { timeout: 180000 },
  );
}
