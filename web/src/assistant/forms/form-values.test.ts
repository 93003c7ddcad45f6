// Conversions between assistant forms and editor values: extras, new tags, edit forms and
// proposals laid over stored items.
import { describe, expect, it } from 'vitest';
import type { NoteEntity } from '../../model';
import { idOf, makeList, makeRoutine, makeTag, makeTask } from '../../model/test-fixtures';
import type { ResultItem } from '../cards/result-items';
import {
  applyProposal,
  editFormFor,
  editFormForTaskOrRoutine,
  extraProperties,
  formEditorValues,
  mergeExtraProperties,
  pendingTags,
  tagNamesFor,
} from './form-values';

const TAGS = [
  makeTag(idOf(10), 'Work'),
  makeTag(idOf(11), 'Old', { deletedAt: '2026-01-02T00:00:00.000Z' }),
];
const LISTS = [
  makeList(idOf(20), { name: 'Home' }),
  makeList(idOf(21), { name: 'Errands' }),
  makeList(idOf(22), { name: 'errands ' }),
];
const ZONE = 'Asia/Ho_Chi_Minh';
const WORKSPACE = { tags: TAGS, lists: LISTS, noteGroups: [], timezone: ZONE };

describe('extra properties', () => {
  it('picks the members each entity may set and nothing else', () => {
    const data = {
      status: 'completed',
      paused: true,
      active: false,
      remindAtDue: true,
      title: 'x',
    };
    expect(extraProperties('task', data)).toEqual({ status: 'completed', remindAtDue: true });
    expect(extraProperties('routine', data)).toEqual({ paused: true, remindAtDue: true });
    expect(extraProperties('reminder', data)).toEqual({ active: false });
    expect(extraProperties('note', data)).toEqual({});
  });

  it('drops the window of a switched-off reminder when merging', () => {
    expect(mergeExtraProperties({ title: 'a', windowMinutes: 30 }, { remindAtDue: false })).toEqual(
      {
        title: 'a',
        remindAtDue: false,
      },
    );
    expect(mergeExtraProperties({ title: 'a' }, { remindAtDue: true, windowMinutes: 30 })).toEqual({
      title: 'a',
      remindAtDue: true,
      windowMinutes: 30,
    });
  });
});

describe('new tags', () => {
  it('makes pending tags only for names no live tag has, in any case', () => {
    let n = 0;
    const pending = pendingTags(['#work', 'Fresh', 'fresh', 'old'], TAGS, () => `new-${++n}`);
    expect(pending).toEqual([
      { id: 'new-1', name: 'fresh', deletedAt: null },
      { id: 'new-2', name: 'old', deletedAt: null },
    ]);
    expect(() => pendingTags(['  #'], TAGS)).toThrow('INVALID_TAG_NAME');
  });

  it('names tag ids and refuses an unknown one', () => {
    expect(tagNamesFor([idOf(10)], TAGS)).toEqual(['Work']);
    expect(() => tagNamesFor([idOf(99)], TAGS)).toThrow('TAG_NOT_FOUND');
  });
});

describe('formEditorValues', () => {
  it('resolves a new tag name through the pending tags instead of failing', () => {
    const form = {
      action: 'create',
      entity: 'task',
      data: { title: 'A', tags: ['Work', 'Fresh'] },
    };
    expect(() => formEditorValues(form, 'task', LISTS, TAGS, ZONE)).toThrow('TAG_NOT_FOUND: Fresh');
    const pending = pendingTags(['Work', 'Fresh'], TAGS, () => 'pending-1');
    const values = formEditorValues(form, 'task', LISTS, [...TAGS, ...pending], ZONE);
    expect(values.tagIds).toEqual([idOf(10), 'pending-1']);
  });

  it.each([
    [{ list_name: ' home ' }, idOf(20)],
    [{ listId: idOf(21) }, idOf(21)],
    [{}, null],
  ])('reads the list of %j', (data, listId) => {
    expect(formEditorValues({ data }, 'task', LISTS, TAGS, ZONE).listId).toBe(listId);
  });

  it.each([{ listName: 'errands' }, { list: 'Nowhere' }])('refuses the list of %j', (data) => {
    expect(() => formEditorValues({ data }, 'task', LISTS, TAGS, ZONE)).toThrow(
      'LIST_NOT_FOUND_OR_AMBIGUOUS',
    );
  });

  it.each([
    [{}, 'none'],
    [{ remindAtDue: true, windowMinutes: 15 }, 'fifteen-min'],
    [{ remindAtDue: true, windowMinutes: 1440 }, 'one-day'],
    [{ remindAtDue: true, windowMinutes: 30 }, 'deadline'],
  ])('reads the task reminder preset of %j', (extra, preset) => {
    const data = {
      title: 'A',
      due_date: '2026-12-24',
      due_time: '09:30',
      scheduled: '2026-12-20',
      ...extra,
    };
    const values = formEditorValues({ data }, 'task', LISTS, TAGS, ZONE);
    expect(values).toMatchObject({
      reminder: preset,
      dueDate: '2026-12-24',
      dueTime: '09:30',
      scheduledDate: '2026-12-20',
      scheduledTime: '',
    });
  });

  it('takes a routine time from due_time', () => {
    const data = {
      title: 'Run',
      frequency: 'weekly',
      due_time: '06:00',
      remindAtDue: true,
      windowMinutes: 60,
    };
    expect(formEditorValues({ data }, 'routine', LISTS, TAGS, ZONE)).toMatchObject({
      title: 'Run',
      frequency: 'weekly',
      time: '06:00',
      reminder: 'one-hour',
    });
  });
});

