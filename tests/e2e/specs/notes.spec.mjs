// The notes screen in the real window against the fake web service: a new note whose text is kept
// as a recovery draft on this PC before it is saved, an image uploaded into it and shown from the
// service, and the saved card with its date; a note holding links the visual editor cannot keep,
// which only its Markdown source may change; keys typed on the real keyboard at the end of code in
// the visual editor, every one of which is saved; a card opened by a click on its blank part,
// with the form's character counter clear of the text at both ends of the window's sizes; and a
// reader that opens with the focus on its text, where Space stars nothing.
import assert from 'node:assert/strict';

import { waitUntil } from '../lib/checks.mjs';
import { framesDrawn, ok, pageScripts } from '../lib/page.mjs';
import { clickAt, hasXdotool, slowly, steadyPoints, xdotool } from '../lib/real-input.mjs';
import { skip } from '../lib/runner.mjs';
import { newId } from '../lib/device.mjs';
import { ADA, FakeService } from '../lib/service.mjs';
import {
  SYNC_UP_TO_DATE as UP_TO_DATE,
  present,
  signInWithPassword,
  waitForSyncStatus,
} from '../lib/workspace.mjs';

const PAGE_HELPERS = `
  const buttonNamed = (root, text) => [...root.querySelectorAll('button')]
    .find((button) => (button.getAttribute('aria-label') ?? button.textContent.trim()) === text) ?? null;
  const setValue = (input, value) => {
    const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
    setter.call(input, value);
    input.dispatchEvent(new Event('input', { bubbles: true }));
    input.dispatchEvent(new Event('change', { bubbles: true }));
  };
  const editor = () => document.querySelector('dialog.note-editor[open]');
  // The caret put at a character offset of the Markdown source field's text.
  const sourceCaret = (field, offset) => {
    let left = offset;
    for (const block of field.children) {
      const text = block.firstChild?.nodeType === Node.TEXT_NODE ? block.firstChild : null;
      const length = text ? text.length : 0;
      if (left <= length) {
        getSelection().collapse(text ?? block, text ? left : 0);
        return true;
      }
      left -= length + 1;
    }
    return false;
  };
  const noteCard = (title) => [...document.querySelectorAll('article.note-card')]
    .find((card) => card.querySelector('.note-title')?.textContent.trim() === title) ?? null;
  // The visual editor's paragraphs: their text, the text of their code, and whether it is editable.
  const visualText = () => {
    const surface = editor()?.querySelector('.ProseMirror.note-visual-content');
    return surface && {
      editable: surface.getAttribute('contenteditable'),
      blocks: [...surface.children].map((block) => [block.textContent,
        ...[...block.querySelectorAll('code')].map((code) => code.textContent)]),
    };
  };
`;

const { clickInPage, inPage, waitInPage } = pageScripts(PAGE_HELPERS);

// A 2×2 red PNG.
const PNG_BASE64 =
  'iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAFklEQVR4nGP4z8DAwMDAxMDAwMDAAAANHQEDasKb6QAAAABJRU5ErkJggg==';

// The Markdown source field, and a page check that it holds a text: its lines are kept in
// blocks, a line break apart.
const SOURCE = 'dialog.note-editor[open] .note-source-input';
const SOURCE_HOLDS = `const field = document.querySelector(arguments[0]);
  return !!field && [...field.children].map((block) => block.textContent).join('\\n') === arguments[1]`;

// Save as a person presses it: once it takes a press (it waits while the editor still looks for a
// draft of the item), then the editor closes.
async function saveEditor(session) {
  await clickInPage(session, `return buttonNamed(editor(), 'Save')`, 'Save in the note editor');
  await waitInPage(session, `return editor() === null`, 'the editor to close after saving');
}

// Edit, in the reader of the note just opened.
function editFromReader(session) {
  return clickInPage(
    session,
    `const reader = document.querySelector('dialog.note-reader[open]');
     return reader && buttonNamed(reader, 'Edit');`,
    'Edit in the reader',
  );
}

// A note written on another device, synced here and opened in its editor from its reader.
async function editSyncedNote(service, session, title, content) {
  const id = await newId();
  await service.change(ADA.id, await newId(), {
    type: 'note.create',
    id,
    note: { title, content },
  });
  await ok(session, 'desktop_run_command', { command: 'sync' });
  await session.click('.sidebar-item[data-item="notes"]');
  await waitInPage(session, `return noteCard(arguments[0])`, 'the synced note card', [title]);
  await clickInPage(
    session,
    `return noteCard(arguments[0]).querySelector('.note-open')`,
    'the note card',
    [title],
  );
  await editFromReader(session);
  return id;
}

