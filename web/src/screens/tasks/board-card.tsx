// The board layout's parts: a list card whose rows are drawn in steps, a task row wired to the
// screen's handlers, and a card's completed group with its selection for bulk deletion.
import { Bell, CheckCircle2, Folder, Pencil, Plus, Trash2 } from 'lucide-react';
import {
  memo,
  useEffect,
  useMemo,
  useRef,
  useState,
  type PointerEvent,
  type ReactNode,
} from 'react';
import { useLanguage } from '../../i18n/language';
import { byCount } from '../../i18n/plural';
import { ActionsMenu, type MenuAction } from '../../kit/actions-menu';
import { CardDragHandle } from '../../kit/sortable-cards';
import type { DateFormat, Priority, TaskEntity, TimeFormat } from '../../model';
import type { CardSort } from '../screen-props';
import { MY_TASKS_CARD_ID, sortCardTasks, type BoardCard } from './task-board';
import { MenuChoiceGroup, TaskRow, type TaskRowSelection } from './task-row';
import '../../kit/list-card.css';

// Rows are drawn in steps: the first ones of every card at once, the rest as the card scrolls
// into view (or on "Show more"), so a board of thousands of tasks opens without drawing them all.
const FIRST_ROWS = 12;
const MORE_ROWS = 60;
/**
 * The cards of the board's first row draw their rows at once; the others draw theirs once they
 * come within this distance of the viewport, so a large board's first frame (and each keystroke
 * in the search) builds only the rows that can be seen.
 */
const NEAR_VIEWPORT = '200px 0px';
/** The height kept for a row not drawn yet, near a drawn row's. */
const ROW_ESTIMATE = 48;

export const fill = (template: string, values: Record<string, string | number>) =>
  Object.entries(values).reduce(
    (text, [name, value]) => text.replaceAll(`{{${name}}}`, String(value)),
    template,
  );

export interface RowHandlers {
  toggleComplete(task: TaskEntity): void;
  select(id: string): void;
  toggleStar(task: TaskEntity): void;
  edit(task: TaskEntity): void;
  remove(task: TaskEntity): void;
  addSubtask(task: TaskEntity): void;
  setPriority(task: TaskEntity, priority: Priority): void;
}

export interface CardHandlers {
  addTask(card: BoardCard): void;
  sort(cardId: string, sort: CardSort): void;
  rename(card: BoardCard): void;
  listReminder(card: BoardCard, name: string): void;
  toggleArchive(card: BoardCard): void;
  removeList(card: BoardCard): void;
  startSelection(scope: string): void;
  setSelected(scope: string, ids: readonly string[], selected: boolean): void;
  deleteSelected(): void;
  cancelSelection(): void;
}

export interface RowContext {
  timezone: string;
  now: string;
  dateFormat: DateFormat;
  timeFormat: TimeFormat;
  busy: boolean;
  canDelete: boolean;
  handlers: RowHandlers;
}

export const EMPTY_TASKS: TaskEntity[] = [];

export interface CardDrag {
  start(event: PointerEvent<HTMLButtonElement>, id: string): void;
  move(id: string, step: number): void;
}

interface ListCardProps {
  card: BoardCard;
  tasks: readonly TaskEntity[];
  sort: CardSort;
  rows: RowContext;
  canCreate: boolean;
  canCommand: boolean;
  /** The card's list has a daily reminder. */
  remindersOn: boolean;
  /** The card is the one being dragged: its place holder stays in the grid. */
  dragging: boolean;
  drag: CardDrag;
  fewerPriorities: boolean;
  handlers: CardHandlers;
  scope: string;
  /** The selected ids when this card's completed group is in selection mode, else null. */
  selected: ReadonlySet<string> | null;
  /** Whether the card draws its rows at once, before it has been near the viewport. */
  eager: boolean;
}

