// @vitest-environment happy-dom
// The recovery drafts of the task and reminder editors, new and existing: typed values kept in a
// shape the desktop's draft store accepts (at once when the program is asked to end), offered when
// the same editor opens again with Save waiting for the answer, restored exactly, and removed
// when saved, discarded or left; a draft of an item that changed since is only shown to copy from.
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import type { ReactNode } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { idOf, makeReminderEntry, makeTask } from '../../model/test-fixtures';
import { fakeController } from '../../screens/manager/manager-test-support';
import { runExitWrites } from '../../store/exit-writes';
import { draftStore, draftsRead } from '../../testing/draft-store';
import { ContentProvider } from '../content-context';
import { ReminderEntryEditor } from '../reminders/reminder-entry-editor';
import { TaskEditorForm } from '../task-form/task-editor-form';
import { taskFormValues } from '../task-form/task-form-values';
import { reminderDraftKey, taskDraftKey } from './draft-keys';

vi.mock('../lazy-editor', () => import('../editor-test-support'));

afterEach(cleanup);

const TASK = makeTask(idOf(1), { title: 'Report', description: 'Old notes', revision: 4 });
const ENTRY = makeReminderEntry(idOf(2), { title: 'Passport', revision: 6 });

type Store = ReturnType<typeof draftStore>;

interface Editor {
  name: string;
  key: string;
  /** The saved item's revision, for an existing item. */
  revision: number | null;
  titleLabel: RegExp;
  /** Renders the editor; answers what its save and its leaving reached. */
  open(store: Store, baseRevision?: number | null): { saved: () => number; left: () => number };
  /** Further fields a save needs. */
  complete?(): void;
}

function inDrafts(store: Store, node: ReactNode) {
  return render(<ContentProvider value={{ drafts: store.drafts }}>{node}</ContentProvider>);
}

function taskEditor(task: typeof TASK | null, presentation: 'form' | 'canvas'): Editor {
  return {
    name: `the ${task ? 'edit' : 'new'} task editor (${presentation})`,
    key: taskDraftKey(task?.id ?? null),
    revision: task?.revision ?? null,
    titleLabel: /Task Title/,
    open(store, baseRevision = task?.revision ?? null) {
      const onSubmit = vi.fn(async () => undefined);
      const onCancel = vi.fn();
      inDrafts(
        store,
        <TaskEditorForm
          entity="task"
          entityValue="task"
          presentation={presentation}
          mode={task ? 'edit' : 'create'}
          initialValues={task ? taskFormValues(task, 'UTC') : undefined}
          timezone="UTC"
          onSubmit={onSubmit}
          onCancel={onCancel}
          draftKey={taskDraftKey(task?.id ?? null)}
          draftBaseRevision={baseRevision}
        />,
      );
      return { saved: () => onSubmit.mock.calls.length, left: () => onCancel.mock.calls.length };
    },
  };
}

function reminderEditor(entry: typeof ENTRY | undefined): Editor {
  return {
    name: `the ${entry ? 'edit' : 'new'} reminder editor`,
    key: reminderDraftKey(entry?.id ?? null),
    revision: entry?.revision ?? null,
    titleLabel: /^Title/,
    open(store, baseRevision = entry?.revision ?? null) {
      const fake = fakeController();
      const onClose = vi.fn();
      inDrafts(
        store,
        <ReminderEntryEditor
          entry={entry}
          controller={fake.controller}
          timezone="UTC"
          categories={[]}
          onClose={onClose}
          draftKey={reminderDraftKey(entry?.id ?? null)}
          draftBaseRevision={baseRevision}
        />,
      );
      return { saved: () => fake.sent.length, left: () => onClose.mock.calls.length };
    },
    complete: entry
      ? undefined
      : () =>
          fireEvent.change(screen.getByLabelText('Original date'), {
            target: { value: '2026-05-01' },
          }),
  };
}

const EDITORS: Editor[] = [
  taskEditor(null, 'form'),
  taskEditor(TASK, 'canvas'),
  reminderEditor(undefined),
  reminderEditor(ENTRY),
];

const field = (label: RegExp | string) =>
  screen.getByLabelText(label) as HTMLInputElement | HTMLTextAreaElement;
const saveButton = () => screen.getByRole('button', { name: /^Save/ }) as HTMLButtonElement;

// Kept exactly: spaces at the ends, a line break, a character outside the basic plane.
const TITLE = '  Call the bank 🏦 ';
const DESCRIPTION = 'Ask about\nthe fee  ';

async function typeAndEnd(editor: Editor, store: Store) {
  await draftsRead(store);
  expect(store.drafts.load).toHaveBeenCalledWith(editor.key);
  fireEvent.change(field(editor.titleLabel), { target: { value: TITLE } });
  fireEvent.change(field('Description'), { target: { value: DESCRIPTION } });
  await act(() => runExitWrites());
}

async function offered(editor: Editor, store: Store, baseRevision?: number | null) {
  const opened = editor.open(store, baseRevision);
  await screen.findByRole('region', { name: 'Unsaved draft found' });
  return opened;
}

async function withDraft(editor: Editor) {
  const store = draftStore();
  editor.open(store);
  await typeAndEnd(editor, store);
  cleanup();
  return store;
}