// A screen point on the card itself, beside its title, excerpt, menu and footer: the middle of its
// left padding, once the board has come to rest.
async function blankPointOf(session, title) {
  const win = await session.windowRect();
  const measure = () =>
    inPage(
      session,
      `const card = noteCard(arguments[0]);
       if (!card) return null;
       const box = card.getBoundingClientRect();
       const [x, y] = [box.left + 4, box.top + box.height / 2];
       return document.elementFromPoint(x, y) === card ? [x, y] : null;`,
      title,
    );
  let last = await measure();
  const point = await waitUntil(
    async () => {
      await framesDrawn(session, 10);
      const now = await measure();
      const steady = now !== null && JSON.stringify(now) === JSON.stringify(last);
      last = now;
      return steady && now;
    },
    { timeout: 20000, what: `a blank point of the card "${title}" at rest` },
  );
  return [Math.round(win.x + point[0]), Math.round(win.y + point[1])];
}

async function setTheme(session, dark) {
  const isDark = () =>
    session.execute(`return !!document.querySelector('.talvor-shell.theme-dark')`);
  if ((await isDark()) !== dark) await ok(session, 'desktop_run_command', { command: 'theme' });
  await session.waitFor(
    `return !!document.querySelector('.talvor-shell.theme-dark') === arguments[0]`,
    { args: [dark] },
  );
}

async function setSize(session, { width, height }) {
  await session.setWindowRect({ width, height });
  await session.waitFor('return innerWidth === arguments[0] && innerHeight === arguments[1]', {
    args: [width, height],
  });
}

// Keys pressed one after another as a person types them.
async function pressKeys(session, keys) {
  await session.performActions([
    {
      type: 'key',
      id: 'keyboard',
      actions: keys.flatMap((value) => [
        { type: 'keyDown', value },
        { type: 'keyUp', value },
      ]),
    },
  ]);
  await session.releaseActions();
}