export const ListCard = memo(function ListCard({
  card,
  eager,
  tasks,
  sort,
  rows,
  canCreate,
  canCommand,
  remindersOn,
  dragging,
  drag,
  fewerPriorities,
  handlers,
  scope,
  selected,
}: ListCardProps) {
  const { t } = useLanguage();
  const { busy } = rows;
  const section = useRef<HTMLElement>(null);
  const [seen, setSeen] = useState(false);
  const drawn = seen || eager || typeof IntersectionObserver !== 'function';
  useEffect(() => {
    const node = section.current;
    if (drawn || !node) return;
    const observer = new IntersectionObserver(
      (entries) => {
        if (entries.some((entry) => entry.isIntersecting)) setSeen(true);
      },
      { rootMargin: NEAR_VIEWPORT },
    );
    observer.observe(node);
    return () => observer.disconnect();
  }, [drawn]);
  const open = useMemo(
    () =>
      sortCardTasks(
        tasks.filter((task) => task.status === 'open'),
        sort,
        rows.timezone,
      ),
    [tasks, sort, rows.timezone],
  );
  const completed = useMemo(
    () =>
      sortCardTasks(
        tasks.filter((task) => task.status === 'completed'),
        sort,
        rows.timezone,
      ),
    [tasks, sort, rows.timezone],
  );
  const name = card.id === MY_TASKS_CARD_ID ? t('tasks.myTasks', 'My tasks') : card.name;
  const addLabel = `Add task to ${name}`;

  const menuActions: MenuAction[] =
    card.listId === null
      ? []
      : [
          {
            key: 'rename',
            icon: <Pencil aria-hidden="true" size={16} />,
            label: t('lists.renameList', 'Rename list'),
            disabled: busy,
            onClick: () => handlers.rename(card),
          },
          {
            key: 'archive',
            icon: <Folder aria-hidden="true" size={16} />,
            label: card.archived
              ? t('lists.restoreList', 'Restore list')
              : t('lists.archiveList', 'Archive list'),
            disabled: busy || !canCommand,
            onClick: () => handlers.toggleArchive(card),
          },
          {
            key: 'delete',
            icon: <Trash2 aria-hidden="true" size={16} />,
            label: t('lists.deleteList', 'Delete list'),
            destructive: true,
            disabled: busy || !canCommand,
            onClick: () => handlers.removeList(card),
          },
        ];

  return (
    <section
      ref={section}
      className={dragging ? 'list-card sortable-card-placeholder' : 'list-card'}
      inert={dragging}
      data-card-id={card.id}
      data-list-id={card.id}
      data-list-color={card.color ?? undefined}
      aria-label={`${name} list`}
    >
      <header className="list-card-header">
        <h2 className="list-card-title">
          <span className="list-card-name">{name}</span>
          {card.archived ? (
            <span className="list-card-badge">{t('common.archived', 'Archived')}</span>
          ) : null}
        </h2>
        <div className="list-card-actions">
          <CardDragHandle
            label={`${t('dashboard.dragToReorder', 'Drag to reorder; use arrow keys to move')}: ${name}`}
            onPointerDown={(event) => drag.start(event, card.id)}
            onMove={(step) => drag.move(card.id, step)}
          />
          <button
            type="button"
            className="icon-button list-card-add"
            aria-label={addLabel}
            title={addLabel}
            disabled={busy || !canCreate || card.archived}
            onClick={() => handlers.addTask(card)}
          >
            <Plus aria-hidden="true" size={16} />
          </button>
          <button
            type="button"
            className={
              remindersOn
                ? 'icon-button list-card-reminder reminder-enabled'
                : 'icon-button list-card-reminder'
            }
            aria-label={`Reminders for ${name}`}
            title="List reminder"
            disabled={busy || !canCommand || card.archived}
            onClick={() => handlers.listReminder(card, name)}
          >
            <Bell aria-hidden="true" size={16} />
          </button>
          <ActionsMenu
            className="list-card-menu"
            popoverClassName="list-card-options"
            label={`Options for ${name}`}
            actions={menuActions}
          >
            <MenuChoiceGroup<CardSort>
              label={t('tasks.sortTasks', 'Sort tasks')}
              name={`sort-${card.id}`}
              value={sort}
              options={[
                { value: 'created', label: t('tasks.newestFirst', 'Newest first') },
                { value: 'title', label: t('tasks.taskTitle', 'Title') },
                { value: 'due', label: t('tasks.deadline', 'Deadline') },
              ]}
              onChange={(value) => handlers.sort(card.id, value)}
            />
          </ActionsMenu>
        </div>
      </header>
      {open.length > 0 ? (
        <ul className="task-list">
          <IncrementalRows
            tasks={open}
            drawn={drawn}
            render={(task) => (
              <BoardRow key={task.id} task={task} rows={rows} canCreate={canCreate} />
            )}
          />
        </ul>
      ) : null}
      {open.length === 0 && completed.length === 0 ? (
        <div className="list-card-empty">
          {fewerPriorities ? (
            <>
              <p className="list-card-empty-title">
                {t('tasks.tryAnotherFilter', 'Try another priority filter or create a new task.')}
              </p>
              <p className="list-card-empty-hint">
                {t('tasks.tryAnotherFilter', 'Try another priority filter or create a new task.')}
              </p>
            </>
          ) : (
            <>
              <p className="list-card-empty-title">
                {t('tasks.noPendingTasks', 'No pending tasks')}
              </p>
              <p className="list-card-empty-hint">{t('tasks.createTask', 'Create task')}</p>
            </>
          )}
        </div>
      ) : null}
      <CompletedGroup
        tasks={completed}
        drawn={drawn}
        scope={scope}
        selected={selected}
        rows={rows}
        canCreate={canCreate}
        handlers={handlers}
      />
    </section>
  );
});

