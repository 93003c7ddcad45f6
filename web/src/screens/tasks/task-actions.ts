// The tasks screen's actions on tasks and lists: the busy wrapper every change runs in, and the
// handlers the rows and cards share, stable across drawings and reading the latest controller.
import {
  startTransition,
  useCallback,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type Dispatch,
  type SetStateAction,
} from 'react';
import { byCount } from '../../i18n/plural';
import { isolate } from '../../i18n/isolate';
import type { LanguageValue } from '../../i18n/language';
import { closeOpenMenus } from '../../kit/actions-menu';
import { subtasksOf, type Command } from '../../model';
import type { ReadyWorkspace, WorkspaceController } from '../../store/workspace-contract';
import type { TaskContentInputs } from '../screen-props';
import { fill, type CardHandlers, type RowHandlers } from './board-card';
import { completedDeletionCounts, planCompletedDeletion, taskFailureText } from './task-board';
import type { CompletedSelection } from './use-completed-selection';
import type { Confirmation } from './use-task-confirmations';
import type { useTaskEditorState } from './use-task-editor-state';

export function need<T>(member: T | undefined): T {
  if (member === undefined) throw new Error('Controller not available');
  return member;
}

/** The screen's busy state and error, and `run`, which refuses a change while one is running. */
export function useTaskRun() {
  const [busy, setBusy] = useState(false);
  const busyRef = useRef(false);
  const [error, setError] = useState('');

  const run = useCallback(async (action: () => Promise<unknown>) => {
    if (busyRef.current) return;
    busyRef.current = true;
    // The change goes to the store first; redrawing every row as disabled can wait for it, since
    // the ref above already refuses a second action.
    let done: Promise<unknown>;
    try {
      done = action();
    } catch (failure) {
      done = Promise.reject(failure);
    }
    startTransition(() => {
      setBusy(true);
      setError('');
    });
    try {
      await done;
    } catch (failure) {
      setError(taskFailureText(failure));
    } finally {
      busyRef.current = false;
      setBusy(false);
    }
  }, []);

  return { busy, setBusy, busyRef, error, setError, run };
}

type Setter<T> = Dispatch<SetStateAction<T>>;

export interface TaskActionsInputs {
  workspace: ReadyWorkspace;
  controller: WorkspaceController;
  sorts: TaskContentInputs['sorts'];
  onSortsChange: TaskContentInputs['onSortsChange'];
  openEditor: ReturnType<typeof useTaskEditorState>['openEditor'];
  run: ReturnType<typeof useTaskRun>['run'];
  t: LanguageValue['t'];
  docked: boolean;
  selection: CompletedSelection | null;
  setSelection: Setter<CompletedSelection | null>;
  setConfirmation: Setter<Confirmation | null>;
  setSelectedDay: Setter<string | null>;
  setSelectedTaskId: Setter<string | null>;
  setNamingList: Setter<{ id: string | null } | null>;
  setListReminderFor: Setter<{ id: string | null; name: string } | null>;
  setError: Setter<string>;
}

