// The real program's menus and vault as the desktop sees them: copy and paste through
// desktop_run_command inside a text field, the title-bar menus from the real keyboard and mouse,
// undo and redo in text fields from the real keyboard and the Edit menu, dead keys and compose
// sequences typed first into a field whose text the page set, and a vault secret read back with
// secret-tool.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';

import { FORM_HELPERS, ok, pageScripts } from '../lib/page.mjs';
import {
  clickAt,
  hasXdotool,
  keepKeysyms,
  steadyPoints,
  typeText,
  xdotool,
} from '../lib/real-input.mjs';
import { skip } from '../lib/runner.mjs';
import { ADA, FakeService } from '../lib/service.mjs';
import {
  SYNC_UP_TO_DATE,
  present,
  signInWithPassword,
  waitForSyncStatus,
} from '../lib/workspace.mjs';

const { clickInPage, inPage, waitInPage } = pageScripts(FORM_HELPERS);

const KEY = { Alt: '\uE00A', Escape: '\uE00C', F10: '\uE03A' };
const QUIT_BLOCKED = 'Save or close the open form before quitting Talvor.';

function keys(...strokes) {
  const actions = [];
  for (const stroke of strokes) {
    const parts = Array.isArray(stroke) ? stroke : [stroke];
    for (const key of parts) actions.push({ type: 'keyDown', value: key });
    for (const key of [...parts].reverse()) actions.push({ type: 'keyUp', value: key });
  }
  return [{ type: 'key', id: 'keyboard', actions }];
}

// The background an item or button is drawn with, and that of a sibling nobody points at.
const highlight = `const [element, other] = arguments;
  const paint = (node) => getComputedStyle(node).backgroundColor;
  return { element: paint(element), other: paint(other) };`;

function secretTool(...args) {
  const result = spawnSync('secret-tool', args, { encoding: 'utf8', timeout: 10000 });
  if (result.error) skip(`secret-tool is not available (${result.error.code})`);
  return result;
}

// A field's text and selection, once they are what `expected` says.
async function fieldShows(session, selector, expected, what) {
  const read = `const field = document.querySelector(arguments[0]);
    return field && [field.value, field.selectionStart, field.selectionEnd];`;
  try {
    await session.waitFor(
      `${read.replace('return field &&', 'const now = field &&')}
      return JSON.stringify(now) === arguments[1];`,
      {
        args: [selector, JSON.stringify(expected)],
        timeout: 15000,
      },
    );
  } catch {
    const now = await session.execute(read, selector).catch((error) => String(error));
    throw new Error(`timed out waiting for ${what}; the field shows ${JSON.stringify(now)}`);
  }
}

// From now on, records each focus move in the page and each text field added to it; `focusMoves`
// answers what was recorded.
const watchFocus = (session) =>
  session.execute(`window.__e2eFocus = [];
    if (window.__e2eFocusWatched) return;
    window.__e2eFocusWatched = true;
    for (const type of ['focus', 'blur', 'focusin', 'focusout'])
      addEventListener(type, (event) => window.__e2eFocus.push(type + ' ' + event.target.tagName), true);
    new MutationObserver((records) => {
      for (const record of records)
        for (const node of record.addedNodes)
          if (node.matches?.('input, textarea, [contenteditable]'))
            window.__e2eFocus.push('added ' + node.tagName);
    }).observe(document, { childList: true, subtree: true });`);
const focusMoves = (session) => session.execute('return window.__e2eFocus');

// Clicks the field and waits until it has the focus.
async function focusAt(session, point, selector) {
  clickAt(point);
  await waitInPage(
    session,
    `return document.activeElement === document.querySelector(arguments[0])`,
    `${selector} to take the focus`,
    [selector],
  );
}

// Runs an entry of the title bar's Edit menu with the real mouse.
async function editMenu(session, win, label) {
  const [button] = await steadyPoints(session, win, ['#desktop-menu-edit']);
  clickAt(button);
  await waitInPage(
    session,
    `const item = [...document.querySelectorAll('.desktop-menu-popup .desktop-menu-item')]
       .find((entry) => entry.firstElementChild?.textContent === arguments[0]);
     if (item) item.dataset.e2e = 'entry';
     return !!item;`,
    `"${label}" in the Edit menu`,
    [label],
  );
  const [entry] = await steadyPoints(session, win, ['.desktop-menu-popup [data-e2e=entry]']);
  clickAt(entry);
  await session.waitFor(`return !document.querySelector('.desktop-menu-popup')`);
}