/** A row of the board, with the actions menu and the screen's handlers. */
export function BoardRow({
  task,
  rows,
  canCreate,
  selection,
  showPlanned = false,
}: {
  task: TaskEntity;
  rows: RowContext;
  canCreate: boolean;
  selection?: TaskRowSelection;
  showPlanned?: boolean;
}) {
  const { handlers } = rows;
  return (
    <TaskRow
      task={task}
      timezone={rows.timezone}
      now={rows.now}
      userDateFormat={rows.dateFormat}
      userTimeFormat={rows.timeFormat}
      disabled={rows.busy}
      selection={selection}
      onToggleComplete={handlers.toggleComplete}
      onSelectTask={handlers.select}
      onToggleStar={handlers.toggleStar}
      onEditTask={handlers.edit}
      onDeleteTask={rows.canDelete ? handlers.remove : undefined}
      onAddSubtask={canCreate ? handlers.addSubtask : undefined}
      onTogglePriority={handlers.setPriority}
      showActionsMenu
      showPlanned={showPlanned}
    />
  );
}

export function CompletedGroup({
  tasks,
  drawn,
  scope,
  selected,
  rows,
  canCreate,
  handlers,
}: {
  tasks: readonly TaskEntity[];
  drawn: boolean;
  scope: string;
  selected: ReadonlySet<string> | null;
  rows: RowContext;
  canCreate: boolean;
  handlers: CardHandlers;
}) {
  const { t } = useLanguage();
  const details = useRef<HTMLDetailsElement>(null);
  const selectAll = useRef<HTMLInputElement>(null);
  const selecting = selected !== null;
  const chosen = selected ? tasks.filter((task) => selected.has(task.id)).length : 0;
  const all = selecting && tasks.length > 0 && chosen === tasks.length;
  const some = chosen > 0 && !all;
  useEffect(() => {
    if (selectAll.current) selectAll.current.indeterminate = some;
  }, [some, selecting]);
  if (tasks.length === 0) return null;
  const { busy, canDelete } = rows;
  const deleteLabel = `${t('tasks.deleteSelected', 'Delete selected tasks')} (${chosen})`;
  return (
    <details ref={details} className="completed-group" open>
      <summary>
        <CheckCircle2 aria-hidden="true" size={15} />
        <span>{`${t('tasks.completed', 'Completed')} (${tasks.length})`}</span>
        {selecting ? null : (
          <button
            type="button"
            className="completed-group-select"
            aria-label={t('tasks.selectTasks', 'Select tasks')}
            disabled={busy || !canDelete}
            onClick={(event) => {
              event.preventDefault();
              if (details.current) details.current.open = true;
              handlers.startSelection(scope);
              requestAnimationFrame(() => selectAll.current?.focus());
            }}
          >
            {t('tasks.select', 'Select')}
          </button>
        )}
      </summary>
      {selecting ? (
        <div className="completed-group-toolbar">
          <label className="completed-group-all">
            <input
              ref={selectAll}
              type="checkbox"
              checked={all}
              disabled={busy || !canDelete}
              onChange={() =>
                handlers.setSelected(
                  scope,
                  tasks.map((task) => task.id),
                  !all,
                )
              }
            />
            {all ? t('tasks.unselectAll', 'Unselect all') : t('tasks.selectAll', 'Select all')}
          </label>
          <button
            type="button"
            className="icon-button destructive-icon-button"
            aria-label={deleteLabel}
            title={deleteLabel}
            disabled={busy || !canDelete || chosen === 0}
            onClick={() => handlers.deleteSelected()}
          >
            <Trash2 aria-hidden="true" size={16} />
          </button>
          <button
            type="button"
            className="secondary-button"
            onClick={() => handlers.cancelSelection()}
          >
            {t('tasks.cancelSelection', 'Cancel selection')}
          </button>
        </div>
      ) : null}
      <ul className="task-list completed-task-list">
        <IncrementalRows
          tasks={tasks}
          drawn={drawn}
          render={(task) => (
            <BoardRow
              key={task.id}
              task={task}
              rows={rows}
              canCreate={canCreate}
              selection={
                selecting && rows.canDelete
                  ? {
                      checked: selected.has(task.id),
                      onChange: (checked) => handlers.setSelected(scope, [task.id], checked),
                    }
                  : undefined
              }
            />
          )}
        />
      </ul>
    </details>
  );
}