export default async function register(suite, context) {
  const port = process.env.TALVOR_E2E_SERVICE_PORT;
  let service = null;
  suite.after(() => service?.close());

  suite.test(
    'notes: a new note is kept as a draft on this PC, shows an uploaded image, and saves',
    async () => {
      if (!port) skip('the test build was not configured against the fake web service');
      service ??= await FakeService.start(port);
      const profile = await context.profile();
      const session = await profile.launch();
      await signInWithPassword(session, ADA);
      await waitForSyncStatus(session, UP_TO_DATE);

      await session.click('.sidebar-item[data-item="notes"]');
      await session.waitFor(present('section.notes-module'), { timeout: 15000 });
      await clickInPage(session, `return buttonNamed(document, 'Create note')`, 'Create note');
      await waitInPage(
        session,
        `return editor()?.querySelector('.ProseMirror') ?? null`,
        'the note editor with its content field',
      );

      // The title by value, the content as keystrokes into the rich editor.
      await inPage(session, `setValue(editor().querySelector('.note-title-input'), 'Groceries');`);
      await session.type('dialog.note-editor[open] .ProseMirror', 'Milk and bread');
      await waitInPage(
        session,
        `return [...editor().querySelectorAll('output')].some((o) => o.textContent.trim() === 'Draft on device')`,
        '"Draft on device" before saving',
      );
      // The first draft may be saved while the keys are still arriving; the last one holds them.
      const draft = await waitUntil(
        async () => {
          const kept = await ok(session, 'draft_get', { account: ADA.id, key: 'new' });
          return /Milk and bread/.test(kept?.value?.content ?? '') && kept;
        },
        { timeout: 20000, what: 'the draft on this PC with the typed content' },
      );
      assert.equal(draft.value.title, 'Groceries');

      // An image picked from disk is uploaded to the service and shown from it.
      await waitInPage(
        session,
        `const pick = editor().querySelector('input[type=file]');
         return pick !== null && !editor().querySelector('.note-image-usage')?.textContent.includes('not configured');`,
        'the image picker',
      );
      await inPage(
        session,
        `const bytes = Uint8Array.from(atob(arguments[0]), (c) => c.charCodeAt(0));
         const transfer = new DataTransfer();
         transfer.items.add(new File([bytes], 'dot.png', { type: 'image/png' }));
         const input = editor().querySelector('input[type=file]');
         input.files = transfer.files;
         input.dispatchEvent(new Event('change', { bubbles: true }));`,
        PNG_BASE64,
      );
      await waitInPage(
        session,
        `const image = editor().querySelector('img');
         return image && image.complete && image.naturalWidth === 2 ? image.getAttribute('src') : null;`,
        'the uploaded image in the editor',
        [],
        20000,
      );

      await saveEditor(session);
      const footer = await waitInPage(
        session,
        `const card = [...document.querySelectorAll('article.note-card')]
           .find((c) => c.querySelector('.note-title')?.textContent.trim() === 'Groceries');
         const time = card?.querySelector('.note-card-footer time.entity-timestamp');
         return time && time.textContent.trim() !== '' ? time.textContent.trim() : null;`,
        'the saved card with its date',
      );
      assert.match(footer, /\d{2}:\d{2}/);
      await waitUntil(
        async () => (await ok(session, 'draft_get', { account: ADA.id, key: 'new' })) === null,
        { timeout: 20000, what: 'the saved note to leave no draft behind' },
      );

      // The reader renders the image through the content API.
      await clickInPage(
        session,
        `return [...document.querySelectorAll('article.note-card .note-title')]
           .find((t) => t.textContent.trim() === 'Groceries')`,
        'Groceries',
      );
      const rendered = await waitInPage(
        session,
        `const image = document.querySelector('dialog.note-reader[open] img[data-note-image]');
         return image && image.complete && image.naturalWidth === 2 ? image.src : null;`,
        'the image in the reader',
        [],
        20000,
      );
      assert.match(rendered, /^blob:/);

      await ok(session, 'desktop_run_command', { command: 'sync' });
      await waitUntil(
        async () =>
          (await service.workspace(ADA.id)).projection.notes.some(
            (note) => note.title === 'Groceries' && /\/api\/note-images\//.test(note.content),
          ),
        { timeout: 20000, what: 'the note with its image on the service' },
      );
    },
  );

  suite.test(
    'notes: a note the visual editor cannot keep opens read-only and saves from the source as ' +
      'typed; keys typed in the visual editor at the end of code never make it read-only',
    async () => {
      if (!port) skip('the test build was not configured against the fake web service');
      if (!hasXdotool()) skip('xdotool is missing (scripts/install-deps installs it)');
      service ??= await FakeService.start(port);
      const profile = await context.profile();
      const session = await profile.launch();
      await signInWithPassword(session, ADA);
      await waitForSyncStatus(session, UP_TO_DATE);

      // Written on another device: a definition no link uses and a link to a heading.
      const content =
        'Paper notes\n\n[1]: https://example.com/paper\n\nSee [the intro](#intro) first.';
      const id = await editSyncedNote(service, session, 'Reading list', content);
      const shown = await waitInPage(
        session,
        `const surface = editor()?.querySelector('.ProseMirror');
         const notice = editor()?.querySelector('.note-source-only');
         return surface && notice
           ? { editable: surface.getAttribute('contenteditable'), notice: notice.textContent }
           : null;`,
        'the editor with its notice',
      );
      assert.deepEqual(shown, {
        editable: 'false',
        notice:
          'This note includes links or link definitions the visual editor cannot keep. Edit the Markdown source to preserve them.',
      });

      await clickInPage(
        session,
        `return buttonNamed(editor(), 'Markdown source')`,
        'Markdown source',
      );
      await waitInPage(session, SOURCE_HOLDS, 'the source as it was written', [SOURCE, content]);
      // Typed at the end of the last line, key by key, as a person would.
      await inPage(
        session,
        `const field = document.querySelector(arguments[0]);
         field.focus();
         getSelection().collapse(field.lastElementChild, field.lastElementChild.childNodes.length);`,
        SOURCE,
      );
      await pressKeys(session, [...' Then the rest.']);
      const edited = `${content} Then the rest.`;
      await waitInPage(session, SOURCE_HOLDS, 'the typed words in the source', [SOURCE, edited]);
      await saveEditor(session);

      await ok(session, 'desktop_run_command', { command: 'sync' });
      await waitUntil(
        async () =>
          (await service.workspace(ADA.id)).projection.notes.find((note) => note.id === id)
            ?.content === edited,
        { timeout: 20000, what: 'the note on the service exactly as typed, targets and all' },
      );

      // In the visual editor, with the real keyboard at the ends of paragraphs: code typed
      // between backticks around text ending in a space, and words typed after code.
      const setup = await editSyncedNote(service, session, 'Setup', 'Start.\n\nRun `npm ci`');
      await waitInPage(
        session,
        `return visualText()?.editable === 'true'`,
        'the visual editor, editable',
      );
      const win = await session.windowRect();
      const surface = 'dialog.note-editor[open] .ProseMirror';
      const typeAtEnd = async (block, keys, shown) => {
        await steadyPoints(session, win, [surface]);
        // Just past the last character of the block, on its last line.
        const [x, y] = await inPage(
          session,
          `const block = document.querySelector(arguments[0]).children[arguments[1]];
           const range = document.createRange();
           range.selectNodeContents(block);
           const lines = range.getClientRects();
           const last = lines[lines.length - 1];
           return [Math.min(last.right + 12, block.getBoundingClientRect().right - 2),
                   last.top + last.height / 2];`,
          surface,
          block,
        );
        xdotool('mousemove', Math.round(win.x + x), Math.round(win.y + y), 'click', 1);
        // Polled slowly: each script the driver runs is answered ahead of the engine's queued
        // input, so quick polling would keep holding back the very keys it waits for.
        await session.waitFor(
          `return document.activeElement === document.querySelector(arguments[0])`,
          { ...slowly, args: [surface] },
        );
        xdotool('type', '--delay', 25, keys);
        const expected = JSON.stringify({ editable: 'true', blocks: shown });
        await session
          .waitFor(`${PAGE_HELPERS}\nreturn JSON.stringify(visualText()) === arguments[0];`, {
            ...slowly,
            args: [expected],
          })
          .catch(async () => {
            const seen = await inPage(session, `return visualText();`);
            throw new Error(`the visual editor shows ${JSON.stringify(seen)}, not ${expected}`);
          });
      };
      await typeAtEnd(0, ' `a ` more', [
        ['Start. a  more', 'a '],
        ['Run npm ci', 'npm ci'],
      ]);
      await typeAtEnd(1, ' now', [
        ['Start. a  more', 'a '],
        ['Run npm ci now', 'npm ci'],
      ]);
      await saveEditor(session);
      await ok(session, 'desktop_run_command', { command: 'sync' });
      const saved = await waitUntil(
        async () =>
          (await service.workspace(ADA.id)).projection.notes.find(
            (note) => note.id === setup && note.content !== 'Start.\n\nRun `npm ci`',
          )?.content,
        { timeout: 20000, what: 'the typed note on the service' },
      );
      assert.equal(saved, 'Start. `a ` more\n\nRun `npm ci` now');

      // Tab where nothing can be indented, then typing: the keys stay in the text. Bold typed up
      // to a colon before a letter, and Ctrl+Shift+S mid-typing in both editors: the visual one
      // strikes through what follows, neither saves nor closes, and Ctrl+S alone saves.
      const keys = await editSyncedNote(
        service,
        session,
        'Keys',
        '- one\n- two\n\n# Plans\n\nSome words',
      );
      await waitInPage(
        session,
        `return visualText()?.editable === 'true'`,
        'the visual editor, editable',
      );
      const shows = async (expected, what) => {
        const wanted = JSON.stringify(expected);
        await session
          .waitFor(
            `${PAGE_HELPERS}
             const surface = editor()?.querySelector('.ProseMirror');
             return !!surface && JSON.stringify({
               blocks: [...surface.children].map((block) => block.textContent),
               items: surface.querySelectorAll('li').length,
               bold: [...surface.querySelectorAll('strong')].map((mark) => mark.textContent),
               struck: [...surface.querySelectorAll('s')].map((mark) => mark.textContent),
               focused: surface.contains(document.activeElement),
             }) === arguments[0];`,
            { ...slowly, args: [wanted] },
          )
          .catch(async () => {
            const seen = await inPage(
              session,
              `return editor()?.querySelector('.ProseMirror')?.innerHTML;`,
            );
            throw new Error(`${what}: the visual editor holds ${seen}, not ${wanted}`);
          });
      };
      const typeAfter = async (selector, ...steps) => {
        await steadyPoints(session, win, [surface]);
        const [x, y] = await inPage(
          session,
          `const block = document.querySelector(arguments[0]);
           const range = document.createRange();
           range.selectNodeContents(block);
           const last = [...range.getClientRects()].pop();
           return [last.right + 2, last.top + last.height / 2];`,
          `${surface} ${selector}`,
        );
        xdotool('mousemove', Math.round(win.x + x), Math.round(win.y + y), 'click', 1);
        await session.waitFor(
          `return document.activeElement === document.querySelector(arguments[0])`,
          { ...slowly, args: [surface] },
        );
        for (const step of steps) {
          if (step.key) xdotool('key', '--delay', 40, ...step.key.split(' '));
          else xdotool('type', '--delay', 25, step.type);
        }
      };
      const visual = (blocks, bold = [], struck = []) => ({
        blocks,
        items: 2,
        bold,
        struck,
        focused: true,
      });
      await typeAfter('li:first-child p', { key: 'Tab' }, { type: 'x' });
      await shows(visual(['onextwo', 'Plans', 'Some words']), 'Tab in the first list item');
      await typeAfter('h1', { key: 'Tab' }, { type: 'y' });
      await shows(visual(['onextwo', 'Plansy', 'Some words']), 'Tab in a heading');
      await typeAfter(
        'h1 + p',
        { key: 'Tab' },
        { type: ' ' },
        { key: 'ctrl+b' },
        { type: 'Note:' },
        { key: 'ctrl+b' },
        { type: 'next ab' },
        { key: 'ctrl+shift+s' },
        { type: 'cd' },
      );
      const typed = ['onextwo', 'Plansy', 'Some words Note:next abcd'];
      await shows(visual(typed, ['Note:'], ['cd']), 'Tab in a paragraph, bold and Ctrl+Shift+S');

      await clickInPage(
        session,
        `return buttonNamed(editor(), 'Markdown source')`,
        'Markdown source',
      );
      const written = '- onex\n- two\n\n# Plansy\n\nSome words **Note**:next ab~~cd~~';
      const sourceText = () =>
        inPage(
          session,
          `const field = document.querySelector(arguments[0]);
           return field ? [...field.children].map((block) => block.textContent).join('\\n') : null;`,
          SOURCE,
        );
      await session
        .waitFor(SOURCE_HOLDS, { ...slowly, args: [SOURCE, written] })
        .catch(async () => {
          throw new Error(`the source reads ${JSON.stringify(await sourceText())}, not ${written}`);
        });
      await inPage(
        session,
        `const field = document.querySelector(arguments[0]);
         field.focus();
         sourceCaret(field, arguments[1]);`,
        SOURCE,
        written.length,
      );
      xdotool('type', '--delay', 25, ' ef');
      xdotool('key', 'ctrl+shift+s');
      xdotool('type', '--delay', 25, 'gh');
      await session
        .waitFor(
          `const field = document.querySelector(arguments[0]);
           return !!field && field.contains(document.activeElement) &&
             [...field.children].map((block) => block.textContent).join('\\n') === arguments[1];`,
          { ...slowly, args: [SOURCE, `${written} efgh`] },
        )
        .catch(async () => {
          throw new Error(
            `Ctrl+Shift+S in the source: it holds ${JSON.stringify(await sourceText())}`,
          );
        });
      xdotool('key', 'ctrl+s');
      await waitInPage(session, `return editor() === null`, 'the editor to close on Ctrl+S');
      await ok(session, 'desktop_run_command', { command: 'sync' });
      await waitUntil(
        async () =>
          (await service.workspace(ADA.id)).projection.notes.find((note) => note.id === keys)
            ?.content === `${written} efgh`,
        { timeout: 20000, what: 'the note on the service as typed' },
      );
      // Opened again, it shows what it showed, the colon just outside the bold.
      await clickInPage(
        session,
        `return noteCard('Keys').querySelector('.note-open')`,
        'the note card',
      );
      await editFromReader(session);
      await session.waitFor(`return !!document.querySelector(arguments[0])`, {
        ...slowly,
        args: [surface],
      });
      const reopened = await inPage(
        session,
        `const surface = document.querySelector(arguments[0]);
         return {
           blocks: [...surface.children].map((block) => block.textContent),
           bold: [...surface.querySelectorAll('strong')].map((mark) => mark.textContent),
           struck: [...surface.querySelectorAll('s')].map((mark) => mark.textContent),
         };`,
        surface,
      );
      assert.deepEqual(reopened, {
        blocks: ['onextwo', 'Plansy', 'Some words Note:next abcd efgh'],
        bold: ['Note'],
        struck: ['cd'],
      });
      // Escape in the text leaves as it does from any field of the dialog.
      await typeAfter('h1', { key: 'Escape' });
      await waitInPage(session, `return editor() === null`, 'the editor to close on Escape');

      // Ctrl+Tab and Ctrl+Shift+Tab leave either editor for the control beside it and come back,
      // and what is typed next lands where the caret was; Escape in the source leaves the editor
      // as it does from the visual one, asking first when something was typed.
      await clickInPage(
        session,
        `return noteCard('Keys').querySelector('.note-open')`,
        'the note card',
      );
      await editFromReader(session);
      await session.waitFor(`return !!document.querySelector(arguments[0])`, {
        ...slowly,
        args: [surface],
      });
      const focusIn = (selector, inside, what) =>
        session
          .waitFor(
            `const field = document.querySelector(arguments[0]);
             const dialog = document.querySelector('dialog.note-editor[open]');
             return !!field && !!dialog?.contains(document.activeElement) &&
               field.contains(document.activeElement) === arguments[1];`,
            { ...slowly, args: [selector, inside] },
          )
          .catch(async () => {
            const at = await inPage(
              session,
              `return document.activeElement?.outerHTML.slice(0, 120);`,
            );
            throw new Error(`${what}: the focus is on ${at}`);
          });
      // Left to the window, such a key takes the focus out of the page, and what is typed next may
      // go nowhere: the page takes every one of them.
      await inPage(
        session,
        `window.__e2eControlTabs = [];
         addEventListener('keydown', (event) => {
           if (event.ctrlKey && event.keyCode === 9) window.__e2eControlTabs.push(event.defaultPrevented);
         });`,
      );
      await typeAfter('h1', { key: 'ctrl+Tab' });
      await focusIn(surface, false, 'Ctrl+Tab out of the visual editor');
      xdotool('key', 'ctrl+shift+Tab');
      await focusIn(surface, true, 'Ctrl+Shift+Tab back into the visual editor');
      xdotool('type', '--delay', 25, 'z');
      await shows(
        visual(['onextwo', 'Plansyz', 'Some words Note:next abcd efgh'], ['Note'], ['cd']),
        'typed after Ctrl+Tab and Ctrl+Shift+Tab',
      );
      await clickInPage(
        session,
        `return buttonNamed(editor(), 'Markdown source')`,
        'Markdown source',
      );
      const rewritten = await waitInPage(
        session,
        `const field = document.querySelector(arguments[0]);
         const text = field && [...field.children].map((block) => block.textContent).join('\\n');
         return text?.includes('# Plansyz') ? text : null;`,
        'the source with the typed heading',
        [SOURCE],
      );
      await inPage(
        session,
        `const field = document.querySelector(arguments[0]);
         field.focus();
         sourceCaret(field, arguments[1]);`,
        SOURCE,
        rewritten.length,
      );
      xdotool('key', 'ctrl+Tab');
      await focusIn(SOURCE, false, 'Ctrl+Tab out of the Markdown source');
      xdotool('key', 'ctrl+shift+Tab');
      await focusIn(SOURCE, true, 'Ctrl+Shift+Tab back into the Markdown source');
      xdotool('type', '--delay', 25, ' ij');
      await session
        .waitFor(SOURCE_HOLDS, { ...slowly, args: [SOURCE, `${rewritten} ij`] })
        .catch(async () => {
          throw new Error(`typed after Ctrl+Tab and back, the source reads ${await sourceText()}`);
        });
      assert.deepEqual(
        await inPage(session, `return window.__e2eControlTabs;`),
        [true, true, true, true],
        'Ctrl+Tab and Ctrl+Shift+Tab, each taken by the page',
      );
      xdotool('key', 'Escape');
      await waitInPage(
        session,
        `return document.querySelector('dialog.unsaved-changes-dialog[open]') !== null`,
        '"Save your changes?" on Escape in the source',
      );
      await clickInPage(
        session,
        `return buttonNamed(document.querySelector('dialog.unsaved-changes-dialog[open]'), 'Discard changes')`,
        'Discard changes',
      );
      await waitInPage(session, `return editor() === null`, 'the editor to close without saving');
    },
  );

  suite.test(
    'notes: keys in a long Markdown source break, join and delete lines where they are typed, ' +
      'also in lines written with CRLF',
    async () => {
      if (!port) skip('the test build was not configured against the fake web service');
      service ??= await FakeService.start(port);
      const profile = await context.profile();
      const session = await profile.launch();
      await signInWithPassword(session, ADA);
      await waitForSyncStatus(session, UP_TO_DATE);

      // Thirty lines: the field keeps them in several blocks.
      let text = Array.from(
        { length: 30 },
        (_, line) => `line ${String(line).padStart(2, '0')}`,
      ).join('\n');
      const id = await editSyncedNote(service, session, 'Thirty lines', text);
      await clickInPage(
        session,
        `return editor() && buttonNamed(editor(), 'Markdown source')`,
        'Markdown source',
      );
      await waitInPage(session, SOURCE_HOLDS, 'the source as it was written', [SOURCE, text]);
      const blocks = await inPage(
        session,
        `return document.querySelector(arguments[0]).children.length`,
        SOURCE,
      );
      assert.ok(blocks > 1, `the source field holds its thirty lines in ${blocks} block(s)`);

      const KEY = { Backspace: '\uE003', Delete: '\uE017', Enter: '\uE007' };
      // Each edit: the caret put before or after a line's text, then keys as typed.
      const edits = [
        // At the start of every line: joined to the line before, at block edges and inside.
        ...Array.from({ length: 6 }, (_, index) => ({
          at: (current) => current.indexOf(`line ${String(4 * index + 4).padStart(2, '0')}`),
          keys: [KEY.Backspace],
          apply: (current, at) => current.slice(0, at - 1) + current.slice(at),
        })),
        // At the end of a line: the next one joined to it, and a line broken in two with a word.
        {
          at: (current) => current.indexOf('line 25') + 'line 25'.length,
          keys: [KEY.Delete],
          apply: (current, at) => current.slice(0, at) + current.slice(at + 1),
        },
        {
          at: (current) => current.indexOf('line 17') + 'line'.length,
          keys: [KEY.Enter, ...'new', KEY.Enter, KEY.Enter],
          apply: (current, at) => `${current.slice(0, at)}\nnew\n\n${current.slice(at)}`,
        },
      ];
      for (const edit of edits) {
        const at = edit.at(text);
        await inPage(
          session,
          `const field = document.querySelector(arguments[0]);
           field.focus();
           sourceCaret(field, arguments[1]);`,
          SOURCE,
          at,
        );
        await pressKeys(session, edit.keys);
        text = edit.apply(text, at);
        await waitInPage(session, SOURCE_HOLDS, `the source after keys at ${at}`, [SOURCE, text]);
      }

      await saveEditor(session);
      await ok(session, 'desktop_run_command', { command: 'sync' });
      await waitUntil(
        async () =>
          (await service.workspace(ADA.id)).projection.notes.find((note) => note.id === id)
            ?.content === text,
        { timeout: 20000, what: 'the note on the service exactly as the keys left it' },
      );

      // Written on another system, its lines ending in CRLF: the field shows its lines as a text
      // area does, saved unedited it stays as written, and keys land where they are typed.
      const crlf = ['line 01', 'line 02 alpha beta', 'line 03'].join('\r\n');
      const shown = crlf.replaceAll('\r\n', '\n');
      const crlfId = await editSyncedNote(service, session, 'From another system', crlf);
      const openSource = async () => {
        await clickInPage(
          session,
          `return editor() && buttonNamed(editor(), 'Markdown source')`,
          'Markdown source',
        );
        await waitInPage(session, SOURCE_HOLDS, 'the lines as a text area shows them', [
          SOURCE,
          shown,
        ]);
      };
      const saved = async (content, what) => {
        await saveEditor(session);
        await ok(session, 'desktop_run_command', { command: 'sync' });
        await waitUntil(
          async () =>
            (await service.workspace(ADA.id)).projection.notes.find((note) => note.id === crlfId)
              ?.content === content,
          { timeout: 20000, what },
        );
      };
      await openSource();
      await saved(crlf, 'the unedited note on the service as it was written');

      await clickInPage(
        session,
        `return noteCard(arguments[0]).querySelector('.note-open')`,
        'the note card',
        ['From another system'],
      );
      await editFromReader(session);
      await openSource();
      await inPage(
        session,
        `const field = document.querySelector(arguments[0]);
         field.focus();
         sourceCaret(field, arguments[1]);`,
        SOURCE,
        shown.indexOf('alpha'),
      );
      await pressKeys(session, [...'hello ', '\uE010', ...' and more']);
      const typed = shown.replace('alpha beta', 'hello alpha beta and more');
      await waitInPage(session, SOURCE_HOLDS, 'the typed words where they were typed', [
        SOURCE,
        typed,
      ]);
      await saved(typed, 'the typed note on the service');
    },
  );

  suite.test(
    'notes: a click on a blank part of a card opens the note; in its form the character counter ' +
      'keeps clear of the last line at the smallest and a large window, light and dark',
    async () => {
      if (!port) skip('the test build was not configured against the fake web service');
      if (!hasXdotool()) skip('xdotool is missing (scripts/install-deps installs it)');
      service ??= await FakeService.start(port);
      const profile = await context.profile();
      const session = await profile.launch();
      await signInWithPassword(session, ADA);
      await waitForSyncStatus(session, UP_TO_DATE);

      const title = 'Eight lines';
      await service.change(ADA.id, await newId(), {
        type: 'note.create',
        id: await newId(),
        // Taller than the editing area's least height, so that the text reaches the counter.
        note: {
          title,
          content: Array.from({ length: 7 }, (_, n) => `Line ${n + 1}`)
            .concat('Last line gjpqy')
            .join('\n\n'),
        },
      });
      await ok(session, 'desktop_run_command', { command: 'sync' });
      await session.click('.sidebar-item[data-item="notes"]');
      await waitInPage(session, `return noteCard(arguments[0])`, 'the synced note card', [title]);
      clickAt(await blankPointOf(session, title));
      await editFromReader(session);

      const faults = [];
      for (const size of [
        { width: 860, height: 600 },
        { width: 1400, height: 900 },
      ]) {
        await setSize(session, size);
        for (const dark of [false, true]) {
          await setTheme(session, dark);
          // The counter further from the last line than the paragraphs are from one another.
          const gaps = await waitInPage(
            session,
            `const blocks = [...(editor()?.querySelector('.ProseMirror')?.children ?? [])];
             const counter = editor()?.querySelector('.note-content-counter');
             if (blocks.length !== 8 || !counter) return null;
             const [first, second] = blocks.map((block) => block.getBoundingClientRect());
             const last = blocks.at(-1).getBoundingClientRect();
             return {
               counter: counter.getBoundingClientRect().top - last.bottom,
               paragraphs: second.top - first.bottom,
             };`,
            'the note form with its eight paragraphs and its counter',
          );
          if (!(gaps.counter > gaps.paragraphs)) {
            faults.push(
              `${size.width}x${size.height} ${dark ? 'dark' : 'light'}: the counter ` +
                `${gaps.counter}px below the last line, the paragraphs ${gaps.paragraphs}px apart`,
            );
          }
        }
      }
      assert.deepEqual(faults, []);
    },
  );

  suite.test(
    'notes: a note opens in its reader with the focus on its text, where Space stars nothing',
    async () => {
      if (!port) skip('the test build was not configured against the fake web service');
      service ??= await FakeService.start(port);
      const profile = await context.profile();
      const session = await profile.launch();
      await signInWithPassword(session, ADA);
      await waitForSyncStatus(session, UP_TO_DATE);

      const title = 'Only to read';
      await service.change(ADA.id, await newId(), {
        type: 'note.create',
        id: await newId(),
        note: { title, content: 'Read, then close.' },
      });
      await ok(session, 'desktop_run_command', { command: 'sync' });
      await session.click('.sidebar-item[data-item="notes"]');
      await waitInPage(session, `return noteCard(arguments[0])`, 'the synced note card', [title]);
      await clickInPage(
        session,
        `return noteCard(arguments[0]).querySelector('.note-open')`,
        'the note card',
        [title],
      );
      // The platform's dialog gives its first focus to what asks for it: the reader's text.
      const focused = await waitInPage(
        session,
        `const reader = document.querySelector('dialog.note-reader[open]');
         const active = document.activeElement;
         if (!reader || !reader.contains(active)) return null;
         const named = document.getElementById(active.getAttribute('aria-labelledby') ?? '');
         return {
           role: active.getAttribute('role'),
           name: named?.textContent.trim() ?? null,
           pressed: active.getAttribute('aria-pressed'),
         };`,
        'the focus in the open reader',
      );
      assert.deepEqual(focused, { role: 'region', name: title, pressed: null });

      await pressKeys(session, ['\uE00D']);
      await framesDrawn(session);
      const starred = await inPage(
        session,
        `return buttonNamed(document.querySelector('dialog.note-reader[open]'), 'Starred')
           ?.getAttribute('aria-pressed')`,
      );
      assert.equal(starred, 'false', 'Space in the reader pressed its star');
    },
  );
}
