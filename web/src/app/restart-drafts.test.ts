// What a page loaded again names of the unsaved texts that come back: one line per draft, by kind,
// with the item's title where there is one; drafts of deleted items and unknown keys left out.
import { describe, expect, it } from 'vitest';
import { lookupText } from '../i18n/dictionary';
import { en } from '../i18n/en';
import { vi } from '../i18n/vi';
import { idOf, makeDocument, makeNote, makeReminderEntry, makeTask } from '../model/test-fixtures';
import { readyWorkspace } from '../screens/manager/manager-test-support';
import { describeUnsavedDrafts } from './restart-drafts';

const english = (key: string, fallback: string) => lookupText(en, en, key, fallback);
const vietnamese = (key: string, fallback: string) => lookupText(vi, en, key, fallback);

const workspace = readyWorkspace({
  notes: [
    makeNote(idOf(1), { title: 'Groceries' }),
    makeNote(idOf(2), { title: 'Gone', deletedAt: '2026-02-01T00:00:00.000Z' }),
    makeNote(idOf(3), { title: '   ' }),
  ],
  documents: [makeDocument(idOf(4), { title: 'Lease' })],
  tasks: [makeTask(idOf(5), { title: `Call ${'the bank '.repeat(10)}about the fee` })],
  reminderEntries: [makeReminderEntry(idOf(6), { title: 'Passport' })],
});

describe('describeUnsavedDrafts', () => {
  it.each([
    [idOf(1), 'The note “Groceries”: open it in Notes, then Edit.'],
    [idOf(3), 'The note “Untitled note”: open it in Notes, then Edit.'],
    ['new', 'A new note: choose Create note in Notes.'],
    [`document-${idOf(4)}`, 'The document “Lease”: open it in Documents, then Edit.'],
    ['document-new', 'A new document: choose Create document in Documents.'],
    [
      `task-${idOf(5)}`,
      'The task “Call the bank the bank the bank the bank the bank the bank…”: open it in Tasks, then Edit.',
    ],
    ['task-new', 'A new task: choose Create task in Tasks.'],
    [`reminder-${idOf(6)}`, 'The reminder “Passport”: open it in Reminders, then Edit.'],
    ['reminder-new', 'A new reminder: choose Create reminder in Reminders.'],
    ['chat-composer', 'Your message in Chat: it is back in its box.'],
    [
      'quick-assistant',
      'Your message to the quick assistant: it is back in its box when you open it.',
    ],
    ['ai-0190a000', 'A form in an Assistant conversation: open that conversation in Chat again.'],
  ])('%s', (key, line) => {
    expect(describeUnsavedDrafts([key], workspace, english)).toEqual([line]);
  });

  it('leaves out deleted items, items it does not know and keys no editor writes', () => {
    expect(
      describeUnsavedDrafts(
        [idOf(2), `task-${idOf(9)}`, `reminder-${idOf(9)}`, 'task-x', 'draft_1', 'ai-1', 'ai-2'],
        workspace,
        english,
      ),
    ).toEqual(['A form in an Assistant conversation: open that conversation in Chat again.']);
  });

  it('speaks Vietnamese', () => {
    expect(describeUnsavedDrafts([idOf(1), 'task-new'], workspace, vietnamese)).toEqual([
      'Ghi chú “Groceries”: mở trong Ghi chú, rồi chọn Sửa.',
      'Một công việc mới: chọn Tạo công việc trong Công việc.',
    ]);
  });
});
