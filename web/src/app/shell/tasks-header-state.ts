// What the tasks header derives from the lists and its filters: the lists it offers, the list in
// effect, the cards the tasks and routines screens hide, and whether any list can take a new task.
import { matchesArchiveFilter, type ArchiveFilter } from '../../model';
import type { ReadyWorkspace } from '../../store/workspace-contract';

export interface TasksHeaderState {
  /** The lists the status filter shows, not deleted. */
  shownLists: ReadyWorkspace['lists'];
  /** The selected list, or `all` when the selection no longer passes the filters. */
  effectiveList: string;
  hiddenListIds: readonly string[];
  anyListVisible: boolean;
}

/** What the tasks header derives from the lists and the filters. */
export function tasksHeaderState(
  lists: ReadyWorkspace['lists'],
  listStatus: ArchiveFilter,
  selectedList: string,
): TasksHeaderState {
  const shownLists = lists.filter(
    (list) => !list.deletedAt && matchesArchiveFilter(list.archivedAt, listStatus),
  );
  const effectiveList =
    selectedList === 'all' ||
    selectedList === 'default' ||
    shownLists.some((list) => list.id === selectedList)
      ? selectedList
      : 'all';
  const cardIds = ['default', ...lists.filter((list) => !list.deletedAt).map((list) => list.id)];
  const hiddenListIds = effectiveList === 'all' ? [] : cardIds.filter((id) => id !== effectiveList);
  const visible = (id: string) => !hiddenListIds.includes(id);
  const anyListVisible =
    (listStatus !== 'archived' && visible('default')) ||
    shownLists.some((list) => !list.archivedAt && visible(list.id));
  return { shownLists, effectiveList, hiddenListIds, anyListVisible };
}
