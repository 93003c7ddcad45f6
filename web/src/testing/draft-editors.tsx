// The editors that keep a recovery draft, opened in tests over a stand-in draft store (in the UTC
// zone, on a 12-hour account): a new note, a document being edited, the task editor new (form)
// and edited (canvas), a routine from an assistant's form, and the reminder editor new and edited.
import { fireEvent, render, screen } from '@testing-library/react';
import type { ReactNode } from 'react';
import { vi } from 'vitest';
import { ContentProvider } from '../content/content-context';
import { reminderDraftKey, taskDraftKey } from '../content/drafts/draft-keys';
import { NoteEditor } from '../content/notes/note-editor';
import { ReminderEntryEditor } from '../content/reminders/reminder-entry-editor';
import { TaskEditorForm } from '../content/task-form/task-editor-form';
import { taskFormValues } from '../content/task-form/task-form-values';
import { DateZoneContext } from '../kit/date-field';
import { TimeFormatContext } from '../kit/time-field';
import { idOf, makeDocument, makeReminderEntry, makeTask } from '../model/test-fixtures';
import { fakeController } from '../screens/manager/manager-test-support';
import type { draftStore } from './draft-store';

export type Store = ReturnType<typeof draftStore>;

export interface DraftEditor {
  name: string;
  key: string;
  /** The saved item's revision, for an existing item. */
  revision: number | null;
  titleLabel: RegExp | string;
  /** The field of the item's main text. */
  bodyLabel: string;
  /** What an offer says before the main text's words: a form names the field. */
  bodyNamed: string;
  /** The title and main text the editor opens with. */
  opening: { title: string; body: string };
  /** Renders the editor; answers what its save and its leaving reached. */
  open(store: Store, baseRevision?: number | null): { saved: () => number; left: () => number };
  /** Further fields a save needs. */
  complete?(): void;
}

export interface FormEditor extends DraftEditor {
  /** Fields and text typed in them that is no date or time yet. */
  held: [label: string, text: string][];
  /** A field typing stops in, what is typed there, and where the caret is left. */
  stopIn: [label: string, text: string, caret: number];
  /** What an offer says of a draft whose typing stopped there. */
  stoppedInGist: string;
}

export const TASK = makeTask(idOf(1), { title: 'Report', description: 'Old notes', revision: 4 });
export const ENTRY = makeReminderEntry(idOf(2), { title: 'Passport', revision: 6 });
export const DOCUMENT = makeDocument(idOf(3), {
  title: 'Lease',
  content: 'Signed copy',
  revision: 2,
});

export function inDrafts(store: Store, node: ReactNode) {
  return render(
    <ContentProvider value={{ drafts: store.drafts }}>
      <DateZoneContext.Provider value="UTC">
        <TimeFormatContext.Provider value="12h">{node}</TimeFormatContext.Provider>
      </DateZoneContext.Provider>
    </ContentProvider>,
  );
}

function taskEditor(task: typeof TASK | null, presentation: 'form' | 'canvas'): FormEditor {
  return {
    name: `the ${task ? 'edit' : 'new'} task editor (${presentation})`,
    key: taskDraftKey(task?.id ?? null),
    revision: task?.revision ?? null,
    titleLabel: /Task Title/,
    bodyLabel: 'Description',
    bodyNamed: 'Description: ',
    opening: { title: task?.title ?? '', body: task?.description ?? '' },
    held: [
      ['Due Date', '24122026'],
      ['Due Time (Optional)', '2:30'],
    ],
    // In the form, the field is folded away under "Show more".
    stopIn:
      presentation === 'form'
        ? ['Work on Date', '24/12/2026', 3]
        : ['Due Time (Optional)', '2:30 PM', 2],
    stoppedInGist:
      presentation === 'form' ? 'Work on Date: 24/12/2026' : 'Due Time (Optional): 2:30 PM',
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

function reminderEditor(entry: typeof ENTRY | undefined): FormEditor {
  return {
    name: `the ${entry ? 'edit' : 'new'} reminder editor`,
    key: reminderDraftKey(entry?.id ?? null),
    revision: entry?.revision ?? null,
    titleLabel: /^Title/,
    bodyLabel: 'Description',
    bodyNamed: 'Description: ',
    opening: { title: entry?.title ?? '', body: entry?.description ?? '' },
    held: [
      ['Original date', '24122026'],
      ['Notify at', '2:30'],
    ],
    stopIn: ['Original date', '24/12/2026', 5],
    stoppedInGist: 'Original date: 24/12/2026',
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
function routineEditor(): FormEditor {
  const key = 'ai-routine-1';
  return {
    name: 'the new routine editor',
    key,
    revision: null,
    titleLabel: /Routine Title/,
    bodyLabel: 'Description',
    bodyNamed: 'Description: ',
    opening: { title: '', body: '' },
    held: [
      ['Start date', '24122026'],
      ['End date (optional)', '3112'],
      ['Time of day (optional)', '2:30'],
    ],
    stopIn: ['Time of day (optional)', '7:45 AM', 1],
    stoppedInGist: 'Time: 7:45 AM',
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

/** The note editor on a new note, or the document editor on DOCUMENT, in the canvas layout. */
function noteEditor(document: typeof DOCUMENT | null): DraftEditor {
  return {
    name: document ? 'the edit document editor' : 'the new note editor',
    key: document ? `document-${document.id}` : 'new',
    revision: document?.revision ?? null,
    titleLabel: 'Title',
    bodyLabel: 'Content',
    bodyNamed: '',
    opening: { title: document?.title ?? '', body: document?.content ?? '' },
    open(store) {
      const fake = fakeController();
      const onClose = vi.fn();
      inDrafts(
        store,
        <NoteEditor
          note={document}
          entity={document ? 'document' : 'note'}
          groups={[]}
          tags={[]}
          controller={fake.controller}
          onClose={onClose}
          layout="canvas"
        />,
      );
      return { saved: () => fake.sent.length, left: () => onClose.mock.calls.length };
    },
  };
}

export const FORM_EDITORS: FormEditor[] = [
  taskEditor(null, 'form'),
  taskEditor(TASK, 'canvas'),
  routineEditor(),
  reminderEditor(undefined),
  reminderEditor(ENTRY),
];

export const DRAFT_EDITORS: DraftEditor[] = [
  noteEditor(null),
  noteEditor(DOCUMENT),
  ...FORM_EDITORS,
];
