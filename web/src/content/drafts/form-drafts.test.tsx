// @vitest-environment happy-dom
// The recovery drafts of the task, routine and reminder editors, new and existing: typed values
// kept in a shape the desktop's draft store accepts (at once when the program is asked to end),
// with text that is no date or time yet and where typing stopped, offered when the same editor
// opens again with Save waiting for the answer and with when each was typed, restored exactly,
// each offered draft answered once, and removed when saved, discarded or left; a draft of an item
// that changed since is only shown to copy from.
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import type { ReactNode } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { DateZoneContext } from '../../kit/date-field';
import { TimeFormatContext } from '../../kit/time-field';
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

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const TASK = makeTask(idOf(1), { title: 'Report', description: 'Old notes', revision: 4 });
const ENTRY = makeReminderEntry(idOf(2), { title: 'Passport', revision: 6 });

type Store = ReturnType<typeof draftStore>;

interface Editor {
  name: string;
  key: string;
  /** The saved item's revision, for an existing item. */
  revision: number | null;
  titleLabel: RegExp;
  /** Fields and text typed in them that is no date or time yet (on a 12-hour account). */
  held: [label: string, text: string][];
  /** A field typing stops in, what is typed there, and where the caret is left. */
  stopIn: [label: string, text: string, caret: number];
  /** Renders the editor; answers what its save and its leaving reached. */
  open(store: Store, baseRevision?: number | null): { saved: () => number; left: () => number };
  /** Further fields a save needs. */
  complete?(): void;
}

function inDrafts(store: Store, node: ReactNode) {
  return render(
    <ContentProvider value={{ drafts: store.drafts }}>
      <DateZoneContext.Provider value="UTC">
        <TimeFormatContext.Provider value="12h">{node}</TimeFormatContext.Provider>
      </DateZoneContext.Provider>
    </ContentProvider>,
  );
}

