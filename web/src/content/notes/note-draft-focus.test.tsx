// @vitest-environment happy-dom
// Where the focus and the caret go in a note's body, with the real Markdown editor: opened to edit,
// after a stored draft is discarded, and after one is restored, where typing stopped (in the
// Markdown source or the visual editor) or, for a draft that does not say, at the end.
import type { Editor } from '@tiptap/react';
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { idOf, makeNote } from '../../model/test-fixtures';
import { fakeController } from '../../screens/manager/manager-test-support';
import { runExitWrites } from '../../store/exit-writes';
import { draftStore, draftsRead } from '../../testing/draft-store';
import { ContentProvider } from '../content-context';
import { NoteEditor } from './note-editor';

vi.mock('dompurify', () => ({ default: { sanitize: (html: string) => html } }));

afterEach(cleanup);

type Store = ReturnType<typeof draftStore>;
type Shown = HTMLElement & { editor?: Editor };

const NOTE = makeNote(idOf(1), {
  title: 'Plan',
  content: 'First line\n\nSecond line',
  revision: 3,
});
const KEY = idOf(1);

function open(store: Store, note: typeof NOTE | null = NOTE) {
  render(
    <ContentProvider value={{ drafts: store.drafts }}>
      <NoteEditor
        note={note}
        groups={[]}
        tags={[]}
        controller={fakeController().controller}
        onClose={() => {}}
      />
    </ContentProvider>,
  );
}

/** The body's editor once it is ready: the visual one, or the Markdown source. */
const body = (source = false) =>
  waitFor(() => {
    const element = document.querySelector<Shown>(
      source ? '.note-source-input' : '.note-visual-content',
    );
    expect(element?.editor).toBeTruthy();
    return element!.editor!;
  });

/** The caret's place in the body: an offset in the source, a position in the visual editor. */
const caretOf = (editor: Editor) => editor.state.selection.head;

const sourceOffsetOf = (editor: Editor) =>
  editor.state.doc.textBetween(0, editor.state.selection.head, '\n').length;

const draft = (value: object) => ({
  [KEY]: {
    baseRevision: 3,
    value: { title: 'Plan', groupId: null, tagIds: [], starred: false, ...value },
  },
});

describe('the note body', () => {
  it('has the focus once opened to edit, and not when opened to create', async () => {
    open(draftStore());
    const editor = await body();
    await waitFor(() => expect(document.activeElement).toBe(editor.view.dom));
    // At the end of the text, where a person goes on writing.
    expect(caretOf(editor)).toBe(editor.state.doc.content.size - 1);
    cleanup();

    open(draftStore(), null);
    const fresh = await body();
    await act(async () => {});
    expect(document.activeElement).not.toBe(fresh.view.dom);
  });

  it('has the focus after Discard', async () => {
    const store = draftStore(draft({ content: 'Older draft' }));
    open(store);
    const editor = await body();
    const discard = await screen.findByRole('button', { name: 'Discard' });
    discard.focus();
    fireEvent.click(discard);
    expect(document.activeElement).toBe(editor.view.dom);
    await waitFor(() => expect(store.live(KEY)).toBeNull());
    expect(document.activeElement).toBe(editor.view.dom);
  });
});

describe('a restored draft', () => {
  it('puts the caret where typing stopped in the Markdown source', async () => {
    const store = draftStore();
    open(store);
    await draftsRead(store);
    fireEvent.click(await screen.findByRole('button', { name: 'Markdown source' }));
    const source = await body(true);
    // Typed at the end of the first line, then the program ends.
    act(() => {
      source.commands.insertContentAt(11, ' and more');
    });
    expect(sourceOffsetOf(source)).toBe('First line and more'.length);
    await act(() => runExitWrites());
    expect(store.live(KEY)).toMatchObject({ source: true, caret: 'First line and more'.length });
    cleanup();

    open(store);
    fireEvent.click(await screen.findByRole('button', { name: 'Restore draft' }));
    const restored = await body(true);
    await waitFor(() => expect(document.activeElement).toBe(restored.view.dom));
    expect(restored.getText()).toBe('First line and more\n\nSecond line');
    expect(sourceOffsetOf(restored)).toBe('First line and more'.length);
  });

  it('puts the caret where typing stopped in the visual editor', async () => {
    const store = draftStore();
    open(store);
    const editor = await body();
    // Typed at the end of the first paragraph.
    act(() => {
      editor.chain().setTextSelection(11).insertContent(' and more').run();
    });
    const stopped = caretOf(editor);
    await act(() => runExitWrites());
    expect(store.live(KEY)).toMatchObject({ caret: stopped });
    cleanup();

    open(store);
    fireEvent.click(await screen.findByRole('button', { name: 'Restore draft' }));
    const restored = await body();
    await waitFor(() => expect(document.activeElement).toBe(restored.view.dom));
    expect(restored.getText()).toContain('First line and more');
    expect(caretOf(restored)).toBe(stopped);
  });

  it('puts the caret at the end of a draft that does not say where', async () => {
    for (const source of [true, false]) {
      const store = draftStore(draft({ content: 'Kept\n\nto the end', source }));
      open(store);
      fireEvent.click(await screen.findByRole('button', { name: 'Restore draft' }));
      const restored = await body(source);
      await waitFor(() => expect(document.activeElement).toBe(restored.view.dom));
      expect(caretOf(restored), `source ${source}`).toBe(restored.state.doc.content.size - 1);
      cleanup();
    }
  });
});
