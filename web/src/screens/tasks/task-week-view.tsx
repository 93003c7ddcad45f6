// The week layout of the tasks screen: seven day columns from a Monday with the tasks placed on
// each day and the routine occurrences the web service expects ("forecasts").
import { CalendarDays, ChevronLeft, ChevronRight, Plus } from 'lucide-react';
import { Fragment, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { useLanguage } from '../../i18n/language';
import { byCount } from '../../i18n/plural';
import { ColumnCountSelect, type ColumnChoice } from '../../kit/column-count-select';
import { ContentCardHeader } from '../../kit/content-card-header';
import { ModalDialog } from '../../kit/modal-dialog';
import {
  WeekPreviews,
  formatDateTime,
  mondayOf,
  type DateFormat,
  type TaskEntity,
  type TimeFormat,
} from '../../model';
import type { WorkspaceController } from '../../store/workspace-contract';
import { cardIdOf } from './task-board';
import {
  shiftWeek,
  shortWeekday,
  tasksByDay,
  weekDays,
  type Forecast,
} from './task-calendar-dates';
import { useMasonryRows } from '../../kit/use-masonry-rows';
import './task-week-view.css';

type Revisioned = { id: string; revision: number };

/** The service's revision of every task and routine: local edits leave it alone. */
export function syncedRevisionText(
  tasks: readonly Revisioned[],
  routines: readonly Revisioned[],
): string {
  return JSON.stringify([
    tasks.map((task) => [task.id, task.revision]),
    routines.map((routine) => [routine.id, routine.revision]),
  ]);
}

/**
 * A marker that moves only when the service's copy of the workspace has changed and nothing is
 * waiting to be pushed: the forecasts are asked for again once an edit has reached the service,
 * not at the edit itself, whose answer would predate it.
 */
export function useSyncedMarker(
  tasks: readonly Revisioned[],
  routines: readonly Revisioned[],
  pending: number,
): string {
  const text = useMemo(() => syncedRevisionText(tasks, routines), [tasks, routines]);
  const [synced, setSynced] = useState({ text, serial: 0 });
  if (pending === 0 && text !== synced.text) {
    setSynced({ text, serial: synced.serial + 1 });
  }
  return String(synced.serial);
}

interface WeekAnswer {
  account: string;
  start: string;
  timezone: string;
  previews: Forecast[];
}

interface ForecastRequest {
  controller?: Pick<WorkspaceController, 'loadWeek'>;
  accountKey: string;
  start: string;
  timezone: string;
  syncMarker: string;
  offline: boolean;
}

/**
 * The week's forecasts and whether they are unavailable. The last answer for the same account,
 * week and zone stays shown while a newer one loads, so a sync does not blank the week.
 */
export function useWeekForecasts({
  controller,
  accountKey,
  start,
  timezone,
  syncMarker,
  offline,
}: ForecastRequest): { previews: Forecast[]; unavailable: boolean } {
  const key = [accountKey, start, timezone, syncMarker].join(':');
  const [answer, setAnswer] = useState<WeekAnswer | null>(null);
  const [failedKey, setFailedKey] = useState<string | null>(null);
  const loadWeek = controller?.loadWeek;
  useEffect(() => {
    if (offline || !controller?.loadWeek) return;
    let current = true;
    controller
      .loadWeek(start)
      .then((result) => WeekPreviews.parse(result))
      .then(
        (result) => {
          if (!current) return;
          setAnswer({ account: accountKey, start, timezone, previews: result.previews });
          setFailedKey(null);
        },
        () => {
          if (current) setFailedKey(key);
        },
      );
    return () => {
      current = false;
    };
  }, [key, accountKey, start, timezone, controller, offline]);

  const failed = failedKey === key;
  const unavailable = offline || !loadWeek || failed;
  const shown =
    !offline &&
    !failed &&
    answer !== null &&
    answer.account === accountKey &&
    answer.start === start &&
    answer.timezone === timezone;
  return { previews: shown ? answer.previews : NO_FORECASTS, unavailable };
}

const NO_FORECASTS: Forecast[] = [];

export interface TaskWeekViewProps {
  /** The screen's task set, in its order. */
  tasks: readonly TaskEntity[];
  columns: ColumnChoice;
  onColumnsChange(columns: ColumnChoice): void;
  /** True when the header shows the column picker; the view then shows none. */
  externalColumns?: boolean;
  today: string;
  timezone: string;
  dateFormat: DateFormat;
  timeFormat: TimeFormat;
  offline: boolean;
  controller?: Pick<WorkspaceController, 'loadWeek'>;
  /** The account email. */
  accountKey: string;
  /** Moves when the service's copy of the workspace has changed (see `useSyncedMarker`). */
  syncMarker: string;
  renderTask(task: TaskEntity, day: string): ReactNode;
  renderCompleted(tasks: TaskEntity[], cardId: string, day: string): ReactNode;
  sorted(tasks: TaskEntity[], cardId: string): TaskEntity[];
  matchesPreview(forecast: Forecast): boolean;
  onCreateTask(day: string): void;
  createDisabled: boolean;
}

const NARROW_WINDOW = 900;

export function TaskWeekView({
  tasks,
  columns,
  onColumnsChange,
  externalColumns = false,
  today,
  timezone,
  dateFormat,
  timeFormat,
  offline,
  controller,
  accountKey,
  syncMarker,
  renderTask,
  renderCompleted,
  sorted,
  matchesPreview,
  onCreateTask,
  createDisabled,
}: TaskWeekViewProps) {
  const { t, locale } = useLanguage();
  const [first, setFirst] = useState(() => mondayOf(today));
  const [thisWeekPresses, setThisWeekPresses] = useState(0);
  const [openForecast, setOpenForecast] = useState<Forecast | null>(null);
  const grid = useRef<HTMLDivElement>(null);
  useMasonryRows(grid, `${first}:${columns}`);

  const { previews, unavailable } = useWeekForecasts({
    controller,
    accountKey,
    start: first,
    timezone,
    syncMarker,
    offline,
  });
  const forecasts = useMemo(() => previews.filter(matchesPreview), [previews, matchesPreview]);

  const days = useMemo(() => weekDays(first), [first]);
  const placed = useMemo(() => tasksByDay(tasks, timezone, true, today), [tasks, timezone, today]);
  const formatDate = (date: string) => formatDateTime(date, timezone, dateFormat, timeFormat);
  const from = formatDate(days[0]);
  const to = formatDate(days[days.length - 1]);
  const showsToday = days.includes(today);

  // On a narrow window the days stack, so today's column is brought to the top.
  useEffect(() => {
    if (!showsToday || window.innerWidth > NARROW_WINDOW) return;
    const frame = requestAnimationFrame(() => {
      const column = grid.current?.querySelector<HTMLElement>('.week-today');
      const scroller = grid.current?.closest<HTMLElement>('.workspace');
      if (!column || !scroller) return;
      const offset = column.getBoundingClientRect().top - scroller.getBoundingClientRect().top;
      scroller.scrollTop += offset - 12;
    });
    return () => cancelAnimationFrame(frame);
  }, [showsToday, thisWeekPresses]);

  const previous = shiftWeek(first, -1);
  const next = shiftWeek(first, 1);
  const createLabel = t('tasks.createTask', 'Create task');

  return (
    <section className="task-week" aria-label={t('week.title', 'Week')}>
      <header className="week-header">
        <div className="week-range">
          <CalendarDays aria-hidden="true" size={18} />
          {/* Where the header is narrow, the range breaks between its two dates, never in one. */}
          <h2 aria-live="polite">
            <span>{`${from} –`}</span> <span>{to}</span>
          </h2>
        </div>
        <fieldset className="week-navigation">
          <legend className="talvor-visually-hidden">
            {t('week.navigation', 'Week navigation')}
          </legend>
          {externalColumns ? null : (
            <ColumnCountSelect value={columns} onChange={onColumnsChange} />
          )}
          <button
            type="button"
            className="secondary-button week-this-week"
            onClick={() => {
              setFirst(mondayOf(today));
              setThisWeekPresses((count) => count + 1);
            }}
          >
            {t('week.thisWeek', 'This week')}
          </button>
          <button
            type="button"
            className="icon-button"
            aria-label={t('week.previous', 'Previous week')}
            title={t('week.previous', 'Previous week')}
            disabled={previous === null}
            onClick={() => previous && setFirst(previous)}
          >
            <ChevronLeft aria-hidden="true" size={18} />
          </button>
          <button
            type="button"
            className="icon-button"
            aria-label={t('week.next', 'Next week')}
            title={t('week.next', 'Next week')}
            disabled={next === null}
            onClick={() => next && setFirst(next)}
          >
            <ChevronRight aria-hidden="true" size={18} />
          </button>
        </fieldset>
      </header>
      {unavailable || offline ? (
        <p className="week-unavailable" role="status">
          {t('week.unavailable', 'Routine forecasts are unavailable. Your saved tasks are shown.')}
        </p>
      ) : null}
      <div className="week-grid" data-columns={columns} ref={grid}>
        {days.map((day) => {
          const ordered = groupedByCard(placed.get(day) ?? NO_TASKS, sorted);
          const open = ordered.filter((task) => task.status === 'open');
          const completed = ordered.filter((task) => task.status !== 'open');
          const dayForecasts = forecasts.filter((forecast) => forecast.period === day);
          const count = ordered.length + dayForecasts.length;
          const isToday = day === today;
          const weekday = shortWeekday(day, locale);
          const date = formatDate(day);
          const dayCreateLabel = `${createLabel} · ${date}`;
          return (
            <section
              key={day}
              className={isToday ? 'week-day week-today' : 'week-day'}
              aria-label={`${weekday}, ${date}`}
            >
              <ContentCardHeader
                level={3}
                tone={isToday ? 'accent' : 'neutral'}
                aria-current={isToday ? 'date' : undefined}
                title={
                  <>
                    <span className="week-day-name">{weekday}</span>{' '}
                    <time dateTime={day}>{date}</time>
                  </>
                }
                count={count}
                countLabel={byCount(count, t('nav.tasksOne', 'Task'), t('nav.tasks', 'Tasks'))}
                actions={
                  <button
                    type="button"
                    className="icon-button week-create-task"
                    aria-label={dayCreateLabel}
                    title={dayCreateLabel}
                    disabled={createDisabled}
                    onClick={() => {
                      if (!createDisabled) onCreateTask(day);
                    }}
                  >
                    <Plus aria-hidden="true" size={16} />
                  </button>
                }
              />
              {count === 0 ? <p className="week-empty">{t('week.empty', 'No tasks')}</p> : null}
              {open.length > 0 ? (
                <ul className="task-list week-task-list">
                  {open.map((task) => (
                    <Fragment key={task.id}>{renderTask(task, day)}</Fragment>
                  ))}
                </ul>
              ) : null}
              {completed.length > 0 ? renderCompleted(completed, `week:${day}`, day) : null}
              {dayForecasts.length > 0 ? (
                <div className="week-forecasts">
                  {dayForecasts.map((forecast) => (
                    <button
                      key={`${forecast.routineId}:${forecast.period}`}
                      type="button"
                      className="week-forecast"
                      onClick={() => setOpenForecast(forecast)}
                    >
                      <span className="week-forecast-title">{forecast.title}</span>
                      <small className="week-forecast-mark">{t('week.expected', 'Expected')}</small>
                    </button>
                  ))}
                </div>
              ) : null}
            </section>
          );
        })}
      </div>
      <ModalDialog
        isOpen={openForecast !== null}
        onClose={() => setOpenForecast(null)}
        title={openForecast?.title}
        icon={<CalendarDays size={18} />}
        className="week-forecast-dialog"
        size="sm"
      >
        {openForecast ? (
          <>
            <p className="week-forecast-when">
              {`${t('week.expected', 'Expected')} · ${formatDateTime(
                openForecast.due,
                timezone,
                dateFormat,
                timeFormat,
              )}`}
            </p>
            {openForecast.description ? (
              <p className="week-forecast-description">{openForecast.description}</p>
            ) : null}
          </>
        ) : null}
      </ModalDialog>
    </section>
  );
}

const NO_TASKS: TaskEntity[] = [];

/** A day's tasks grouped by card in the order the cards first occur, each group sorted. */
function groupedByCard(
  tasks: readonly TaskEntity[],
  sorted: (tasks: TaskEntity[], cardId: string) => TaskEntity[],
): TaskEntity[] {
  const groups = new Map<string, TaskEntity[]>();
  for (const task of tasks) {
    const cardId = cardIdOf(task.listId);
    const group = groups.get(cardId);
    if (group) group.push(task);
    else groups.set(cardId, [task]);
  }
  return [...groups].flatMap(([cardId, group]) => sorted(group, cardId));
}
