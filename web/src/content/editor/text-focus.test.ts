// @vitest-environment happy-dom
// Where a request to focus the rich editor puts the caret: at the start or the end of the text
// itself, also when the text begins or ends with a rule, so that the first key typed goes into the
// text instead of replacing the rule.
import { Editor } from '@tiptap/react';
import { afterEach, expect, it, vi } from 'vitest';
import { createEditorExtensions, markdownToEditorHtml } from './editor-content';
import { takeFocus, type TextFocus } from './text-focus';

// See markdown.test.ts: the simulated DOM cannot run the sanitiser.
vi.mock('dompurify', () => ({ default: { sanitize: (html: string) => html } }));

let editor: Editor | null = null;
afterEach(() => {
  editor?.destroy();
  editor = null;
  document.body.innerHTML = '';
});

function open(markdown: string): Editor {
  const element = document.body.appendChild(document.createElement('div'));
  editor = new Editor({
    element,
    extensions: createEditorExtensions({ maxLength: () => 10_000, report: () => {} }),
    content: markdownToEditorHtml(markdown),
  });
  // The simulated DOM reads a selected rule back as a caret as soon as the editor has the focus;
  // the engine keeps it selected, so that a key typed then replaces it.
  vi.spyOn(editor.view, 'focus').mockImplementation(() => {});
  return editor;
}

const key = (text: string) => new KeyboardEvent('keydown', { key: text });

it.each<[string, string, TextFocus['caret'], string]>([
  ['the end of a text that ends with a rule', 'Old text\n\n---', 'end', '<p>Old text!</p><hr>'],
  [
    'the start of a text that starts with a rule',
    '---\n\nOld text',
    'start',
    '<hr><p>!Old text</p>',
  ],
  ['the end of a table', '| a |\n|---|\n| 1 |', 'end', '1!'],
])('a key typed at %s goes into the text', (_case, markdown, caret, written) => {
  const target = open(markdown);
  takeFocus(target, { caret, typed: [key('!')] }, (_doc, place) => place);
  expect(target.getHTML()).toContain(written);
});
