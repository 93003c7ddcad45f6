// The details of a task, routine or list from the results: the live item, else a temporary one
// built from what the assistant sent.
import { ListTodo } from 'lucide-react';
import {
  wallTimeToDueValue,
  type DateFormat,
  type DueValue,
  type RoutineEntity,
  type TagEntity,
  type TaskEntity,
  type TimeFormat,
} from '../../model';
import { useLanguage } from '../../i18n/language';
import { byCount } from '../../i18n/plural';
import { ModalDialog } from '../../kit/modal-dialog';
import type { ReadyWorkspace, WorkspaceController } from '../../store/workspace-contract';
import type { ResultItem } from '../cards/result-items';
import { useItemViews } from './item-views';
import './reader.css';

const PRIORITIES = new Set(['none', 'low', 'medium', 'high']);
const FREQUENCIES = new Set(['daily', 'weekly', 'monthly', 'custom']);

function tagsFrom(names: readonly string[] | undefined, prefix: string, now: string): TagEntity[] {
  return (names ?? []).map((name, position) => ({
    id: `${prefix}${position}`,
    userId: 'user',
    name,
    createdAt: now,
    updatedAt: now,
    deletedAt: null,
    revision: 1,
    localVersion: 1,
  }));
}

function dueFrom(item: ResultItem, zone: string): DueValue | null {
  const date = item.due_date?.trim();
  if (!date) return null;
  const time = item.due_time?.trim();
  if (!time) return { kind: 'date', date };
  try {
    return wallTimeToDueValue(date, time.slice(0, 5), zone) ?? { kind: 'date', date };
  } catch {
    return { kind: 'date', date };
  }
}

/** A task that only exists in the results, shaped like a stored one. */
export function temporaryTask(item: ResultItem, zone: string, now = new Date().toISOString()) {
  const status = item.status === 'completed' ? 'completed' : 'open';
  const task: TaskEntity = {
    id: item.id || 'ai-temp-task',
    userId: 'user',
    title: item.title,
    description: item.description ?? '',
    listId: null,
    parentTaskId: null,
    status,
    priority: (PRIORITIES.has(item.priority ?? '')
      ? item.priority
      : 'none') as TaskEntity['priority'],
    starred: item.starred === true,
    due: dueFrom(item, zone),
    scheduled: null,
    completedAt: status === 'completed' ? now : null,
    tagIds: (item.tags ?? []).map((_, position) => `ai_tag_${position}`),
    routineId: null,
    createdAt: now,
    updatedAt: now,
    deletedAt: null,
    revision: 1,
    localVersion: 1,
  };
  return { task, tags: tagsFrom(item.tags, 'ai_tag_', now) };
}

/** A routine that only exists in the results, shaped like a stored one. */
export function temporaryRoutine(item: ResultItem, now = new Date().toISOString()) {
  const routine: RoutineEntity = {
    id: item.id || 'ai-temp-routine',
    userId: 'user',
    title: item.title,
    description: item.description ?? '',
    listId: null,
    frequency: (FREQUENCIES.has(item.frequency ?? '')
      ? item.frequency
      : 'daily') as RoutineEntity['frequency'],
    cron: item.cron || '0 9 * * *',
    activeFrom: now.slice(0, 10),
    activeUntil: null,
    windowMinutes: 60,
    naggingIntervalMinutes: 0,
    priority: (PRIORITIES.has(item.priority ?? '')
      ? item.priority
      : 'none') as RoutineEntity['priority'],
    starred: item.starred === true,
    remindAtDue: true,
    paused: false,
    tagIds: (item.tags ?? []).map((_, position) => `ai_rtag_${position}`),
    createdAt: now,
    updatedAt: now,
    deletedAt: null,
    revision: 1,
    localVersion: 1,
  };
  return { routine, tags: tagsFrom(item.tags, 'ai_rtag_', now) };
}

/** A workspace holding only the temporary item, with the user's preferences. */
function temporaryWorkspace(
  workspace: ReadyWorkspace,
  fields: Partial<ReadyWorkspace>,
): ReadyWorkspace {
  return {
    ...workspace,
    tasks: [],
    lists: [],
    tags: [],
    reminders: [],
    routines: [],
    ...fields,
  };
}