export default async function register(suite, context) {
  const port = process.env.TALVOR_E2E_SERVICE_PORT;
  let service = null;
  suite.after(() => service?.close());
  const test = (name, fn) =>
    suite.test(`menu: ${name}`, async () => {
      const session = await context.launch(context.app);
      await fn(session);
    });

  test('copy then paste moves a selection within a text field', async (session) => {
    await session.waitFor('return document.hasFocus()');
    await session.execute(`const input = document.createElement('input');
      input.id = 'e2e-menu-field';
      input.value = 'alpha beta ';
      document.body.appendChild(input);
      input.focus();
      input.setSelectionRange(0, 5);`);
    assert.deepEqual(await session.invoke('desktop_run_command', { command: 'copy' }), {
      ok: null,
    });
    await session.execute(`const input = document.getElementById('e2e-menu-field');
      input.focus();
      input.setSelectionRange(input.value.length, input.value.length);`);
    assert.deepEqual(await session.invoke('desktop_run_command', { command: 'paste' }), {
      ok: null,
    });
    const value =
      await session.waitFor(`const value = document.getElementById('e2e-menu-field').value;
      return value !== 'alpha beta ' && value;`);
    assert.equal(value, 'alpha beta alpha');
  });

  test('Alt with a letter opens a menu on its first item, drawn highlighted; F10 shows the File button', async (session) => {
    await session.waitFor(
      'return document.hasFocus() && !!document.getElementById("desktop-menu-help")',
    );
    // Away from the bar, so no item is highlighted by the pointer.
    await session.performActions([
      {
        type: 'pointer',
        id: 'mouse',
        parameters: { pointerType: 'mouse' },
        actions: [{ type: 'pointerMove', x: 600, y: 500, origin: 'viewport' }],
      },
    ]);
    await session.performActions(keys([KEY.Alt, 'h']));
    await session.releaseActions();
    const active = await session.waitFor(`const active = document.activeElement;
      return active?.classList.contains('desktop-menu-item') && active.textContent;`);
    assert.match(active, /^Keyboard shortcuts/);
    const items = await session.execute(`const active = document.activeElement;
      const other = [...document.querySelectorAll('.desktop-menu-item:enabled')]
        .find((item) => item !== active);
      return (function () { ${highlight} })(active, other);`);
    assert.notEqual(items.element, items.other, 'the focused item is drawn highlighted');

    await session.performActions(keys(KEY.Escape));
    await session.waitFor(`return !document.querySelector('.desktop-menu-popup') &&
      document.activeElement?.id === 'desktop-menu-help'`);
    await session.execute('document.activeElement.blur()');
    await session.performActions(keys(KEY.F10));
    await session.waitFor(`return document.activeElement?.id === 'desktop-menu-file'`);
    const buttons = await session.execute(
      `return (function () { ${highlight} })(document.getElementById('desktop-menu-file'),
        document.getElementById('desktop-menu-edit'));`,
    );
    assert.notEqual(buttons.element, buttons.other, 'the focused File button is drawn highlighted');
  });

  test('a menu opened with the mouse closes on Escape and the next click reaches the page', async (session) => {
    await session.waitFor(
      'return document.hasFocus() && !!document.getElementById("desktop-menu-file")',
    );
    // A control of the page right under where the File menu opens.
    await session.execute(`const target = document.createElement('button');
      target.id = 'e2e-under-menu';
      target.textContent = 'Under the menu';
      target.style.cssText = 'position:fixed;left:20px;top:70px;width:260px;height:120px;z-index:5';
      target.addEventListener('click', () => { target.dataset.clicks = String(Number(target.dataset.clicks ?? 0) + 1); });
      const field = document.createElement('input');
      field.id = 'e2e-menu-focus';
      field.style.cssText = 'position:fixed;left:20px;top:300px';
      document.body.append(target, field);
      field.focus();`);
    await session.click('#desktop-menu-file');
    await session.waitFor(`const popup = document.querySelector('.desktop-menu-popup');
      return popup && popup.getBoundingClientRect().height > 0`);
    await session.performActions(keys(KEY.Escape));
    await session.waitFor(`return !document.querySelector('.desktop-menu-popup')`);
    assert.equal(
      await session.execute('return document.activeElement?.id ?? null'),
      'e2e-menu-focus',
      'the focus stays where it was',
    );
    const target = await session.findElement('#e2e-under-menu');
    await session.performActions([
      {
        type: 'pointer',
        id: 'mouse',
        parameters: { pointerType: 'mouse' },
        actions: [
          { type: 'pointerMove', x: 0, y: 0, origin: target },
          { type: 'pointerDown', button: 0 },
          { type: 'pointerUp', button: 0 },
        ],
      },
    ]);
    await session.releaseActions();
    await session.waitFor(
      `return document.getElementById('e2e-under-menu').dataset.clicks === '1'`,
    );
  });

  suite.test(
    'menu: Ctrl+Z, Ctrl+Shift+Z, Ctrl+Y and Edit > Undo step through what was typed in a text field, and accents typed first after the page set its text are kept with the focus; the note editor keeps its own undo',
    async () => {
      if (!port) skip('the test build was not configured against the fake web service');
      if (!hasXdotool()) skip('xdotool is missing (scripts/install-deps installs it)');
      service ??= await FakeService.start(port);
      keepKeysyms('dead_acute', 'Multi_key');
      const profile = await context.profile();
      const session = await profile.launch();
      await signInWithPassword(session, ADA);
      await waitForSyncStatus(session, SYNC_UP_TO_DATE);
      const win = await session.windowRect();

      // A task's title: the words typed over come back, selected, and the saved title is the
      // one shown.
      const form = '.task-editor-dialog[open] form';
      await session.click('.sidebar-item[data-item="tasks"]');
      await session.waitFor(present('.list-board'), { timeout: 15000 });
      await clickInPage(
        session,
        `return buttonNamed(document, 'Add task to My tasks')`,
        'Add task to My tasks',
      );
      await waitInPage(session, `return document.querySelector('${form}') !== null`, 'the editor');
      await inPage(
        session,
        `const form = document.querySelector('${form}');
         fieldLabelled(form, 'Task Title').dataset.e2e = 'title';
         setDate(form.querySelector('.date-field-input'), arguments[0]);`,
        new Date(Date.now() + 86_400_000).toISOString().slice(0, 10),
      );
      const title = `${form} [data-e2e=title]`;
      const [titlePoint] = await steadyPoints(session, win, [title]);
      await focusAt(session, titlePoint, title);
      typeText('Quarterly report');
      await fieldShows(session, title, ['Quarterly report', 16, 16], 'the typed title');
      xdotool('key', 'ctrl+a');
      typeText('Draft');
      await fieldShows(session, title, ['Draft', 5, 5], 'the title typed over');
      xdotool('key', 'ctrl+z');
      await fieldShows(
        session,
        title,
        ['Quarterly report', 0, 16],
        'Ctrl+Z to bring the words back',
      );
      xdotool('key', 'ctrl+shift+z');
      await fieldShows(session, title, ['Draft', 5, 5], 'Ctrl+Shift+Z to redo');
      xdotool('key', 'ctrl+z');
      await fieldShows(session, title, ['Quarterly report', 0, 16], 'Ctrl+Z again');
      xdotool('key', 'ctrl+y');
      await fieldShows(session, title, ['Draft', 5, 5], 'Ctrl+Y to redo');
      await editMenu(session, win, 'Undo');
      await fieldShows(session, title, ['Quarterly report', 0, 16], 'Edit > Undo');
      await editMenu(session, win, 'Redo');
      await fieldShows(session, title, ['Draft', 5, 5], 'Edit > Redo');
      await editMenu(session, win, 'Undo');
      await fieldShows(session, title, ['Quarterly report', 0, 16], 'Edit > Undo again');
      // The page empties the title, as a form reset does. A compose sequence and a dead key typed
      // first keep their accents and the focus stays; Ctrl+Z takes them back and nothing older.
      await inPage(session, `setValue(document.querySelector(arguments[0]), '');`, title);
      await fieldShows(session, title, ['', 0, 0], 'the title emptied by the page');
      await watchFocus(session);
      xdotool('key', 'Multi_key', 'apostrophe', 'a', 'dead_acute', 'e');
      await fieldShows(session, title, ['áé', 2, 2], 'the accented letters typed first');
      assert.deepEqual(await focusMoves(session), [], 'the focus never left the title');
      xdotool('key', 'ctrl+z');
      await fieldShows(session, title, ['', 0, 0], 'Ctrl+Z of the accented letters');
      xdotool('key', 'ctrl+z');
      typeText('Quarterly report');
      await fieldShows(session, title, ['Quarterly report', 16, 16], 'nothing older undone');
      await clickInPage(
        session,
        `return buttonNamed(document.querySelector('${form}'), 'Save')`,
        'Save',
      );
      await waitInPage(
        session,
        `return document.querySelector('.task-editor-dialog[open]') === null`,
        'the editor to close after saving',
      );
      const saved = (await ok(session, 'local_read', { account: ADA.id })).projection.tasks;
      assert.deepEqual(
        saved.map((task) => task.title),
        ['Quarterly report'],
      );

      // The assistant's text area. Ctrl+Z with nothing typed there leaves the closed editor's
      // title alone; once the page has replaced the text, the history starts there.
      const composer = '.ai-bar-input';
      await session.click('.sidebar-item[data-item="chat"]');
      await session.waitFor(present(composer), { timeout: 15000 });
      const [composerPoint] = await steadyPoints(session, win, [composer]);
      await focusAt(session, composerPoint, composer);
      xdotool('key', 'ctrl+z');
      typeText('What is due tomorrow');
      await fieldShows(session, composer, ['What is due tomorrow', 20, 20], 'the typed question');
      xdotool('key', 'ctrl+a');
      typeText('Hi');
      await fieldShows(session, composer, ['Hi', 2, 2], 'the question typed over');
      xdotool('key', 'ctrl+z');
      await fieldShows(
        session,
        composer,
        ['What is due tomorrow', 0, 20],
        'Ctrl+Z in the text area',
      );
      xdotool('key', 'ctrl+y');
      await fieldShows(session, composer, ['Hi', 2, 2], 'Ctrl+Y in the text area');
      await session.execute(
        `const field = document.querySelector(arguments[0]);
         Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').set
           .call(field, 'Plan the week');
         field.dispatchEvent(new Event('input', { bubbles: true }));`,
        composer,
      );
      // Keys typed after each undo show it changed nothing, the caret included.
      xdotool('key', 'ctrl+z', 'ctrl+y');
      typeText(' ahead');
      await fieldShows(
        session,
        composer,
        ['Plan the week ahead', 19, 19],
        'typing after the page set the text',
      );
      xdotool('key', 'ctrl+z');
      await fieldShows(
        session,
        composer,
        ['Plan the week', 13, 13],
        'Ctrl+Z of what was typed since',
      );
      xdotool('key', 'ctrl+z');
      typeText('!');
      await fieldShows(
        session,
        composer,
        ['Plan the week!', 14, 14],
        'Ctrl+Z with nothing older to undo',
      );
      // What was undone before typing again is not redone.
      xdotool('key', 'ctrl+z');
      typeText('?');
      xdotool('key', 'ctrl+y');
      typeText('.');
      await fieldShows(session, composer, ['Plan the week?.', 15, 15], 'Ctrl+Y after typing');
      // Sending empties the box: a dead key and a compose sequence typed first keep their
      // accents and the focus stays; Ctrl+Z takes them back and nothing older.
      xdotool('key', 'ctrl+a');
      typeText('hello there');
      xdotool('key', 'Return');
      await waitInPage(
        session,
        `const stream = document.querySelector('.chat-stream');
         return document.querySelector(arguments[0]).value === '' &&
           stream?.textContent.includes('hello there') && !stream.hasAttribute('aria-busy');`,
        'the question sent and answered',
        [composer],
      );
      await watchFocus(session);
      xdotool('key', 'dead_acute', 'e', 'Multi_key', 'apostrophe', 'a');
      await fieldShows(session, composer, ['éá', 2, 2], 'the accented letters typed first');
      assert.deepEqual(await focusMoves(session), [], 'the focus never left the box');
      xdotool('key', 'ctrl+z');
      await fieldShows(session, composer, ['', 0, 0], 'Ctrl+Z of the accented letters');
      xdotool('key', 'ctrl+z');
      typeText('!');
      await fieldShows(session, composer, ['!', 1, 1], 'nothing older undone after sending');

      // The note editor's own undo, unchanged.
      const note = 'dialog.note-editor[open] .ProseMirror';
      await session.click('.sidebar-item[data-item="notes"]');
      await session.waitFor(present('section.notes-module'), { timeout: 15000 });
      await clickInPage(session, `return buttonNamed(document, 'Create note')`, 'Create note');
      await waitInPage(
        session,
        `return document.querySelector('${note}') !== null`,
        'the note editor',
      );
      const [body] = await steadyPoints(session, win, [note]);
      await focusAt(session, body, note);
      const noteShows = (text, what) =>
        waitInPage(
          session,
          `return document.querySelector(arguments[0]).textContent === arguments[1]`,
          what,
          [note, text],
        ).catch(async (error) => {
          const now = await session.execute(
            'return document.querySelector(arguments[0])?.innerHTML',
            note,
          );
          throw new Error(`${error.message}; the note holds ${now}`);
        });
      typeText('Hello there');
      await noteShows('Hello there', 'the typed note');
      xdotool('key', 'ctrl+z');
      await noteShows('', 'the note editor to undo the typing');
      xdotool('key', 'ctrl+shift+z');
      await noteShows('Hello there', 'the note editor to redo it');
    },
    { timeout: 240000 },
  );

  suite.test(
    'menu: Ctrl+Q with a note editor open says why it does not quit until the editor closes; Ctrl+S saves the editor from its footer and from its blank space',
    async () => {
      if (!port) skip('the test build was not configured against the fake web service');
      if (!hasXdotool()) skip('xdotool is missing (scripts/install-deps installs it)');
      service ??= await FakeService.start(port);
      const profile = await context.profile();
      const session = await profile.launch();
      await signInWithPassword(session, ADA);
      await waitForSyncStatus(session, SYNC_UP_TO_DATE);
      const win = await session.windowRect();
      const editor = 'dialog.note-editor[open]';
      const text = `${editor} .ProseMirror`;
      const windowErrorIs = `return (document.querySelector('.desktop-window-error')?.textContent ?? '') === arguments[0]`;
      await session.click('.sidebar-item[data-item="notes"]');
      await session.waitFor(present('section.notes-module'), { timeout: 15000 });

      // Types a new note's text with the real keyboard; the editor stays open.
      const writeNote = async (words) => {
        await clickInPage(session, `return buttonNamed(document, 'Create note')`, 'Create note');
        await session.waitFor(present(text), { timeout: 15000 });
        const [point] = await steadyPoints(session, win, [text]);
        await focusAt(session, point, text);
        typeText(words);
        await waitInPage(
          session,
          `return document.querySelector(arguments[0])?.textContent === arguments[1]`,
          `"${words}" in the note`,
          [text, words],
        );
      };
      const closedOnCtrlS = async (where) => {
        xdotool('key', 'ctrl+s');
        await waitInPage(
          session,
          `return document.querySelector(arguments[0]) === null`,
          `the editor to save on Ctrl+S from ${where}`,
          [editor],
        );
      };

      await writeNote('Milk');
      xdotool('key', 'ctrl+q');
      await waitInPage(session, windowErrorIs, 'the reason the quit waits', [QUIT_BLOCKED]);
      assert.ok(
        await session.execute(`return document.querySelector(arguments[0]) !== null`, editor),
      );
      // From the footer's Cancel, reached as Tab reaches it.
      await inPage(
        session,
        `buttonNamed(document.querySelector(arguments[0]), 'Cancel').focus();`,
        editor,
      );
      await closedOnCtrlS('the footer');
      await waitInPage(session, windowErrorIs, 'the reason to go', ['']);

      // From a press on the editor's heading, which takes no focus.
      await writeNote('Bread');
      const [heading] = await steadyPoints(session, win, [`${editor} .dialog-title`]);
      clickAt(heading);
      await waitInPage(
        session,
        `const active = document.activeElement;
         return active === document.body || active === document.querySelector(arguments[0]);`,
        'the focus to leave the note text',
        [editor],
      );
      await closedOnCtrlS('blank space');
      const notes = (await ok(session, 'local_read', { account: ADA.id })).projection.notes;
      assert.deepEqual(notes.map((note) => note.content).sort(), ['Bread', 'Milk']);
    },
    { timeout: 180000 },
  );

  test('a secret set through vault_set is readable with secret-tool', async (session) => {
    const key = `e2e-menu-${process.pid}`;
    const secret = `vault-é😀-${process.pid}`;
    assert.deepEqual(await session.invoke('vault_set', { key, value: secret }), { ok: null });
    const found = secretTool('lookup', 'service', 'com.talvor.desktop', 'user', key);
    assert.equal(found.status, 0, found.stderr);
    assert.equal(found.stdout, secret);
    assert.deepEqual(await session.invoke('vault_set', { key, value: null }), { ok: null });
    const gone = secretTool('lookup', 'service', 'com.talvor.desktop', 'user', key);
    assert.equal(gone.stdout, '');
  });
}