/**
 * The first rows of a long list, and more as its end comes into view or on request. Until the
 * list is `drawn`, the room of its first rows is kept empty.
 */
function IncrementalRows({
  tasks,
  drawn,
  render,
}: {
  tasks: readonly TaskEntity[];
  drawn: boolean;
  render: (task: TaskEntity) => ReactNode;
}) {
  const { t } = useLanguage();
  const [limit, setLimit] = useState(FIRST_ROWS);
  const more = useRef<HTMLButtonElement>(null);
  const remaining = tasks.length - limit;
  const hasMore = remaining > 0;
  useEffect(() => {
    const button = more.current;
    if (!button || typeof IntersectionObserver !== 'function') return;
    const observer = new IntersectionObserver(
      (entries) => {
        if (entries.some((entry) => entry.isIntersecting)) setLimit((shown) => shown + MORE_ROWS);
      },
      { rootMargin: '400px 0px' },
    );
    observer.observe(button);
    return () => observer.disconnect();
  }, [hasMore, limit, drawn]);
  if (!drawn) {
    return (
      <li
        className="task-list-pending"
        aria-hidden="true"
        style={{ height: Math.min(tasks.length, limit) * ROW_ESTIMATE }}
      />
    );
  }
  return (
    <>
      {tasks.slice(0, limit).map(render)}
      {remaining > 0 ? (
        <li className="task-list-more">
          <button
            ref={more}
            type="button"
            className="task-list-more-button"
            onClick={() => setLimit((shown) => shown + MORE_ROWS)}
          >
            {fill(
              byCount(
                remaining,
                t('tasks.showMoreTasksOne', 'Show {{count}} more task'),
                t('tasks.showMoreTasks', 'Show {{count}} more tasks'),
              ),
              { count: remaining },
            )}
          </button>
        </li>
      ) : null}
    </>
  );
}