describe.each(EDITORS)('$name', (editor) => {
  it('keeps typed values as a draft the desktop accepts, written at once when the program ends', async () => {
    const store = draftStore();
    editor.open(store);
    await typeAndEnd(editor, store);
    expect(store.drafts.save).toHaveBeenCalledTimes(1);
    const kept = JSON.stringify(store.live(editor.key));
    expect(kept).toContain(JSON.stringify(TITLE));
    expect(kept).toContain(JSON.stringify(DESCRIPTION));
    expect(store.records.get(editor.key)?.baseRevision).toBe(editor.revision);
  });

  it('offers the draft when it opens again, restores every value exactly, and a save removes it', async () => {
    const store = await withDraft(editor);
    const { saved } = await offered(editor, store);
    expect(field(editor.titleLabel).value).not.toBe(TITLE);
    expect(saveButton().disabled).toBe(true);
    fireEvent.click(screen.getByRole('button', { name: 'Restore draft' }));
    expect(screen.queryByRole('region', { name: 'Unsaved draft found' })).toBeNull();
    expect(field(editor.titleLabel).value).toBe(TITLE);
    expect(field('Description').value).toBe(DESCRIPTION);
    editor.complete?.();
    await act(async () => {
      fireEvent.click(saveButton());
    });
    await waitFor(() => expect(saved()).toBe(1));
    await waitFor(() => expect(store.live(editor.key)).toBeNull());
  });

  it('removes the draft on Discard, and on leaving after a change, but keeps an untouched offer', async () => {
    const store = await withDraft(editor);
    const first = await offered(editor, store);
    const cancel = () => fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    cancel();
    await waitFor(() => expect(first.left()).toBe(1));
    expect(store.live(editor.key)).not.toBeNull();
    cleanup();

    await offered(editor, store);
    fireEvent.click(screen.getByRole('button', { name: 'Restore draft' }));
    cancel();
    const ask = screen.queryByRole('dialog', { name: 'Save your changes?' });
    if (ask) fireEvent.click(within(ask).getByRole('button', { name: 'Discard changes' }));
    await waitFor(() => expect(store.live(editor.key)).toBeNull());
    cleanup();

    const again = await withDraft(editor);
    await offered(editor, again);
    fireEvent.click(screen.getByRole('button', { name: 'Discard' }));
    await waitFor(() => expect(again.live(editor.key)).toBeNull());
    expect(saveButton().disabled).toBe(editor.complete !== undefined);
  });

  it('keeps what is typed while the offer waits, and offers both next time, newest first', async () => {
    const store = await withDraft(editor);
    await offered(editor, store);
    fireEvent.change(field(editor.titleLabel), { target: { value: 'Typed meanwhile' } });
    await act(() => runExitWrites());
    cleanup();

    await offered(editor, store);
    expect(screen.getByText(/Another unsaved draft is kept too/)).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Restore draft' }));
    expect(field(editor.titleLabel).value).toBe('Typed meanwhile');
    fireEvent.click(screen.getByRole('button', { name: 'Restore draft' }));
    expect(field(editor.titleLabel).value).toBe(TITLE);
    expect(field('Description').value).toBe(DESCRIPTION);
    // What the second restore replaced is offered in its place until it is discarded.
    fireEvent.click(screen.getByRole('button', { name: 'Discard' }));
    await waitFor(() =>
      expect(screen.queryByRole('region', { name: 'Unsaved draft found' })).toBeNull(),
    );
    await act(() => runExitWrites());
    const kept = JSON.stringify(store.live(editor.key));
    expect(kept).toContain(JSON.stringify(TITLE));
    expect(kept).not.toContain('Typed meanwhile');
  });

  it('puts the focus in the first text field after Restore and after Discard', async () => {
    for (const answer of ['Restore draft', 'Discard']) {
      const store = await withDraft(editor);
      await offered(editor, store);
      const button = screen.getByRole('button', { name: answer });
      button.focus();
      fireEvent.click(button);
      expect(document.activeElement, answer).toBe(field(editor.titleLabel));
      await waitFor(() =>
        expect(screen.queryByRole('region', { name: 'Unsaved draft found' })).toBeNull(),
      );
      cleanup();
    }
  });
});

describe.each(EDITORS.filter((editor) => editor.key.startsWith('task-')))('$name', (editor) => {
  it('keeps a date typed without separators as typed, and restores exactly that text', async () => {
    const store = draftStore();
    editor.open(store);
    await draftsRead(store);
    fireEvent.change(field('Due Date'), { target: { value: '24122026' } });
    await act(() => runExitWrites());
    expect(JSON.stringify(store.live(editor.key))).toContain('"24122026"');
    cleanup();

    await offered(editor, store);
    fireEvent.click(screen.getByRole('button', { name: 'Restore draft' }));
    expect(field('Due Date').value).toBe('24122026');
    // Still no date, as when it was typed.
    expect(field('Due Date').dataset.dateValue).toBe('');
  });
});

describe.each(EDITORS.filter((editor) => editor.revision !== null))(
  '$name, changed since',
  (editor) => {
    it('shows a draft of a changed item only to copy from, beside Discard', async () => {
      const store = await withDraft(editor);
      await offered(editor, store, (editor.revision ?? 0) + 1);
      expect(screen.queryByRole('button', { name: 'Restore draft' })).toBeNull();
      expect((screen.getByLabelText('Draft content') as HTMLTextAreaElement).value).toBe(
        `${TITLE}\n\n${DESCRIPTION}`,
      );
      expect(screen.getByText(/changed after this draft/)).toBeTruthy();
    });
  },
);
