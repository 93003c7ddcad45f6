// Reading the projection again keeps the objects of what did not change.
import { describe, expect, it } from 'vitest';
import { emptyProjection, idOf, makeList, makeTask } from '../model/test-fixtures';
import { sameJson, shareUnchanged } from './projection-sharing';

const copy = <T>(value: T): T => JSON.parse(JSON.stringify(value)) as T;

describe('shareUnchanged', () => {
  const before = {
    ...emptyProjection(),
    tasks: [
      makeTask(idOf(1), { title: 'A', tagIds: [idOf(9)] }),
      makeTask(idOf(2), { title: 'B', due: { kind: 'date', date: '2026-03-01' } }),
    ],
    lists: [makeList(idOf(5), { name: 'Work' })],
  };

  it('answers the previous collections when nothing changed', () => {
    const again = shareUnchanged(before, copy(before));
    expect(again.tasks).toBe(before.tasks);
    expect(again.lists).toBe(before.lists);
  });

  it('keeps unchanged entities and takes changed, new and reordered ones', () => {
    const next = copy(before);
    next.tasks[1] = { ...next.tasks[1], due: { kind: 'date', date: '2026-03-02' } };
    next.tasks.push(makeTask(idOf(3), { title: 'C' }));
    const shared = shareUnchanged(before, next);
    expect(shared.tasks).not.toBe(before.tasks);
    expect(shared.tasks[0]).toBe(before.tasks[0]);
    expect(shared.tasks[1]).toBe(next.tasks[1]);
    expect(shared.tasks[2]).toBe(next.tasks[2]);
    expect(shared.lists).toBe(before.lists);

    const reordered = shareUnchanged(before, {
      ...copy(before),
      tasks: copy(before.tasks).reverse(),
    });
    expect(reordered.tasks).not.toBe(before.tasks);
    expect(reordered.tasks[0]).toBe(before.tasks[1]);
  });

  it.each([
    ['a changed member', { title: 'A2' }],
    ['a changed array member', { tagIds: [idOf(8)] }],
    ['an added member', { starred: true }],
  ])('takes an entity with %s', (_, change) => {
    const next = copy(before);
    next.tasks[0] = { ...next.tasks[0], ...change };
    expect(shareUnchanged(before, next).tasks[0]).toBe(next.tasks[0]);
  });

  it('compares JSON values member by member', () => {
    expect(sameJson({ a: [1, { b: null }] }, { a: [1, { b: null }] })).toBe(true);
    expect(sameJson({ a: 1 }, { a: 1, b: undefined })).toBe(false);
    expect(sameJson([1], { 0: 1 })).toBe(false);
    expect(sameJson(null, {})).toBe(false);
  });
});