describe('edit forms', () => {
  it('makes an update form for a result that expires in an hour, with action data only', () => {
    const now = Date.parse('2026-12-14T10:00:00.000Z');
    const item: ResultItem = {
      type: 'reminder',
      id: 'r1',
      title: 'Tax',
      revision: 4,
      snapshot: { title: 'Tax', active: true, deletedAt: null, userId: 'u', missing: undefined },
    };
    expect(editFormFor(item, now)).toEqual({
      action: 'update',
      entity: 'reminder',
      id: 'r1',
      revision: 4,
      expiresAt: '2026-12-14T11:00:00.000Z',
      data: { title: 'Tax', active: true },
    });
    expect(editFormFor({ ...item, type: 'list' }, now).entity).toBe('task');
  });

  it('tells a routine record from a task record', () => {
    expect(editFormForTaskOrRoutine(makeRoutine(idOf(1))).entity).toBe('routine');
    expect(editFormForTaskOrRoutine(makeTask(idOf(2))).entity).toBe('task');
  });
});

describe('applyProposal', () => {
  const task = makeTask(idOf(1), { title: 'Old', due: { kind: 'date', date: '2026-12-01' } });

  it('lays the proposal over the item with names resolved', () => {
    const proposed = applyProposal(
      task,
      { entity: 'task', data: { title: 'New', tags: ['WORK'], list: 'home' } },
      WORKSPACE,
    );
    expect(proposed).toMatchObject({ title: 'New', tagIds: [idOf(10)], listId: idOf(20) });
    expect(proposed).not.toHaveProperty('tags');
    expect(proposed).not.toHaveProperty('list');
  });

  it.each([
    [{ entity: 'both', data: {} }, 'Choose Task or Routine first.'],
    [{ entity: 'task', data: { paused: true } }, 'Unsupported task field: paused'],
    [
      { entity: 'task', data: { tags: ['Nowhere'] } },
      'Choose a valid category, List or tag: Nowhere',
    ],
    [
      { entity: 'task', data: { list: 'errands' } },
      'Choose a valid category, List or tag: errands',
    ],
    [
      { entity: 'task', data: { due_date: 5, due_time: '10:00' } },
      'A date is required with due_time.',
    ],
    [{ entity: 'task', data: { due_time: '10:00' } }, 'A date is required with due_time.'],
  ])('refuses %j', (proposal, message) => {
    expect(() => applyProposal(task, proposal, WORKSPACE)).toThrow(message);
  });

  it('clears the due date with a null due_date and builds one in the account zone', () => {
    expect(
      applyProposal(task, { entity: 'task', data: { due_date: null } }, WORKSPACE).due,
    ).toBeNull();
    expect(
      applyProposal(
        task,
        { entity: 'task', data: { due_date: '2026-12-24', due_time: '09:00' } },
        WORKSPACE,
      ).due,
    ).toEqual({ kind: 'datetime', at: '2026-12-24T02:00:00.000Z' });
  });

  it('folds a routine time into its rule', () => {
    const routine = makeRoutine(idOf(3), { frequency: 'daily', cron: 'FREQ=DAILY' });
    const proposed = applyProposal(
      routine,
      { entity: 'routine', data: { time: '07:15' } },
      WORKSPACE,
    );
    expect(proposed.cron).toBe('FREQ=DAILY;BYHOUR=7;BYMINUTE=15');
    expect(proposed).not.toHaveProperty('time');
  });

  it('keeps a note verbatim when only its content is proposed', () => {
    const note = {
      id: idOf(4),
      title: 'N',
      content: 'formatted',
      originalContent: 'raw',
      formattedContent: 'formatted',
      contentMode: 'format',
    } as unknown as NoteEntity;
    expect(
      applyProposal(note, { entity: 'note', data: { content: 'plain' } }, WORKSPACE),
    ).toMatchObject({
      content: 'plain',
      originalContent: 'plain',
      formattedContent: null,
      contentMode: 'verbatim',
    });
  });
});