function taskEditor(task: typeof TASK | null, presentation: 'form' | 'canvas'): Editor {
  return {
    name: `the ${task ? 'edit' : 'new'} task editor (${presentation})`,
    key: taskDraftKey(task?.id ?? null),
    revision: task?.revision ?? null,
    titleLabel: /Task Title/,
    held: [
      ['Due Date', '24122026'],
      ['Due Time (Optional)', '2:30'],
    ],
    // In the form, the field is folded away under "Show more".
    stopIn:
      presentation === 'form'
        ? ['Work on Date', '24/12/2026', 3]
        : ['Due Time (Optional)', '2:30 PM', 2],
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
    held: [
      ['Original date', '24122026'],
      ['Notify at', '2:30'],
    ],
    stopIn: ['Original date', '24/12/2026', 5],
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

/** A routine as an assistant's form opens one, under a key of its own. */
function routineEditor(): Editor {
  const key = 'ai-routine-1';
  return {
    name: 'the new routine editor',
    key,
    revision: null,
    titleLabel: /Routine Title/,
    held: [
      ['Start date', '24122026'],
      ['End date (optional)', '3112'],
      ['Time of day (optional)', '2:30'],
    ],
    stopIn: ['Time of day (optional)', '7:45 AM', 1],
    open(store, baseRevision = null) {
      const onSubmit = vi.fn(async () => undefined);
      const onCancel = vi.fn();
      inDrafts(
        store,
        <TaskEditorForm
          entity="routine"
          entityValue="routine"
          timezone="UTC"
          onSubmit={onSubmit}
          onCancel={onCancel}
          draftKey={key}
          draftBaseRevision={baseRevision}
        />,
      );
      return { saved: () => onSubmit.mock.calls.length, left: () => onCancel.mock.calls.length };
    },
  };
}

const EDITORS: Editor[] = [
  taskEditor(null, 'form'),
  taskEditor(TASK, 'canvas'),
  routineEditor(),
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

const OLDER_AT = new Date('2026-03-02T08:05:00Z');
const NEWER_AT = new Date('2026-03-02T09:40:00Z');

/** Two drafts: TITLE typed at OLDER_AT, and "Typed meanwhile" while it was offered, at NEWER_AT. */
async function withTwoDrafts(editor: Editor) {
  vi.setSystemTime(OLDER_AT);
  const store = await withDraft(editor);
  vi.setSystemTime(NEWER_AT);
  await offered(editor, store);
  fireEvent.change(field(editor.titleLabel), { target: { value: 'Typed meanwhile' } });
  await act(() => runExitWrites());
  cleanup();
  vi.useRealTimers();
  return store;
}

const offer = () => screen.queryByRole('region', { name: 'Unsaved draft found' });
const answer = (name: 'Restore draft' | 'Discard') =>
  fireEvent.click(within(offer()!).getByRole('button', { name }));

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

  it('keeps what is typed while the offer waits, and offers each draft once, newest first, saying when it was typed', async () => {
    const store = await withTwoDrafts(editor);
    await offered(editor, store);
    expect(offer()!.textContent).toContain('Last typed 02/03/2026 9:40 AM.');
    expect(offer()!.textContent).toContain('Another unsaved draft is kept too');
    answer('Restore draft');
    expect(field(editor.titleLabel).value).toBe('Typed meanwhile');
    expect(offer()!.textContent).toContain('Last typed 02/03/2026 8:05 AM.');
    expect(offer()!.textContent).not.toContain('kept too');
    answer('Restore draft');
    expect(field(editor.titleLabel).value).toBe(TITLE);
    expect(field('Description').value).toBe(DESCRIPTION);
    // Both answered: the draft restored first was shown, and the person chose the other.
    expect(offer()).toBeNull();
    await act(() => runExitWrites());
    const kept = JSON.stringify(store.live(editor.key));
    expect(kept).toContain(JSON.stringify(TITLE));
    expect(kept).not.toContain('Typed meanwhile');
  });

  it('drops only the draft shown on Discard: the older one is offered next, still on disk', async () => {
    const store = await withTwoDrafts(editor);
    await offered(editor, store);
    answer('Discard');
    await waitFor(() =>
      expect(JSON.stringify(store.live(editor.key))).not.toContain('Typed meanwhile'),
    );
    expect(JSON.stringify(store.live(editor.key))).toContain(JSON.stringify(TITLE));
    expect(offer()!.textContent).toContain('Last typed 02/03/2026 8:05 AM.');
    expect(offer()!.textContent).not.toContain('kept too');
    answer('Restore draft');
    expect(field(editor.titleLabel).value).toBe(TITLE);
    expect(offer()).toBeNull();
  });

  it('offers text typed before a Restore once in its place, and ends once every draft is answered', async () => {
    const store = await withTwoDrafts(editor);
    await offered(editor, store);
    fireEvent.change(field(editor.titleLabel), { target: { value: 'Typed now' } });
    answer('Restore draft');
    expect(field(editor.titleLabel).value).toBe('Typed meanwhile');
    expect(offer()!.textContent).toContain('Another unsaved draft is kept too');
    answer('Restore draft');
    expect(field(editor.titleLabel).value).toBe('Typed now');
    answer('Restore draft');
    expect(field(editor.titleLabel).value).toBe(TITLE);
    expect(offer()).toBeNull();
  });

  it('keeps text that is no date or time yet as typed, and restores exactly that text', async () => {
    for (const [label, text] of editor.held) {
      const store = draftStore();
      editor.open(store);
      await draftsRead(store);
      fireEvent.change(field(label), { target: { value: text } });
      await act(() => runExitWrites());
      expect(JSON.stringify(store.live(editor.key)), label).toContain(JSON.stringify(text));
      cleanup();

      await offered(editor, store);
      answer('Restore draft');
      expect(field(label).value, label).toBe(text);
      // Still no value, as when it was typed.
      const { dateValue, timeValue } = field(label).dataset;
      expect(dateValue ?? timeValue, label).toBe('');
      cleanup();
    }
  });

  it('puts the caret back where typing stopped', async () => {
    const [label, text, caret] = editor.stopIn;
    const store = draftStore();
    editor.open(store);
    await draftsRead(store);
    const stoppedIn = field(label);
    stoppedIn.focus();
    fireEvent.change(stoppedIn, { target: { value: text } });
    stoppedIn.setSelectionRange(caret, caret);
    await act(() => runExitWrites());
    cleanup();

    await offered(editor, store);
    answer('Restore draft');
    expect(document.activeElement).toBe(field(label));
    expect(field(label).selectionStart).toBe(caret);
    // A field folded away is unfolded, so that the caret can be seen.
    expect(field(label).closest('details')?.open ?? true).toBe(true);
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
