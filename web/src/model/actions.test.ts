// Tests of the assistant action schema's cross-field rules, find-filter matching and tag-name
// normalising.

import { describe, expect, it } from 'vitest';
import {
  ACTION_DATA_FIELDS,
  matchesActionFilters,
  normalizeTagNames,
  UnifiedAction,
} from './actions';
import { idOf, makeNote, makeTag, makeTask } from './test-fixtures';

function issuesOf(action: unknown) {
  const result = UnifiedAction.safeParse(action);
  return result.success
    ? []
    : result.error.issues.map((issue) => [issue.path.join('.'), issue.message]);
}

describe('action validation', () => {
  it.each([
    [
      'a find with two list aliases',
      { action: 'find', type: 'task', filters: { list: 'Work', listId: idOf(1) } },
      [['filters', 'Supply only one alias for listId.']],
    ],
    [
      'an activation alone',
      { action: 'update', type: 'reminder', id: idOf(1), data: { active: false } },
      [],
    ],
    [
      'an activation with a title',
      { action: 'update', type: 'reminder', id: idOf(1), data: { active: false, title: 'x' } },
      [['data.active', 'Activation is a separate update.']],
    ],
    [
      'a clock time without a date',
      { action: 'add', type: 'task', data: { title: 'x', due_time: '09:00' } },
      [['data.due_time', 'A clock time requires a date.']],
    ],
    [
      'a note find filtered by status',
      { action: 'find', type: 'note', filters: { status: 'open' } },
      [['filters.status', 'note does not support filters.status.']],
    ],
    [
      'a reversed creation range',
      {
        action: 'find',
        type: 'task',
        filters: { created_from: '2026-03-10', created_to: '2026-03-01' },
      },
      [['filters.created_to', 'Range end must not precede start.']],
    ],
    ['a list add by name', { action: 'add', type: 'list', data: { name: 'Work' } }, []],
    [
      'an add without data',
      { action: 'add', type: 'routine' },
      [['data', 'add actions require data']],
    ],
    [
      'an update with empty data and no id',
      { action: 'update', type: 'note', data: {} },
      [
        ['id', 'id is required for update/delete'],
        ['data', 'update actions require at least one field'],
      ],
    ],
  ])('%s', (_case, action, issues) => {
    expect(issuesOf(action)).toEqual(issues);
  });

  it('collects every issue of an action at once, in rule order', () => {
    expect(
      issuesOf({
        action: 'update',
        type: 'document',
        operation: 'count',
        filters: { tags: ['a'], tagIds: [idOf(1)], date_from: '2026-03-02', date_to: '2026-03-01' },
        data: {
          title: 'x'.repeat(121),
          sourceDocumentId: null,
          due: null,
          due_date: '2026-03-01',
          group: 'Home',
          groupId: null,
        },
      }),
    ).toEqual([
      ['data.due', 'document does not support data.due.'],
      ['data.due_date', 'document does not support data.due_date.'],
      ['filters.date_from', 'document does not support filters.date_from.'],
      ['filters.date_to', 'document does not support filters.date_to.'],
      ['data.sourceDocumentId', 'Document source links cannot be changed by Edit.'],
      ['data', 'Supply only one alias for groupId.'],
      ['filters', 'Supply only one alias for tagIds.'],
      ['data.due', 'Supply canonical due or date/time aliases, not both.'],
      ['filters.date_to', 'Range end must not precede start.'],
      ['filters', 'Execution mutations use an ID; filters are only valid for Find.'],
      ['data.title', 'Content titles allow at most 120 characters.'],
      ['id', 'id is required for update/delete'],
      ['operation', 'operation is only valid for find actions'],
    ]);
  });

  it('applies the per-type data rules', () => {
    expect(
      issuesOf({
        action: 'add',
        type: 'reminder',
        data: { title: '  ', time: null, intervalDays: 7, intervalMonths: 1, active: true },
      }),
    ).toEqual([
      ['data.title', 'Title is required.'],
      ['data.time', 'Reminder time cannot be null.'],
      ['data.intervalDays', 'Choose days or months, not both.'],
      ['data.active', 'Activation is a separate update.'],
    ]);
    expect(
      issuesOf({
        action: 'delete',
        type: 'note',
        id: idOf(1),
        data: { content: 'x'.repeat(10_001) },
      }),
    ).toEqual([['data', 'Delete does not accept data.']]);
    expect(
      issuesOf({
        action: 'add',
        type: 'note',
        data: { content: 'x'.repeat(10_001), time: '09:00' },
      }),
    ).toEqual([
      ['data.time', 'note does not support data.time.'],
      ['data.content', 'Notes allow at most 10000 characters.'],
    ]);
    expect(
      issuesOf({
        action: 'find',
        type: 'routine',
        data: { title: 'x' },
        filters: { paused: true },
      }),
    ).toEqual([['data', 'find actions cannot include data']]);
    expect(
      issuesOf({
        action: 'update',
        type: 'routine',
        id: idOf(1),
        data: { time: '09:00', due_time: null },
      }),
    ).toEqual([['data.time', 'Supply only one time alias.']]);
  });

  it('refuses unknown members and wrong types before the cross-field rules', () => {
    expect(
      UnifiedAction.safeParse({ action: 'add', type: 'task', data: { title: 'x', colour: 1 } })
        .success,
    ).toBe(false);
    expect(
      UnifiedAction.safeParse({
        action: 'add',
        type: 'task',
        formToken: 'short',
        data: { title: 'x' },
      }).success,
    ).toBe(false);
  });

  it('lists the data fields in their fixed order', () => {
    expect(ACTION_DATA_FIELDS).toEqual(
      'content originalContent formattedContent contentMode groupId group sourceDocumentId title name description priority starred tags tagIds listId list list_name listName due scheduled due_date due_time status frequency cron paused activeFrom activeUntil windowMinutes naggingIntervalMinutes remindAtDue time deletedAt anchorDate intervalMonths intervalDays daysBefore timezone active'.split(
        ' ',
      ),
    );
  });
});

