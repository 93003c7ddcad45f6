// @vitest-environment happy-dom
// The manager: which rows show under the filters and the search, what each kind counts, the
// commands it sends with their operation ids, and the delete confirmation of each kind.
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import type { EntityManagerKind } from '../../kit/entity-manager-context';
import {
  idOf,
  makeDocument,
  makeList,
  makeNote,
  makeReminderEntry,
  makeRoutine,
  makeTag,
  makeTask,
} from '../../model/test-fixtures';
import type { ReadyWorkspace } from '../../store/workspace-contract';
import { EntityManager } from './entity-manager';
import { fakeController, readyWorkspace } from './manager-test-support';

afterEach(cleanup);

const DELETED = '2026-02-01T00:00:00.000Z';
const HOME = idOf(1);
const WORK = idOf(2);
const OLD = idOf(3);

/** Renders the manager and waits for its panel to open. */
async function renderManager(
  kind: EntityManagerKind,
  workspace: ReadyWorkspace,
  controller = fakeController().controller,
) {
  const view = render(
    <EntityManager kind={kind} workspace={workspace} controller={controller} onClose={() => {}} />,
  );
  await waitFor(() => expect(document.querySelector('dialog.entity-manager[open]')).not.toBeNull());
  return view;
}

const rows = () =>
  [...document.querySelectorAll('.list-management-rows > li')].map(
    (row) => row.querySelector('.organization-row-name')?.textContent,
  );

function choose(selectLabel: string, option: string) {
  fireEvent.click(screen.getByRole('button', { name: selectLabel }));
  fireEvent.click(screen.getByRole('option', { name: option }));
}

function searchFor(text: string) {
  const trigger = screen.getByRole('button', { name: 'Search' });
  if (trigger.getAttribute('aria-expanded') !== 'true') fireEvent.click(trigger);
  fireEvent.change(screen.getByRole('textbox', { name: 'Search' }), { target: { value: text } });
}

const listWorkspace = () =>
  readyWorkspace({
    lists: [
      makeList(WORK, { name: 'Work', color: 'rose', revision: 3 }),
      makeList(HOME, { name: 'home' }),
      makeList(OLD, { name: 'Archive box', archivedAt: DELETED }),
      makeList(idOf(4), { name: 'Gone', deletedAt: DELETED }),
    ],
    tasks: [
      makeTask(idOf(10), { listId: WORK }),
      makeTask(idOf(11), { listId: WORK, status: 'completed', completedAt: DELETED }),
      makeTask(idOf(12), { listId: WORK, deletedAt: DELETED }),
      makeTask(idOf(13), { listId: null }),
    ],
    routines: [makeRoutine(idOf(20), { listId: WORK }), makeRoutine(idOf(21), { listId: WORK })],
  });

