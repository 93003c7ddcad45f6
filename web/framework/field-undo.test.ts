// The text fields' undo and redo keys on the engine's page-wide history: a field takes its own
// steps and no other element's, none from before the page set its value and none it undid before
// it was edited again, and nothing moves the focus on the way.
import { afterEach, describe, expect, it } from 'vitest';

import { WebKitPageModel } from '../tests/support/webkit-page-model';
import script from './field-undo.js?raw';

type Field = HTMLInputElement | HTMLTextAreaElement;

const UNDO = { key: 'z', code: 'KeyZ', ctrlKey: true };
const REDO = { key: 'Z', code: 'KeyZ', ctrlKey: true, shiftKey: true };
const REDO_Y = { key: 'y', code: 'KeyY', ctrlKey: true };

const engines: WebKitPageModel[] = [];
afterEach(() => engines.splice(0).forEach((engine) => engine.close()));

/** A page with the script and one focused field in it. */
function pageWith(type = 'text') {
  const page = new WebKitPageModel(script);
  engines.push(page);
  const field = page.field('field', type);
  field.focus();
  return { page, field };
}

const shows = (field: Field) => [field.value, field.selectionStart, field.selectionEnd];

describe('the undo keys', () => {
  it('step through what was typed in the field, by the letter or the place of Z and Y', () => {
    const { page, field } = pageWith();
    page.type('Quarterly report');
    field.select();
    page.type('Draft');
    // Each key, whether it is taken, and what the field shows after it.
    const keys: [string, KeyboardEventInit, boolean, unknown[]][] = [
      ['Ctrl+Z', UNDO, true, ['Quarterly report', 0, 16]],
      ['Ctrl+Shift+Z', REDO, true, ['Draft', 5, 5]],
      ['Ctrl+Z, no Latin letters', { ...UNDO, key: 'я' }, true, ['Quarterly report', 0, 16]],
      ['Ctrl+Y', REDO_Y, true, ['Draft', 5, 5]],
      ['Ctrl+Alt+Z', { ...UNDO, altKey: true }, false, ['Draft', 5, 5]],
      ['Ctrl+Shift+Y', { ...REDO_Y, key: 'Y', shiftKey: true }, false, ['Draft', 5, 5]],
      ['Ctrl+Z while composing', { ...UNDO, isComposing: true }, false, ['Draft', 5, 5]],
    ];
    for (const [name, init, taken, after] of keys) {
      expect(page.press(init).defaultPrevented, name).toBe(taken);
      expect(shows(field), name).toEqual(after);
    }
  });

  it('leave a key alone that a handler of the page cancelled or stopped', () => {
    const { page, field } = pageWith();
    page.type('abc');
    const cancel = (event: Event) => event.preventDefault();
    page.document.addEventListener('keydown', cancel);
    page.press(UNDO);
    expect(field.value).toBe('abc');
    page.document.removeEventListener('keydown', cancel);
    const stop = (event: Event) => event.stopPropagation();
    field.addEventListener('keydown', stop);
    page.press(UNDO);
    expect(field.value).toBe('abc');
    field.removeEventListener('keydown', stop);
    page.press(UNDO);
    expect(field.value).toBe('');
  });

  it("refuse another element's steps and leave them where they were, in the page or gone from it", () => {
    const { page, field } = pageWith();
    page.type('one');
    const notes = page.field('notes', 'textarea');
    notes.focus();
    page.type('two');
    field.focus();
    const before = page.history();
    page.press(UNDO);
    page.press(REDO);
    expect([field.value, notes.value]).toEqual(['one', 'two']);
    expect(page.history()).toEqual(before);
    notes.remove();
    page.press(UNDO);
    expect(field.value).toBe('one');
    expect(page.history()).toEqual(before);
  });

  it('never redo a step undone before the field was edited again', () => {
    const { page, field } = pageWith();
    page.type('abc');
    page.press(UNDO);
    page.type('x');
    page.press(REDO_Y);
    expect(shows(field)).toEqual(['x', 1, 1]);
    page.press(UNDO);
    expect(field.value).toBe('');
    page.press(REDO_Y);
    page.press(REDO_Y);
    expect(shows(field)).toEqual(['x', 1, 1]);
  });
});

describe("after the page set a field's value", () => {
  it('undo and redo find nothing older, and what is typed since steps back to that value and no further', () => {
    const { page, field } = pageWith('textarea');
    page.type('What is due tomorrow');
    field.select();
    page.type('Hi');
    page.press(UNDO);
    page.pageSets(field, 'Plan the week');
    field.setSelectionRange(13, 13);
    page.press(UNDO);
    page.press(REDO_Y);
    expect(shows(field)).toEqual(['Plan the week', 13, 13]);
    page.type(' ahead');
    page.press(UNDO);
    expect(shows(field)).toEqual(['Plan the week', 13, 13]);
    page.press(UNDO);
    page.press(UNDO);
    expect(shows(field)).toEqual(['Plan the week', 13, 13]);
    page.press(REDO);
    expect(shows(field)).toEqual(['Plan the week ahead', 19, 19]);
    page.press(REDO);
    expect(field.value).toBe('Plan the week ahead');
  });

  // The first edit after the value was set, made by a key as an input method hands it on.
  const firsts: [string, (page: WebKitPageModel) => void][] = [
    ['a letter', (page) => page.type('e')],
    [
      'a dead key and its letter',
      (page) => {
        page.press({ key: 'Unidentified' }, () => page.edit('insertCompositionText', '´'));
        page.press({ key: 'e', isComposing: true }, () => {
          const field = page.document.activeElement as Field;
          field.setSelectionRange(0, 1);
          page.edit('deleteCompositionText', null);
          page.edit('insertFromComposition', 'é');
        });
      },
    ],
    [
      'a paste',
      (page) => page.press({ key: 'v', ctrlKey: true }, () => page.edit('insertFromPaste', 'e')),
    ],
  ];

  it.each(firsts)('%s: nothing moves the focus, and undo stops at the value set', (_, first) => {
    const { page, field } = pageWith('textarea');
    page.type('Hello');
    page.pageSets(field, '');
    const heard: string[] = [];
    for (const type of ['focus', 'blur', 'focusin', 'focusout'])
      page.window.addEventListener(type, () => heard.push(type), true);
    const calls = page.focusCalls.length;
    first(page);
    expect(page.focusCalls.slice(calls)).toEqual([]);
    expect(heard).toEqual([]);
    expect(page.document.activeElement).toBe(field);
    expect(field.value).toMatch(/^[eé]$/);
    // As many steps back as the edit may have made, and more.
    for (let step = 0; step < 4; step += 1) page.press(UNDO);
    expect(field.value).toBe('');
  });

  it('a move by drag within the field is its own edit, not a value the page set', () => {
    const { page, field } = pageWith('textarea');
    page.type('alpha bravo');
    field.setSelectionRange(0, 6);
    // The engine takes the words out and puts them in before the field hears that they went.
    page.edit('deleteByDrag', null, { more: false, heard: false });
    field.setSelectionRange(5, 5);
    page.edit('insertFromDrop', 'alpha ', { more: false });
    expect(field.value).toBe('bravoalpha ');
    page.press(UNDO);
    page.press(UNDO);
    expect(field.value).toBe('alpha bravo');
  });

  it('without the frame that closes the history, nothing older is taken', () => {
    const { page, field } = pageWith();
    page.type('old');
    page.document.querySelector('iframe')?.remove();
    page.pageSets(field, 'new');
    page.type('!');
    page.press(UNDO);
    page.press(UNDO);
    expect(field.value).toBe('new!');
  });
});
