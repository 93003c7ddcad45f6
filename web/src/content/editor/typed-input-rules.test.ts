// @vitest-environment happy-dom
// Typing turns typed delimiters into formatting and never rewrites text that was there before.
import { TextSelection } from '@tiptap/pm/state';
import { Editor } from '@tiptap/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { createEditorExtensions, markdownToEditorHtml } from './editor-content';
import { serializeMarkdown } from './markdown-serializer';

// See markdown.test.ts: the simulated DOM cannot run the sanitiser.
vi.mock('dompurify', () => ({ default: { sanitize: (html: string) => html } }));

let editor: Editor | null = null;
afterEach(() => {
  editor?.destroy();
  editor = null;
});

/** An editor holding `markdown`, its caret at the end. */
function open(markdown: string): Editor {
  editor = new Editor({
    extensions: createEditorExtensions({ maxLength: () => 10_000, report: () => {} }),
    content: markdownToEditorHtml(markdown),
  });
  editor.commands.focus('end');
  return editor;
}

/**
 * Keys as the view takes them: Enter and Backspace first to the key bindings (Backspace, when
 * they leave it, deletes the character before as the engine does); a character first to the
 * input rules, else inserted. "\n" is Enter, "\b" Backspace.
 */
function type(target: Editor, keys: string) {
  const { view } = target;
  for (const key of keys) {
    if (key === '\n' || key === '\b') {
      const event = new KeyboardEvent('keydown', { key: key === '\n' ? 'Enter' : 'Backspace' });
      if (view.someProp('handleKeyDown', (handle) => handle(view, event))) continue;
      const { from } = view.state.selection;
      if (key === '\b') view.dispatch(view.state.tr.delete(from - 1, from));
      continue;
    }
    const { from, to } = view.state.selection;
    const insert = () => view.state.tr.insertText(key, from, to);
    if (!view.someProp('handleTextInput', (handle) => handle(view, from, to, key, insert)))
      view.dispatch(insert());
  }
}

/** The caret goes to the start of the text and comes back to where it was. */
function caretAwayAndBack(target: Editor) {
  const { view } = target;
  const at = view.state.selection.from;
  view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, 1)));
  view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, at)));
}

type Step = { paste: string } | { type: string } | 'caret away and back';

function run(markdown: string, steps: readonly Step[]): string {
  const target = open(markdown);
  for (const step of steps) {
    if (step === 'caret away and back') caretAwayAndBack(target);
    else if ('paste' in step) target.view.pasteText(step.paste);
    else type(target, step.type);
  }
  return serializeMarkdown(target.state.doc);
}

describe('input rules while typing', () => {
  it.each<[string, string, Step[], string]>([
    [
      'a pasted star before typed bold',
      '',
      [{ paste: 'consectetur * adipiscing _elit_ sed' }, { type: ' typed **b**' }],
      'consectetur \\* adipiscing *elit* sed typed **b**',
    ],
    ['typed bold', '', [{ type: '**b**' }], '**b**'],
    ['typed emphasis with stars', '', [{ type: '*a*' }], '*a*'],
    ['typed emphasis with underscores', '', [{ type: '_a_' }], '*a*'],
    ['typed strike-through', '', [{ type: '~~a~~' }], '~~a~~'],
    ['typed code', '', [{ type: '`a`' }], '`a`'],
    [
      'typed bold after text that was there',
      'Some text',
      [{ type: ' **b** c' }],
      'Some text **b** c',
    ],
    ['a star that was there', 'one \\* two', [{ type: ' three*' }], 'one \\* two three\\*'],
    ['an underscore that was there', 'one _ two', [{ type: ' three_' }], 'one \\_ two three\\_'],
    ['a pasted star', 'one', [{ paste: ' *' }, { type: 'a*' }], 'one \\*a\\*'],
    ['a pasted underscore', 'one', [{ paste: ' _' }, { type: 'a_ b' }], 'one \\_a\\_ b'],
    ['a pasted backtick', 'one', [{ paste: ' `' }, { type: 'a`' }], 'one \\`a\\`'],
    ['a pasted tilde pair', 'one', [{ paste: ' ~~' }, { type: 'a~~' }], 'one \\~\\~a\\~\\~'],
    [
      'a star typed before the caret moved',
      '',
      [{ type: '*a' }, 'caret away and back', { type: '*' }],
      '\\*a\\*',
    ],
    ['a typed letter taken back', '', [{ type: '*ab\bc*' }], '*ac*'],
    ['a pasted dash, then a space', '', [{ paste: '-' }, { type: ' x' }], '\\- x'],
    ['a typed dash and a space', '', [{ type: '- x' }], '- x'],
    ['a pasted hash, then a space', '', [{ paste: '#' }, { type: ' x' }], '\\# x'],
    ['a typed hash and a space', '', [{ type: '# x' }], '# x'],
    ['Enter after a pasted dash', '', [{ paste: '-' }, { type: '\nx' }], '\\-\n\nx'],
    ['typed bold with emphasis inside', '', [{ type: '**a *b* c**' }], '**a *b* c**'],
    ['typed strike-through with code inside', '', [{ type: '~~a `b` c~~' }], '~~a `b` c~~'],
  ])('%s', (_, markdown, steps, written) => {
    expect(run(markdown, steps)).toBe(written);
  });
});
