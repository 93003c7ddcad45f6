// @vitest-environment happy-dom
// The editor's content contract: untouched text comes back byte for byte, the guard, upload limits.
import { act, cleanup, fireEvent, render, waitFor } from '@testing-library/react';
import type { Editor } from '@tiptap/react';
import { StrictMode, useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { renderEditsBeforeActions } from '../kit/pending-edits';
import { ContentProvider, type NoteImagePort } from './content-context';
import { sourceText } from './editor/source-document';
import { sourceOnlyCause } from './markdown';
import { MarkdownEditor } from './markdown-editor';

// See markdown.test.ts: the simulated DOM cannot run the sanitiser.
vi.mock('dompurify', () => ({ default: { sanitize: (html: string) => html } }));
// Counted, to see how much of the text a keystroke reads.
vi.mock('./markdown', async (actual) => {
  const module = await actual<typeof import('./markdown')>();
  return { ...module, sourceOnlyCause: vi.fn(module.sourceOnlyCause) };
});

afterEach(cleanup);

const NOTE_IMAGE = '/api/note-images/0190a5b2-7c3d-7e4f-8a9b-0123456789ab';

async function mount(props: { value: string; maxLength?: number; images?: NoteImagePort }) {
  const onChange = vi.fn();
  const onError = vi.fn();
  const view = render(
    <ContentProvider value={props.images ? { images: props.images } : {}}>
      <MarkdownEditor
        value={props.value}
        maxLength={props.maxLength}
        onChange={onChange}
        onError={onError}
        label="Content"
      />
    </ContentProvider>,
  );
  const surface = await waitFor(() => {
    const element = view.container.querySelector<HTMLElement & { editor?: Editor }>('.ProseMirror');
    expect(element?.editor).toBeTruthy();
    return element!;
  });
  return { view, onChange, onError, editor: surface.editor! };
}

describe('MarkdownEditor', () => {
  it('gives back untouched text exactly as it came, whatever its spelling', async () => {
    const value = 'Intro with __strong__ and *em*\n\n* first\n* second\n\nSetext\n======\n';
    const { editor, onChange } = await mount({ value });
    act(() => void editor.commands.insertContentAt(1, 'x'));
    expect(onChange).toHaveBeenLastCalledWith(
      expect.stringMatching(/^xIntro with \*\*strong\*\* and \*em\*/),
    );
    act(() => void editor.commands.deleteRange({ from: 1, to: 2 }));
    expect(onChange).toHaveBeenLastCalledWith(value);
  });

  it('writes an edited document back as Markdown that reads the same', async () => {
    const value = [
      '# Title',
      '',
      'Text with **bold**, *italic*, ~~struck~~, `code` and a [link](https://example.com).',
      '',
      '1. one',
      '2. two',
      '',
      '> quoted',
      '',
      '| A | B |',
      '| --- | :---: |',
      '| 1 | 2 |',
      '',
      `![chart](${NOTE_IMAGE})`,
    ].join('\n');
    const { editor, onChange } = await mount({ value });
    act(
      () =>
        void editor.commands.insertContentAt(editor.state.doc.content.size, {
          type: 'paragraph',
          content: [{ type: 'text', text: 'end' }],
        }),
    );
    const written = onChange.mock.lastCall![0] as string;
    expect(written).toBe(
      [
        '# Title',
        '',
        'Text with **bold**, *italic*, ~~struck~~, `code` and a [link](https://example.com).',
        '',
        '1. one',
        '2. two',
        '',
        '> quoted',
        '',
        '| A | B |',
        '| --- | :---: |',
        '| 1 | 2 |',
        '',
        `![chart](${NOTE_IMAGE})`,
        '',
        'end',
      ].join('\n'),
    );
  });

  it('refuses growth past the limit but lets an over-long text shrink', async () => {
    const { editor, onChange, onError } = await mount({ value: '0123456789', maxLength: 10 });
    act(() => void editor.commands.insertContentAt(1, 'x'));
    expect(editor.getText()).toBe('0123456789');
    await waitFor(() =>
      expect(onError).toHaveBeenCalledWith('Content is limited to 10,000 characters.'),
    );
    expect(onChange).not.toHaveBeenCalled();

    cleanup();
    const over = await mount({ value: 'abcdefghijkl', maxLength: 10 });
    act(() => void over.editor.commands.deleteRange({ from: 1, to: 2 }));
    expect(over.onChange).toHaveBeenLastCalledWith('bcdefghijkl');
    expect(over.onError).not.toHaveBeenCalled();
  });

  it('counts the Markdown of every block against the limit, not only the one typed in', async () => {
    // "a*b" is written "a\\*b": 4 characters of Markdown for 3 of text.
    const value = 'a\\*b\n\nsecond\n\nthird';
    const { editor, onChange, onError } = await mount({ value, maxLength: value.length + 1 });
    const end = editor.state.doc.content.size - 1;
    act(() => void editor.commands.insertContentAt(end, 'x'));
    expect(onChange).toHaveBeenLastCalledWith(`${value}x`);
    act(() => void editor.commands.insertContentAt(end + 1, 'y'));
    expect(editor.getText()).toContain('thirdx');
    expect(editor.getText()).not.toContain('thirdxy');
    await waitFor(() =>
      expect(onError).toHaveBeenCalledWith('Content is limited to 10,000 characters.'),
    );
  });

  it('reads none of the text on a keystroke to see whether only the source may change it', async () => {
    const value = Array.from({ length: 200 }, (_, i) => `Paragraph ${i} with *words*.`).join(
      '\n\n',
    );
    const { editor, onChange } = await mount({ value });
    const lexed = vi.mocked(sourceOnlyCause);
    lexed.mockClear();
    // Into paragraph 100: the end of its text.
    let at = 0;
    editor.state.doc.forEach((block, offset, index) => {
      if (index === 100) at = offset + block.nodeSize - 1;
    });
    act(() => void editor.commands.insertContentAt(at, ' more'));
    expect(onChange).toHaveBeenLastCalledWith(
      value.replace('Paragraph 100 with *words*.', 'Paragraph 100 with *words*. more'),
    );
    expect(lexed).not.toHaveBeenCalled();
    expect(editor.isEditable).toBe(true);
  });

  it('reads typing in the source only once the rich editor takes the text back', async () => {
    const onChange = vi.fn();
    function Holder() {
      const [value, setValue] = useState('plain');
      return (
        <MarkdownEditor
          value={value}
          label="Content"
          onChange={(text) => {
            onChange(text);
            setValue(text);
          }}
        />
      );
    }
    const view = render(<Holder />);
    const rich = await waitFor(() => {
      const element = view.container.querySelector<HTMLElement & { editor?: Editor }>(
        '.ProseMirror.note-visual-content',
      );
      expect(element?.editor).toBeTruthy();
      return element!.editor!;
    });
    fireEvent.click(view.getByRole('button', { name: 'Markdown source' }));
    const source = await waitFor(() => {
      const element = view.container.querySelector<HTMLElement & { editor?: Editor }>(
        '.note-source-input',
      );
      expect(element?.editor).toBeTruthy();
      return element!.editor!;
    });
    const lexed = vi.mocked(sourceOnlyCause);
    lexed.mockClear();
    for (const typed of ['\n', '\n', '- [ ]', ' milk']) {
      const end = source.state.doc.content.size - 1;
      act(() => {
        if (typed === '\n') source.chain().setTextSelection(end).splitBlock().run();
        else source.commands.insertContentAt(end, typed);
      });
    }
    expect(onChange).toHaveBeenLastCalledWith('plain\n\n- [ ] milk');
    expect(lexed).not.toHaveBeenCalled();
    fireEvent.click(view.getByRole('button', { name: 'Markdown source' }));
    await waitFor(() => expect(rich.isEditable).toBe(false));
    expect(lexed).toHaveBeenCalledWith('plain\n\n- [ ] milk');
    expect(view.container.textContent).toContain('Edit the Markdown source to preserve them.');
  });

  it('refuses merged table cells with the unsupported-paste message', async () => {
    const { editor, onError } = await mount({ value: '| A | B |\n|---|---|\n| 1 | 2 |' });
    act(() => {
      editor.commands.setTextSelection(3);
      editor.commands.selectAll();
      editor.commands.setCellSelection?.({ anchorCell: 2, headCell: 7 });
      editor.commands.mergeCells();
    });
    await waitFor(() =>
      expect(onError).toHaveBeenCalledWith(
        'This table has merged cells or unsupported content. Paste a simple table or use Markdown source.',
      ),
    );
    expect(editor.getHTML()).not.toContain('colspan="2"');
  });

  it('keeps the description of a pasted image from another site, and a pasted note image', async () => {
    const { editor, onChange, onError } = await mount({ value: 'Start' });
    act(() => void editor.commands.setTextSelection(editor.state.doc.content.size - 1));
    act(() => {
      editor.view.pasteHTML(
        '<p>See <img src="https://example.org/cat.png" alt="a sleeping &lt;cat&gt;">, ' +
          `<img src="data:image/png;base64,AAAA" alt="dot"><img src="https://example.org/x.png">` +
          ` and <img src="${NOTE_IMAGE}" alt="chart"></p>`,
      );
    });
    expect(onChange).toHaveBeenLastCalledWith(
      `StartSee a sleeping \\<cat\\>, dot and ![chart](${NOTE_IMAGE})`,
    );
    expect(onError).not.toHaveBeenCalled();
  });

  it('refuses an image over 10,485,760 bytes before any request', async () => {
    const images: NoteImagePort = {
      read: vi.fn(async () => new Uint8Array()),
      upload: vi.fn(async () => ({ src: NOTE_IMAGE })),
      usage: vi.fn(async () => ({ configured: true, usedBytes: 0, quotaBytes: 104_857_600 })),
    };
    const { view, onError } = await mount({ value: 'text', images });
    await waitFor(() =>
      expect(view.container.querySelector('.note-image-usage')?.textContent).toBe('0.0 / 100 MB'),
    );
    const input = view.container.querySelector<HTMLInputElement>('input[type="file"]')!;
    const file = new File([new Uint8Array(10_485_761)], 'big.png', { type: 'image/png' });
    Object.defineProperty(input, 'files', { value: [file], configurable: true });
    fireEvent.change(input);
    expect(onError).toHaveBeenCalledWith('Choose JPEG, PNG or WebP, up to 10 MB.');
    expect(images.upload).not.toHaveBeenCalled();
  });

  it('draws nothing again when it closes, also in strict mode', async () => {
    const onChange = vi.fn();
    const view = render(
      <StrictMode>
        <MarkdownEditor
          value={'Before\n\n| a | b |\n| - | - |\n| 1 | 2 |\n'}
          onChange={onChange}
          label="Content"
        />
      </StrictMode>,
    );
    const surface = await waitFor(() => {
      const element = view.container.querySelector<HTMLElement & { editor?: Editor }>(
        '.ProseMirror',
      );
      expect(element?.editor).toBeTruthy();
      return element!;
    });
    const editor = surface.editor!;
    act(() => void editor.commands.insertContentAt(1, 'x'));
    expect(onChange).toHaveBeenLastCalledWith(expect.stringMatching(/^xBefore/));

    // Taking the text down removes its nodes; drawing it again first (without the table's node
    // view) would add a node for every block and character of it.
    const added: Node[] = [];
    const watch = new MutationObserver(() => undefined);
    watch.observe(surface, { childList: true, subtree: true });
    view.unmount();
    for (const record of watch.takeRecords()) added.push(...record.addedNodes);
    watch.disconnect();
    expect(added).toEqual([]);
    expect(editor.isDestroyed).toBe(true);
  });

  it('says how long the first number of an ordered list is, as the reader does', async () => {
    const { view } = await mount({ value: '2024. A good year\n2025. Another\n\nThen\n\n1. one' });
    const lists = [...view.container.querySelectorAll<HTMLElement>('.ProseMirror ol')];
    expect(lists.map((list) => list.dataset.digits)).toEqual(['4', undefined]);
  });

  it('has its toolbar ready as soon as the editor exists, before any edit', async () => {
    const { view } = await mount({ value: 'text' });
    await waitFor(() =>
      expect(view.getByRole('button', { name: 'Bold' }).hasAttribute('disabled')).toBe(false),
    );
    expect(view.getByRole('combobox', { name: 'Text style' }).hasAttribute('disabled')).toBe(false);
    expect(view.getByRole('button', { name: 'Markdown source' }).title).toBe(
      'Advanced: edit the Markdown source',
    );
  });

  const PICTURES =
    'This note includes images or task checkboxes. Edit the Markdown source to preserve them.';
  const LINKS =
    'This note includes links or link definitions the visual editor cannot keep. Edit the Markdown source to preserve them.';
  const DETAILS =
    "This note includes details the visual editor cannot keep, such as list numbers, image titles or text after a code block's language. Edit the Markdown source to preserve them.";

  it.each([
    ['an outside image', '![x](https://img.example.com/x.png)', PICTURES],
    ['a task item', '- [ ] buy milk', PICTURES],
    ['a link to a heading', 'See [the intro](#intro) first.', LINKS],
    ['a link to a phone number', 'Call [me](tel:+4412345).', LINKS],
    ['a definition no link uses', 'Paper notes\n\n[1]: https://example.com/paper', LINKS],
    ['a code block with a file name', '```js title="a.js"\nx\n```', DETAILS],
  ])('keeps the rich editor read-only for %s and says why', async (_, value, notice) => {
    const { view, editor, onChange } = await mount({ value });
    expect(editor.isEditable).toBe(false);
    expect(view.getByRole('note').textContent).toBe(notice);
    expect(onChange).not.toHaveBeenCalled();
  });

  it('lets the source change a text the rich editor cannot keep, exactly as typed', async () => {
    const value = 'Plan in [notes](./docs/notes.md).\n\n[1]: https://example.com/paper';
    const { view, onChange } = await mount({ value });
    fireEvent.click(view.getByRole('button', { name: 'Markdown source' }));
    const source = await waitFor(() => {
      const field = view.container.querySelector<HTMLElement & { editor?: Editor }>(
        '.note-source-input',
      );
      expect(field?.editor).toBeTruthy();
      return field!.editor!;
    });
    expect(sourceText(source.state.doc)).toBe(value);
    expect(view.queryByRole('note')).toBeNull();
    act(() => {
      source.commands.setTextSelection(source.state.doc.content.size - 1);
      source.commands.splitBlock();
      source.commands.splitBlock();
      source.commands.insertContent('More.');
    });
    expect(onChange).toHaveBeenLastCalledWith(`${value}\n\nMore.`);
  });

  it.each([
    ['emphasis closing after a struck pair', '*a~~*1'],
    ['bold followed by emphasis that opens on punctuation', "Say **b**_'x_ twice"],
  ])('leaves %s to the source, as writing it back would change its meaning', async (_, value) => {
    const { view, editor, onChange } = await mount({ value });
    await waitFor(() => expect(editor.isEditable).toBe(false));
    expect(view.container.textContent).toContain(
      'This note includes formatting the visual editor cannot keep exactly.',
    );
    expect(onChange).not.toHaveBeenCalled();
  });

  it('checks a value that arrives from outside the same way', async () => {
    const onChange = vi.fn();
    const props = { onChange, label: 'Content' };
    const view = render(<MarkdownEditor {...props} value="plain *words*" />);
    const surface = await waitFor(() => {
      const element = view.container.querySelector<HTMLElement & { editor?: Editor }>(
        '.ProseMirror',
      );
      expect(element?.editor).toBeTruthy();
      return element!;
    });
    expect(surface.editor!.isEditable).toBe(true);
    view.rerender(<MarkdownEditor {...props} value="*a~~*1" />);
    await waitFor(() => expect(surface.editor!.isEditable).toBe(false));
    view.rerender(<MarkdownEditor {...props} value="plain *again*" />);
    await waitFor(() => expect(surface.editor!.isEditable).toBe(true));
    expect(view.container.textContent).not.toContain('cannot keep exactly');
    expect(onChange).not.toHaveBeenCalled();
  });
});

/**
 * Keys as the view takes typed text: first to the input rules (which turn text between backticks
 * into code), else inserted with the marks the place has. "\b" deletes the character before.
 */
function typeKeys(editor: Editor, keys: string) {
  const { view } = editor;
  for (const key of keys) {
    const { from, to } = view.state.selection;
    if (key === '\b') {
      view.dispatch(view.state.tr.delete(from === to ? from - 1 : from, to));
      continue;
    }
    const insert = () => view.state.tr.insertText(key, from, to);
    if (!view.someProp('handleTextInput', (handle) => handle(view, from, to, key, insert)))
      view.dispatch(insert());
  }
}

describe('keys typed at the end of a mark that ends a paragraph', () => {
  it.each([
    ['code, then a word', 'Run `npm ci`', ' now', 'Run `npm ci` now'],
    ['code typed between backticks, ending in a space', 'Start.', ' `a `', 'Start. `a `'],
    ['code ending in a space typed, then more', 'Start.', ' `a ` more', 'Start. `a ` more'],
    ['code whose last letter is deleted, leaving a space', 'Run `a b`', '\b', 'Run `a `'],
    ['code inside bold', 'Then **`npm ci`**', ' now', 'Then **`npm ci` now**'],
    ['code ending a heading', '# Run `make`', ' `all `', '# Run `make` `all `'],
    ['code ending a list item', '- run `make`', ' `all  `', '- run `make` `all  `'],
    [
      'code ending a table cell',
      '| a |\n| --- |\n| `x` |',
      ' `y `',
      '| a |\n| --- |\n| `x` `y ` |',
    ],
    ['bold', 'Say **hi**', ' there', 'Say **hi there**'],
    ['italic', 'Say *hi*', ' there', 'Say *hi there*'],
    ['strike-through', 'Was ~~old~~', ' news', 'Was ~~old news~~'],
    ['a link', 'See [site](https://example.com)', ' now', 'See [site](https://example.com) now'],
  ])(
    '%s: keeps every key, stays editable and reads back as shown',
    async (_, value, keys, text) => {
      const { view, editor, onChange } = await mount({ value });
      act(() => void editor.commands.focus('end'));
      for (const key of keys) {
        act(() => typeKeys(editor, key));
        expect([key, editor.isEditable]).toEqual([key, true]);
      }
      expect(onChange).toHaveBeenLastCalledWith(text);
      expect(view.queryByRole('note')).toBeNull();
      const shown = editor.getJSON();

      cleanup();
      const again = await mount({ value: text });
      expect(again.editor.getJSON()).toEqual(shown);
      expect(again.editor.isEditable).toBe(true);
    },
  );
});

describe('MarkdownEditor in a form, with the page rendering pending edits before actions', () => {
  let stop = () => {};
  beforeEach(() => {
    stop = renderEditsBeforeActions(window);
  });
  afterEach(() => stop());

  // A save that reads what its form's last render holds, as a submit handler does.
  function NoteForm({ onSave }: { onSave: (text: string) => void }) {
    const [text, setText] = useState('');
    return (
      <form
        onSubmit={(event) => {
          event.preventDefault();
          onSave(text);
        }}
      >
        <MarkdownEditor value={text} onChange={setText} label="Content" />
        <button type="submit">Save</button>
      </form>
    );
  }

  it.each([
    ['rich text', false],
    ['Markdown source', true],
  ])(
    'has each change of its %s rendered in the form before a click that follows reads it',
    async (_, inSource) => {
      const onSave = vi.fn();
      const view = render(<NoteForm onSave={onSave} />);
      const editorIn = (selector: string) =>
        waitFor(() => {
          const element = view.container.querySelector<HTMLElement & { editor?: Editor }>(selector);
          expect(element?.editor).toBeTruthy();
          return element!.editor!;
        });
      let editor = await editorIn('.ProseMirror');
      if (inSource) {
        fireEvent.click(view.getByRole('button', { name: 'Markdown source' }));
        editor = await editorIn('.note-source-input');
      }
      // As in the page: each key is the engine's edit read back by the editor, and the page may
      // take the click on Save next, before the form's render of those edits has run.
      const environment = globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean };
      const acting = environment.IS_REACT_ACT_ENVIRONMENT;
      environment.IS_REACT_ACT_ENVIRONMENT = false;
      try {
        for (const letter of 'Buy milk') editor.commands.insertContent(letter);
        (view.getByRole('button', { name: 'Save' }) as HTMLButtonElement).click();
      } finally {
        environment.IS_REACT_ACT_ENVIRONMENT = acting;
      }
      expect(onSave).toHaveBeenCalledWith('Buy milk');
    },
  );
});