describe('EntityManager rows', () => {
  it('shows the default row and active lists by name, with colours, counts and the status filter', async () => {
    await renderManager('list', listWorkspace());
    expect(rows()).toEqual(['Unassigned', 'home', 'Work']);
    const work = document.querySelector('[data-list-color="rose"]') as HTMLElement;
    expect(within(work).getByText('1 open task · 2 routines')).toBeTruthy();
    const unassigned = document.querySelector('.organization-row.is-default') as HTMLElement;
    expect(unassigned.textContent).toContain('1 open task · 0 routines');
    expect(unassigned.textContent).toContain('Default');
    expect(screen.getByText('3 items')).toBeTruthy();

    choose('List status', 'Archived lists');
    expect(rows()).toEqual(['Archive box']);
    expect(screen.getByText('Archived')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Restore list: Archive box' })).toBeTruthy();

    choose('List status', 'All Lists');
    expect(rows()).toEqual(['Unassigned', 'Archive box', 'home', 'Work']);
  });

  it.each([
    ['0 open tasks · 0 routines', 0, 0],
    ['1 open task · 1 routine', 1, 1],
    ['2 open tasks · 3 routines', 2, 3],
  ])('reads "%s" on a list that holds as many', async (text, tasks, routines) => {
    const workspace = readyWorkspace({
      lists: [makeList(HOME, { name: 'home' })],
      tasks: Array.from({ length: tasks }, (_, n) => makeTask(idOf(10 + n), { listId: HOME })),
      routines: Array.from({ length: routines }, (_, n) =>
        makeRoutine(idOf(20 + n), { listId: HOME }),
      ),
    });
    await renderManager('list', workspace);
    const home = [...document.querySelectorAll('.list-management-rows > li')].find(
      (row) => row.querySelector('.organization-row-name')?.textContent === 'home',
    ) as HTMLElement;
    expect(within(home).getByText(text)).toBeTruthy();
  });

  it('hides the default row when the search is not part of its name, and clears the search', async () => {
    await renderManager('list', listWorkspace());
    searchFor('  WOR ');
    expect(rows()).toEqual(['Work']);
    const chip = document.querySelector('.entity-manager-search-chip') as HTMLElement;
    expect(chip.textContent).toBe('WOR');
    expect(chip.getAttribute('aria-label')).toBe('Clear search');
    searchFor('assign');
    expect(rows()).toEqual(['Unassigned']);
    searchFor('nothing like it');
    expect(rows()).toEqual([]);
    expect(screen.getByText('No results found.')).toBeTruthy();
    expect(screen.getByText('0 items')).toBeTruthy();
    fireEvent.click(document.querySelector('.entity-manager-search-chip') as HTMLElement);
    expect(rows()).toEqual(['Unassigned', 'home', 'Work']);
  });

  it('counts tags on live tasks, routines, notes and documents only', async () => {
    const [unusedTag, usedTag, noteTag] = [idOf(30), idOf(31), idOf(32)];
    const workspace = readyWorkspace({
      tags: [makeTag(unusedTag, 'stale'), makeTag(usedTag, 'busy'), makeTag(noteTag, 'jotted')],
      tasks: [
        makeTask(idOf(10), { tagIds: [unusedTag], deletedAt: DELETED }),
        makeTask(idOf(11), { tagIds: [usedTag] }),
      ],
      routines: [makeRoutine(idOf(20), { tagIds: [usedTag] })],
      notes: [makeNote(idOf(40), { tagIds: [noteTag, usedTag] })],
      documents: [makeDocument(idOf(50), { tagIds: [usedTag] })],
    });
    await renderManager('tag', workspace);
    // Tags have no default row.
    expect(rows()).toEqual(['busy', 'jotted', 'stale']);
    const counts = [...document.querySelectorAll('.organization-row-count')].map(
      (count) => count.textContent,
    );
    expect(counts).toEqual(['4', '1', '0']);

    choose('Usage', 'Unused');
    expect(rows()).toEqual(['stale']);
    choose('Usage', 'In use');
    expect(rows()).toEqual(['busy', 'jotted']);
  });

  it.each<['noteGroup' | 'documentGroup' | 'reminderGroup', Partial<ReadyWorkspace>]>([
    ['noteGroup', { notes: [makeNote(idOf(40), { groupId: idOf(60) }), makeNote(idOf(41))] }],
    [
      'documentGroup',
      { documents: [makeDocument(idOf(40), { groupId: idOf(60) }), makeDocument(idOf(41))] },
    ],
    [
      'reminderGroup',
      {
        reminderEntries: [
          makeReminderEntry(idOf(40), { groupId: idOf(60) }),
          makeReminderEntry(idOf(41)),
        ],
      },
    ],
  ])('counts the members of a %s and its default row', async (kind, members) => {
    const groups = [
      { ...makeTag(idOf(60), 'Filled') },
      { ...makeTag(idOf(61), 'Empty') },
      { ...makeTag(idOf(62), 'Removed'), deletedAt: DELETED },
    ];
    const key = `${kind}s` as 'noteGroups' | 'documentGroups' | 'reminderGroups';
    await renderManager(kind, readyWorkspace({ [key]: groups, ...members }));
    expect(rows()).toEqual(['Uncategorized', 'Empty', 'Filled']);
    const counts = [...document.querySelectorAll('.organization-row-count')].map(
      (count) => count.textContent,
    );
    expect(counts).toEqual(['1', '0', '1']);
    choose('Usage', 'Unused');
    expect(rows()).toEqual(['Empty']);
  });

  it('disables the row actions and creating without a command', async () => {
    const { controller } = fakeController({ withCommand: false });
    await renderManager('list', listWorkspace(), controller);
    expect(
      (screen.getByRole('button', { name: 'Rename list: Work' }) as HTMLButtonElement).disabled,
    ).toBe(true);
    expect(
      (screen.getByRole('button', { name: 'Delete list: Work' }) as HTMLButtonElement).disabled,
    ).toBe(true);
    expect(
      (screen.getByRole('button', { name: 'Create new list' }) as HTMLButtonElement).disabled,
    ).toBe(true);
  });
});

describe('EntityManager commands', () => {
  it('archives with the base revision, reuses the operation id on a repeat and shows failures', async () => {
    const fake = fakeController();
    await renderManager('list', listWorkspace(), fake.controller);
    fake.failOnce();
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Archive list: Work' }));
    });
    expect(screen.getByRole('alert').textContent).toBe('Could not save. Retry.');
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Archive list: Work' }));
    });
    expect(screen.queryByRole('alert')).toBeNull();
    const [first, second] = fake.sent;
    expect(first.command).toEqual({ type: 'list.patch', id: WORK, patch: { archived: true } });
    expect(first.baseRevisions).toEqual({ [WORK]: 3 });
    expect(second.operationId).toBe(first.operationId);

    fake.failOnce(new Error('SYNC_CONFLICT'));
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Archive list: home' }));
    });
    expect(fake.sent[2].operationId).not.toBe(first.operationId);
    expect(screen.getByRole('alert').textContent).toBe(
      'This item changed on another device. Your draft is kept. Review the latest version and try again.',
    );
  });

  it('deletes after confirmation, with a new operation id per command and revision', async () => {
    const fake = fakeController();
    const view = await renderManager('list', listWorkspace(), fake.controller);
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Archive list: Work' }));
    });
    fireEvent.click(screen.getByRole('button', { name: 'Delete list: Work' }));
    const confirm = screen.getByRole('dialog', { name: 'Delete list: Work' });
    fake.failOnce();
    await act(async () => {
      fireEvent.click(within(confirm).getByRole('button', { name: 'Delete' }));
    });
    // The confirmation closes even after a failure; the error stays above the rows.
    expect(screen.queryByRole('dialog', { name: 'Delete list: Work' })).toBeNull();
    expect(screen.getByRole('alert').textContent).toBe('Could not save. Retry.');

    fireEvent.click(screen.getByRole('button', { name: 'Delete list: Work' }));
    await act(async () => {
      fireEvent.click(
        within(screen.getByRole('dialog', { name: 'Delete list: Work' })).getByRole('button', {
          name: 'Delete',
        }),
      );
    });
    const [archive, failed, retried] = fake.sent;
    expect(failed.command).toEqual({ type: 'list.delete', id: WORK });
    expect(failed.baseRevisions).toEqual({ [WORK]: 3 });
    expect(failed.operationId).not.toBe(archive.operationId);
    expect(retried.operationId).toBe(failed.operationId);

    // The same command on a newer revision is a new change.
    const newer = listWorkspace();
    newer.lists = newer.lists.map((list) => (list.id === WORK ? { ...list, revision: 4 } : list));
    view.rerender(
      <EntityManager
        kind="list"
        workspace={newer}
        controller={fake.controller}
        onClose={() => {}}
      />,
    );
    fireEvent.click(screen.getByRole('button', { name: 'Delete list: Work' }));
    await act(async () => {
      fireEvent.click(
        within(screen.getByRole('dialog', { name: 'Delete list: Work' })).getByRole('button', {
          name: 'Delete',
        }),
      );
    });
    expect(fake.sent[3].baseRevisions).toEqual({ [WORK]: 4 });
    expect(fake.sent[3].operationId).not.toBe(failed.operationId);
  });

  it.each([
    [
      'list',
      'Delete list',
      'Tasks and Routines will move to Unassigned. Their content and reminders are preserved.',
    ],
    [
      'tag',
      'Delete',
      'Remove this tag from Notes, Tasks and Routines in this account? Their content will be preserved.',
    ],
    ['noteGroup', 'Delete', 'Notes will move to Uncategorized. Their content is preserved.'],
    [
      'documentGroup',
      'Delete',
      'Documents will be moved to Uncategorized. Their content will be kept.',
    ],
    ['reminderGroup', 'Delete', 'Reminders move to Uncategorized. Their schedules are preserved.'],
  ] as const)('asks before deleting a %s', async (kind, label, message) => {
    const fake = fakeController();
    const entity = { ...makeList(idOf(70), { name: 'Thing' }) };
    const key = {
      list: 'lists',
      tag: 'tags',
      noteGroup: 'noteGroups',
      documentGroup: 'documentGroups',
      reminderGroup: 'reminderGroups',
    }[kind];
    await renderManager(kind, readyWorkspace({ [key]: [entity] }), fake.controller);
    fireEvent.click(screen.getByRole('button', { name: `${label}: Thing` }));
    const confirm = screen.getByRole('dialog', { name: `${label}: Thing` });
    expect(within(confirm).getByText(message)).toBeTruthy();
    fireEvent.click(within(confirm).getByRole('button', { name: 'Cancel' }));
    expect(fake.sent).toEqual([]);
    fireEvent.click(screen.getByRole('button', { name: `${label}: Thing` }));
    await act(async () => {
      fireEvent.click(
        within(screen.getByRole('dialog', { name: `${label}: Thing` })).getByRole('button', {
          name: 'Delete',
        }),
      );
    });
    expect(fake.sent.map((call) => call.command)).toEqual([
      { type: `${kind}.delete`, id: idOf(70) },
    ]);
  });

  it('renames through the embedded editor against the row’s revision', async () => {
    const fake = fakeController();
    await renderManager('list', listWorkspace(), fake.controller);
    fireEvent.click(screen.getByRole('button', { name: 'Rename list: Work' }));
    expect(screen.getByRole('heading', { name: 'Rename list' })).toBeTruthy();
    const field = screen.getByRole('textbox', { name: 'List name' }) as HTMLInputElement;
    expect(field.value).toBe('Work');
    fireEvent.change(field, { target: { value: 'Office' } });
    fake.failOnce();
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    });
    // The failure stays in the editor, which keeps the typed name.
    expect(screen.getByRole('alert').textContent).toBe('Could not save. Retry.');
    expect(field.value).toBe('Office');
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    expect(screen.queryByRole('heading', { name: 'Rename list' })).toBeNull();
    expect(fake.sent).toEqual([
      {
        command: { type: 'list.patch', id: WORK, patch: { name: 'Office', color: 'rose' } },
        operationId: expect.any(String),
        baseRevisions: { [WORK]: 3 },
      },
    ]);
  });

  it('creates through the embedded editor and returns to the rows', async () => {
    const fake = fakeController();
    await renderManager(
      'tag',
      readyWorkspace({ tags: [makeTag(idOf(30), 'busy')] }),
      fake.controller,
    );
    fireEvent.click(screen.getByRole('button', { name: 'Create tag' }));
    expect(screen.getByRole('heading', { name: 'Create tag' })).toBeTruthy();
    // Rows and search wait while the editor is open.
    expect((screen.getByRole('button', { name: 'Edit: busy' }) as HTMLButtonElement).disabled).toBe(
      true,
    );
    expect((screen.getByRole('button', { name: 'Search' }) as HTMLButtonElement).disabled).toBe(
      true,
    );
    fireEvent.change(screen.getByRole('textbox', { name: 'Tag name' }), {
      target: { value: ' urgent ' },
    });
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Create' }));
    });
    expect(fake.sent.map((call) => call.command)).toEqual([
      { type: 'tag.create', id: idOf(901), name: 'urgent' },
    ]);
    expect(screen.queryByRole('heading', { name: 'Create tag' })).toBeNull();
    expect((screen.getByRole('button', { name: 'Edit: busy' }) as HTMLButtonElement).disabled).toBe(
      false,
    );
  });
});