describe('tag names', () => {
  it('merges names equal in lower case at the first place, spelt as the last', () => {
    expect(normalizeTagNames(['#Work', 'Home', 'work '])).toEqual(['work', 'Home']);
    expect(() => normalizeTagNames(['ok', '##'])).toThrow('INVALID_TAG_NAME');
  });
});

describe('find filters', () => {
  const tags = [
    makeTag(idOf(30), 'Work'),
    makeTag(idOf(31), 'Old', { deletedAt: '2026-01-02T00:00Z' }),
  ];
  const task = makeTask(idOf(1), {
    title: 'Call the Bank',
    tagIds: [idOf(30), idOf(31)],
    due: { kind: 'date', date: '2026-03-10' },
    createdAt: '2026-03-09T23:30:00.000Z',
  });
  const matches = (filters: object, entity: object = task, zone = 'UTC') =>
    matchesActionFilters(entity as Record<string, unknown>, filters, zone, tags);

  it.each([
    [{ title: 'BANK' }, true],
    [{ title: 'loan' }, false],
    [{ description: '' }, true],
    [{ tags: ['#work'] }, true],
    [{ tags: ['old'] }, false],
    [{ tagId: idOf(31), tagIds: [idOf(30)] }, true],
    [{ tagIds: [idOf(32)] }, false],
    [{ due: { kind: 'date', date: '2026-03-10' } }, true],
    [{ due: { kind: 'datetime', at: '2026-03-10T00:00Z' } }, false],
    [{ scheduled: null }, true],
    [{ remindAtDue: true }, false],
    [{ created_from: '2026-03-09', created_to: '2026-03-09' }, true],
    [{ created_from: '2026-03-10' }, false],
  ])('%j matches: %s', (filters, expected) => {
    expect(matches(filters)).toBe(expected);
  });

  it('reads creation dates in the account zone and needs a time stamp for them', () => {
    expect(matches({ created_from: '2026-03-10' }, task, 'Asia/Ho_Chi_Minh')).toBe(true);
    expect(
      matches({ updated_to: '2030-01-01' }, { ...makeNote(idOf(2)), updatedAt: undefined }),
    ).toBe(false);
    expect(matches({ content: 'body', contentMode: 'verbatim' }, makeNote(idOf(2)))).toBe(true);
  });
});
