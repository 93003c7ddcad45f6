// Dropping references to deleted tags, lists and categories from an editor's values.
import { describe, expect, it } from 'vitest';
import { dropDeletedReferences, type KnownReferences, type ReferenceValues } from './references';

const DELETED = '2026-02-01T00:00:00.000Z';
const live = (id: string) => ({ id, deletedAt: null });
const gone = (id: string) => ({ id, deletedAt: DELETED });

const KNOWN: KnownReferences = {
  tags: [live('tag-live'), gone('tag-gone')],
  lists: [live('list-live'), gone('list-gone')],
  noteGroups: [live('note-live'), gone('note-gone')],
  documentGroups: [live('doc-live'), gone('doc-gone')],
  reminderGroups: [gone('reminder-gone')],
};

describe('dropDeletedReferences', () => {
  it.each<[string, ReferenceValues, Parameters<typeof dropDeletedReferences>[2], ReferenceValues]>([
    [
      'drops deleted tags and keeps live and unknown ones',
      { tagIds: ['tag-live', 'tag-gone', 'tag-unknown'] },
      undefined,
      { tagIds: ['tag-live', 'tag-unknown'] },
    ],
    ['clears a deleted list', { listId: 'list-gone' }, undefined, { listId: null }],
    [
      'clears a deleted note group by default',
      { groupId: 'note-gone' },
      undefined,
      { groupId: null },
    ],
    [
      'clears a deleted document category of a document',
      { groupId: 'doc-gone', tagIds: [] },
      { groupKind: 'documentGroup' },
      { groupId: null, tagIds: [] },
    ],
    [
      'clears a deleted reminder category of a reminder entry',
      { groupId: 'reminder-gone' },
      { groupKind: 'reminderGroup' },
      { groupId: null },
    ],
    [
      'never looks a note group up among document categories',
      { groupId: 'note-gone' },
      { groupKind: 'documentGroup' },
      { groupId: 'note-gone' },
    ],
    [
      'never looks a document category up among note groups',
      { groupId: 'doc-gone' },
      { groupKind: 'noteGroup' },
      { groupId: 'doc-gone' },
    ],
  ])('%s', (_case, values, options, expected) => {
    const result = dropDeletedReferences(values, KNOWN, options);
    expect(result).toEqual(expected);
    // A value left alone comes back as the very same object; a changed one as a copy.
    if (JSON.stringify(expected) === JSON.stringify(values)) expect(result).toBe(values);
    else expect(result).not.toBe(values);
  });

  it.each<[string, ReferenceValues, KnownReferences]>([
    [
      'live and unknown references',
      { tagIds: ['tag-live', 'x'], listId: 'list-live', groupId: 'note-live' },
      KNOWN,
    ],
    ['empty references', { tagIds: [], listId: null, groupId: null }, KNOWN],
    [
      'a document category when the workspace has none loaded',
      { groupId: 'doc-gone' },
      { tags: [], lists: [], noteGroups: [] },
    ],
  ])('answers the same object for %s', (_case, values, known) => {
    expect(dropDeletedReferences(values, known, { groupKind: 'documentGroup' })).toBe(values);
    expect(dropDeletedReferences(values, known)).toBe(values);
  });

  it('keeps the other members of the values', () => {
    const values = { title: 'Draft', tagIds: ['tag-gone'], listId: 'list-gone', starred: true };
    expect(dropDeletedReferences(values, KNOWN)).toEqual({
      title: 'Draft',
      tagIds: [],
      listId: null,
      starred: true,
    });
  });
});
