// What the tasks screen shows: the filtered task set, the board's cards, the scope a selection
// belongs to, the lists with a daily reminder, and the filter of the week's forecasts.
import { useMemo } from 'react';
import { localDate } from '../../model';
import type { ReadyWorkspace } from '../../store/workspace-contract';
import type { TaskContentInputs } from '../screen-props';
import { MY_TASKS_CARD_ID, boardCards, selectTaskSet, selectionScopeKey } from './task-board';
import { forecastFilter } from './task-calendar-dates';

export interface ShownTasksInputs extends Pick<
  TaskContentInputs,
  | 'view'
  | 'displayMode'
  | 'starredOnly'
  | 'listFilter'
  | 'selectedPriorities'
  | 'hiddenListIds'
  | 'searchQuery'
  | 'gridCardOrder'
  | 'calendarMonth'
> {
  workspace: ReadyWorkspace;
  now: string;
  zone: string;
  selectedDay: string | null;
}

export function useShownTasks({
  workspace,
  view,
  displayMode,
  starredOnly,
  listFilter,
  selectedPriorities,
  hiddenListIds,
  searchQuery,
  gridCardOrder,
  calendarMonth,
  now,
  zone,
  selectedDay,
}: ShownTasksInputs) {
  const taskSet = useMemo(
    () =>
      selectTaskSet(
        workspace.tasks,
        workspace.lists,
        { view, starredOnly, listFilter, selectedPriorities, hiddenListIds, searchQuery },
        now,
        zone,
      ),
    [
      workspace.tasks,
      workspace.lists,
      view,
      starredOnly,
      listFilter,
      selectedPriorities,
      hiddenListIds,
      searchQuery,
      now,
      zone,
    ],
  );
  const board = useMemo(
    () => boardCards(workspace.lists, taskSet, listFilter, hiddenListIds, gridCardOrder),
    [workspace.lists, taskSet, listFilter, hiddenListIds, gridCardOrder],
  );

  const scopeKey = selectionScopeKey({
    account: workspace.email,
    view,
    displayMode,
    listFilter,
    starredOnly,
    selectedPriorities,
    hiddenListIds,
    searchQuery,
    selectedDay,
    calendarMonth,
  });

  // Cards whose list has a daily reminder (My tasks stands for the reminders without a list).
  const listRemindersOn = useMemo(
    () =>
      new Set(
        workspace.reminders
          .filter(
            (reminder) => reminder.triggerKind === 'list_daily' && reminder.deletedAt === null,
          )
          .map((reminder) => ('listId' in reminder ? reminder.listId : null) ?? MY_TASKS_CARD_ID),
      ),
    [workspace.reminders],
  );

  const today = localDate(now, zone);
  const matchesPreview = useMemo(
    () =>
      forecastFilter({
        lists: workspace.lists,
        listFilter,
        hiddenListIds,
        selectedPriorities,
        starredOnly,
        view,
        searchQuery,
        today,
      }),
    [
      workspace.lists,
      listFilter,
      hiddenListIds,
      selectedPriorities,
      starredOnly,
      view,
      searchQuery,
      today,
    ],
  );

  return { taskSet, board, scopeKey, listRemindersOn, today, matchesPreview };
}