/** The item as the details dialog shows it: a routine or a list as such, anything else as a task. */
export function detailsItemOf(item: ResultItem): ResultItem {
  return item.type === 'routine' || item.type === 'list' || item.type === 'task'
    ? item
    : { ...item, type: 'task' };
}

export interface ItemDetailsDialogProps {
  item: ResultItem | null;
  workspace: ReadyWorkspace;
  controller?: WorkspaceController | null;
  timezone?: string | null;
  dateFormat?: DateFormat;
  timeFormat?: TimeFormat;
  onClose: () => void;
  onEditTask?: (task: TaskEntity) => void;
  onEditRoutine?: (routine: RoutineEntity) => void;
  onEditList?: (listId: string) => void;
}

export function ItemDetailsDialog({
  item,
  workspace,
  controller,
  timezone,
  dateFormat,
  timeFormat,
  onClose,
  onEditTask,
  onEditRoutine,
  onEditList,
}: ItemDetailsDialogProps) {
  const { t } = useLanguage();
  const views = useItemViews();
  if (!item) return null;
  const zone = timezone || workspace.timezone || 'UTC';
  const formats = {
    timezone: zone,
    dateFormat: dateFormat ?? workspace.preferences?.dateFormat,
    timeFormat: timeFormat ?? workspace.preferences?.timeFormat,
  };

  if (item.type === 'task' && views) {
    const live = workspace.tasks.find((task) => task.id === item.id && !task.deletedAt);
    const temp = live ? null : temporaryTask(item, zone);
    const task = live ?? temp!.task;
    return (
      <>
        {views.taskDetails({
          item: task,
          workspace: temp
            ? temporaryWorkspace(workspace, { tasks: [task], tags: temp.tags })
            : workspace,
          controller: live ? controller : null,
          ...formats,
          onClose,
          onEdit: onEditTask
            ? () => {
                onClose();
                onEditTask(task);
              }
            : undefined,
        })}
      </>
    );
  }

  if (item.type === 'routine' && views) {
    const live = workspace.routines.find((routine) => routine.id === item.id && !routine.deletedAt);
    const temp = live ? null : temporaryRoutine(item);
    const routine = live ?? temp!.routine;
    return (
      <>
        {views.routineDetails({
          item: routine,
          workspace: temp
            ? temporaryWorkspace(workspace, { routines: [routine], tags: temp.tags })
            : workspace,
          controller: live ? controller : null,
          ...formats,
          onClose,
          onEdit: onEditRoutine
            ? () => {
                onClose();
                onEditRoutine(routine);
              }
            : undefined,
        })}
      </>
    );
  }

  if (item.type === 'list') {
    const list = workspace.lists.find((candidate) => candidate.id === item.id);
    const open = workspace.tasks.filter(
      (task) => task.listId === item.id && task.status === 'open' && !task.deletedAt,
    ).length;
    return (
      <ModalDialog
        isOpen
        onClose={onClose}
        purpose="entity"
        className="item-details-list"
        icon={<ListTodo aria-hidden="true" size={18} />}
        title={list?.name ?? item.title}
        actions={
          <>
            <button type="button" className="secondary-button" onClick={onClose}>
              {t('common.close', 'Close')}
            </button>
            {onEditList ? (
              <button
                type="button"
                className="primary-button"
                onClick={() => {
                  onClose();
                  onEditList(item.id);
                }}
              >
                {t('ai.editList', 'Edit List')}
              </button>
            ) : null}
          </>
        }
      >
        <div className="item-details-chips">
          <span className="item-details-chip">
            {byCount(
              open,
              t('ai.openTasksCountOne', '{count} open task'),
              t('ai.openTasksCount', '{count} open tasks'),
            ).replace('{count}', String(open))}
          </span>
          {list?.archivedAt ? (
            <span className="item-details-chip is-archived">
              {t('common.archived', 'Archived')}
            </span>
          ) : null}
        </div>
      </ModalDialog>
    );
  }
  return null;
}
