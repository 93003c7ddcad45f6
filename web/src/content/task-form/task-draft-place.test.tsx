// @vitest-environment happy-dom
// Where the caret goes when a task's recovery draft is restored after typing stopped in its
// description, with the real Markdown editor: in the visual editor and in the Markdown source.
import type { Editor } from '@tiptap/react';
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, expect, it, vi } from 'vitest';
import { runExitWrites } from '../../store/exit-writes';
import { draftStore, draftsRead } from '../../testing/draft-store';
import { ContentProvider } from '../content-context';
import { taskDraftKey } from '../drafts/draft-keys';
import { TaskEditorForm } from './task-editor-form';

vi.mock('dompurify', () => ({ default: { sanitize: (html: string) => html } }));

afterEach(cleanup);

type Store = ReturnType<typeof draftStore>;
type Shown = HTMLElement & { editor?: Editor };

const KEY = taskDraftKey(null);

function open(store: Store) {
  render(
    <ContentProvider value={{ drafts: store.drafts }}>
      <TaskEditorForm
        entity="task"
        entityValue="task"
        timezone="UTC"
        initialValues={{ title: 'Report', description: 'First line\n\nSecond line' }}
        onSubmit={vi.fn()}
        draftKey={KEY}
      />
    </ContentProvider>,
  );
}

/** The description's editor once it is ready: the visual one, or the Markdown source. */
const description = (source: boolean) =>
  waitFor(() => {
    const element = document.querySelector<Shown>(
      source ? '.note-source-input' : '.note-visual-content',
    );
    expect(element?.editor).toBeTruthy();
    return element!.editor!;
  });

/** Where the caret is as the editor reports it: an offset in the source, a position otherwise. */
const caretOf = (editor: Editor, source: boolean) => {
  const { head } = editor.state.selection;
  return source ? editor.state.doc.textBetween(0, head, '\n').length : head;
};

it.each([false, true])(
  'puts the caret back where typing stopped in the description (Markdown source: %s)',
  async (source) => {
    const store = draftStore();
    open(store);
    await draftsRead(store);
    if (source) fireEvent.click(await screen.findByRole('button', { name: 'Markdown source' }));
    const typed = await description(source);
    // Typed at the end of the first line, then the program ends.
    act(() => {
      typed.view.focus();
      typed.chain().setTextSelection(11).insertContent(' and more').run();
    });
    const stopped = caretOf(typed, source);
    await act(() => runExitWrites());
    expect(store.live(KEY)).toMatchObject({
      place: { field: 'description', start: stopped, source },
    });
    cleanup();

    open(store);
    fireEvent.click(await screen.findByRole('button', { name: 'Restore draft' }));
    const restored = await description(source);
    await waitFor(() => expect(document.activeElement).toBe(restored.view.dom));
    expect(restored.getText()).toContain('First line and more');
    expect(caretOf(restored, source)).toBe(stopped);
  },
);