export function useTaskActions({
  workspace,
  controller,
  sorts,
  onSortsChange,
  openEditor,
  run,
  t,
  docked,
  selection,
  setSelection,
  setConfirmation,
  setSelectedDay,
  setSelectedTaskId,
  setNamingList,
  setListReminderFor,
  setError,
}: TaskActionsInputs) {
  // ---- handlers the rows and cards share; stable so unchanged rows are not drawn again ---------
  const latest = useRef({
    workspace,
    controller,
    sorts,
    onSortsChange,
    openEditor,
    run,
    t,
    docked,
  });
  useLayoutEffect(() => {
    latest.current = { workspace, controller, sorts, onSortsChange, openEditor, run, t, docked };
  });

  const rowHandlers = useMemo<RowHandlers>(() => {
    const current = () => latest.current;
    return {
      toggleComplete(task) {
        const { controller, workspace, run, t } = current();
        if (task.status === 'completed') {
          void run(() => need(controller.patch)(task.id, { status: 'open' }));
          return;
        }
        const open = subtasksOf(workspace.tasks, task.id).filter(
          (descendant) => descendant.status === 'open',
        );
        const ids = [task.id, ...open.map((descendant) => descendant.id)];
        const complete = () => need(controller.complete)(task.id, ids);
        if (open.length === 0) {
          void run(complete);
          return;
        }
        setConfirmation({
          title: t('tasks.completeSubtasks', 'Complete subtasks'),
          message: `Complete "${task.title}" and ${open.length} ${byCount(open.length, 'open descendant', 'open descendants')}?`,
          confirmLabel: t('common.complete', 'Complete'),
          variant: 'primary',
          action: complete,
        });
      },
      select(id) {
        if (current().docked) setSelectedDay(null);
        setSelectedTaskId(id);
      },
      toggleStar(task) {
        const { controller, run } = current();
        void run(() => need(controller.patch)(task.id, { starred: !task.starred }));
      },
      edit(task) {
        closeOpenMenus();
        void current().openEditor(task);
      },
      remove(task) {
        const { controller, workspace, t } = current();
        const descendants = subtasksOf(workspace.tasks, task.id);
        const question = fill(t('tasks.deleteTaskQuestion', 'Delete "{{title}}"?'), {
          title: isolate(task.title),
        });
        const message =
          descendants.length === 0
            ? question
            : `${question} ${fill(byCount(descendants.length, t('tasks.deleteSubtasksOne', 'This also deletes {{count}} subtask.'), t('tasks.deleteSubtasks', 'This also deletes {{count}} subtasks.')), { count: descendants.length })}`;
        setConfirmation({
          title: t('tasks.deleteTask', 'Delete task'),
          message,
          confirmLabel: t('common.delete', 'Delete'),
          variant: 'danger',
          action: () =>
            need(controller.delete)(task.id, [task.id, ...descendants.map((item) => item.id)]),
        });
      },
      addSubtask(task) {
        closeOpenMenus();
        void current().openEditor(null, null, { parent: task });
      },
      setPriority(task, priority) {
        const { controller, run } = current();
        void run(() => need(controller.patch)(task.id, { priority }));
      },
    };
  }, [setConfirmation, setSelectedDay, setSelectedTaskId]);

  const selectionRef = useRef(selection);
  useLayoutEffect(() => {
    selectionRef.current = selection;
  });

  const cardHandlers = useMemo<CardHandlers>(() => {
    const current = () => latest.current;
    return {
      addTask(card) {
        void current().openEditor(null, null, { listId: card.listId });
      },
      sort(cardId, sort) {
        const { sorts, onSortsChange } = current();
        onSortsChange({ ...sorts, [cardId]: sort });
      },
      rename(card) {
        if (card.listId !== null) setNamingList({ id: card.listId });
      },
      listReminder(card, name) {
        closeOpenMenus();
        setListReminderFor({ id: card.listId, name });
      },
      toggleArchive(card) {
        const { controller, run } = current();
        if (card.listId === null) return;
        const command: Command = {
          type: 'list.patch',
          id: card.listId,
          patch: { archived: !card.archived },
        };
        void run(() => need(controller.command)(command));
      },
      removeList(card) {
        const { controller, t } = current();
        if (card.listId === null) return;
        const id = card.listId;
        setConfirmation({
          title: t('lists.deleteList', 'Delete list'),
          message: `Delete "${card.name}"? All tasks and subtasks will move to My tasks. Reminders are kept.`,
          confirmLabel: t('common.delete', 'Delete'),
          variant: 'danger',
          action: () => need(controller.command)({ type: 'list.delete', id }),
        });
      },
      startSelection(scope) {
        setSelection({ scope, ids: new Set() });
      },
      setSelected(scope, ids, selected) {
        setSelection((current) => {
          if (!current || current.scope !== scope) return current;
          const next = new Set(current.ids);
          for (const id of ids) {
            if (selected) next.add(id);
            else next.delete(id);
          }
          return { scope, ids: next };
        });
      },
      deleteSelected() {
        const chosen = selectionRef.current;
        if (!chosen || chosen.ids.size === 0) return;
        const { workspace, controller, t } = current();
        const plan = planCompletedDeletion(workspace.tasks, chosen.ids);
        const k = chosen.ids.size;
        const { union, additional } = completedDeletionCounts(plan, k);
        const deleteLabel = t('common.delete', 'Delete');
        setConfirmation({
          title: t('tasks.deleteSelected', 'Delete selected tasks'),
          message:
            `${t('tasks.deleteSelectionQuestion', 'Delete selected completed tasks')}: ${k}. ` +
            `${t('tasks.additionalDescendants', 'Additional subtasks (including open or hidden tasks)')}: ${additional}. ` +
            t(
              'tasks.softDeleteSelection',
              'All these tasks will be soft-deleted. Other tasks will be kept.',
            ),
          confirmLabel: `${deleteLabel} (${union})`,
          variant: 'danger',
          action: async () => {
            let deleted = 0;
            try {
              for (const root of plan) {
                if (!controller.delete) throw new Error('DELETE_UNAVAILABLE');
                await controller.delete(root.id, root.confirmedIds);
                deleted += root.confirmedIds.length;
                const gone = new Set(root.confirmedIds);
                setSelection((selected) =>
                  selected
                    ? { ...selected, ids: new Set([...selected.ids].filter((id) => !gone.has(id))) }
                    : selected,
                );
              }
              setSelection(null);
            } catch {
              setError(
                `${t('tasks.bulkDeleteFailed', 'Deletion stopped. Tasks already deleted')}: ${deleted}. ` +
                  t(
                    'tasks.bulkDeleteRetry',
                    'The remaining selection was kept. Review current tasks and retry.',
                  ),
              );
            }
          },
        });
      },
      cancelSelection() {
        setSelection(null);
      },
    };
  }, [setConfirmation, setListReminderFor, setNamingList, setSelection, setError]);

  return { latest, rowHandlers, cardHandlers };
}
