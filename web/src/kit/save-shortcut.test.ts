// @vitest-environment happy-dom
// Which Ctrl+S belongs to a form: focus anywhere in its dialog or inline frame, or nothing
// focused while its dialog is the only one open; never a dialog opened over it, another open
// dialog, or the rest of the page.
import { afterEach, describe, expect, it } from 'vitest';
import { isSaveShortcut, saveShortcutReaches } from './save-shortcut';

afterEach(() => {
  document.body.innerHTML = '';
});

/** A page with a form in `where`, its footer outside it, and a field elsewhere in the page. */
function page(where: 'dialog' | 'inline') {
  document.body.innerHTML =
    where === 'dialog'
      ? `<dialog open id="surface"><form id="form"><input id="field"></form>
           <div class="editor-footer"><button id="footer">Save</button></div>
           <dialog id="over"><button id="over-button">Discard</button></dialog></dialog>
         <input id="page">`
      : `<section class="modal-dialog-inline" id="surface"><form id="form"><input id="field"></form>
           <div class="editor-footer"><button id="footer">Save</button></div></section>
         <dialog id="other"><button id="other-button">Close</button></dialog>
         <input id="page">`;
  const byId = (id: string) => document.getElementById(id)!;
  return { form: byId('form'), byId };
}

describe('saveShortcutReaches', () => {
  it.each([
    ['a field of the form', 'dialog', 'field', [], true],
    ['the footer outside the form', 'dialog', 'footer', [], true],
    ['the dialog itself', 'dialog', 'surface', [], true],
    ['nothing, the form the only dialog', 'dialog', null, [], true],
    ['nothing, with a dialog open over it', 'dialog', null, ['over'], false],
    ['a dialog opened over it', 'dialog', 'over-button', ['over'], false],
    ['a field elsewhere in the page', 'dialog', 'page', [], false],
    ['the footer of an inline editor', 'inline', 'footer', [], true],
    ['nothing, beside an inline editor', 'inline', null, [], false],
    ['another dialog beside an inline editor', 'inline', 'other-button', ['other'], false],
  ] as const)('%s: %s', (_case, where, target, opened, reaches) => {
    const { form, byId } = page(where);
    for (const id of opened) byId(id).setAttribute('open', '');
    expect(saveShortcutReaches(form, target ? byId(target) : document.body)).toBe(reaches);
  });
});

describe('isSaveShortcut', () => {
  it.each([
    [{ key: 's', ctrlKey: true }, true],
    [{ key: 'S', metaKey: true }, true],
    [{ key: 'S', ctrlKey: true, shiftKey: true }, false],
    [{ key: 's', ctrlKey: true, altKey: true }, false],
    [{ key: 's' }, false],
  ])('%o: %s', (keys, expected) => {
    expect(
      isSaveShortcut({ ctrlKey: false, metaKey: false, shiftKey: false, altKey: false, ...keys }),
    ).toBe(expected);
  });
});
