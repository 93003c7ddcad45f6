// The cards under an assistant reply: what it found, created, changed, deleted or proposes to
// change, with the controls that open, edit, tick, delete, refresh or confirm those items.
import {
  AlertTriangle,
  Bell,
  CheckCircle2,
  Circle,
  FileText,
  ListChecks,
  ListTodo,
  Repeat,
  Star,
  Trash2,
} from 'lucide-react';
import { useCallback, useRef, useState, type ReactNode } from 'react';
import { v7 as uuidv7 } from 'uuid';
import { useLanguage } from '../../i18n/language';
import { byCount } from '../../i18n/plural';
import { ConfirmDialog } from '../../kit/confirm-dialog';
import { useNow } from '../../kit/use-now';
import { markdownExcerpt } from '../../content/markdown';
import { repeatText, todayIn } from '../../content/reminders/reminder-schedule';
import {
  reminderEntryDueDate,
  reminderEntryOccurrenceFor,
  type DateFormat,
  type TimeFormat,
} from '../../model';
import type { AssistantAction } from '../chat-types';
import { assistantErrorText } from './assistant-error-text';
import { EditResultButton, OpenResultArea, ResultCard, ResultsPanel } from './result-card';
import {
  MAX_LIST_ROWS,
  NOTE_PREVIEW_LIMIT,
  cardKind,
  countLabel,
  displayDate,
  displayDue,
  displayInstant,
  entityPlural,
  filterTitle,
  hasCard,
  isDeletedResult,
  isOverdueResult,
  isRecord,
  localDueParts,
  noteChips,
  noteResults,
  readDue,
  recordsOf,
  reminderChips,
  reminderCountLabel,
  reminderResults,
  rowItem,
  savedItem,
  taskChips,
  usableZone,
  type DisplayFormats,
  type Named,
  type ResultItem,
  type Translate,
} from './result-items';
import '../../kit/priority-dot.css';
import './action-cards.css';

type Loose = Record<string, unknown>;

export interface ActionCardsCallbacks {
  onInspectItem?: (item: ResultItem) => void;
  onEditItem?: (item: ResultItem) => void;
  /** Resolves when the item is deleted; rejects with the failure to show. */
  onDeleteItem?: (item: ResultItem, operationId: string) => Promise<void>;
  onToggleTaskStatus?: (taskId: string, status: string | undefined, revision?: number) => unknown;
  /** `index` is the action's place in the reply's actions. */
  onRefreshResults?: (action: AssistantAction, index: number) => Promise<void> | void;
  /** Resolves once the update is applied; the Confirm button stays disabled until then. */
  onConfirmUpdate?: (action: AssistantAction) => Promise<void> | void;
  onCancelUpdate?: (action: AssistantAction) => void;
}

export interface ActionCardsProps extends ActionCardsCallbacks {
  /** The reply's `data.actions`; anything that is not an array of records reads as none. */
  actions: unknown;
  userTimezone?: string | null;
  userDateFormat?: DateFormat;
  userTimeFormat?: TimeFormat;
  reminderGroups?: readonly Named[];
  noteGroups?: readonly Named[];
  documentGroups?: readonly Named[];
  tags?: readonly Named[];
}

interface CardContext extends ActionCardsCallbacks {
  t: Translate;
  locale: string;
  formats: DisplayFormats;
  /** The account's own zone when it is known; reminders otherwise use their own. */
  accountZone: string | null;
  now: number;
  reminderGroups: readonly Named[];
  noteGroups: readonly Named[];
  documentGroups: readonly Named[];
  tags: readonly Named[];
}

const NONE: readonly Named[] = [];

export function ActionCards({
  actions,
  userTimezone,
  userDateFormat = 'DD/MM/YYYY',
  userTimeFormat = '24h',
  reminderGroups = NONE,
  noteGroups = NONE,
  documentGroups = NONE,
  tags = NONE,
  ...callbacks
}: ActionCardsProps) {
  const { t, locale } = useLanguage();
  const nowText = useNow();
  const list = recordsOf(actions) as AssistantAction[];
  const indexed = list
    .map((action, index) => ({ action, index }))
    .filter(({ action }) => hasCard(action) && cardKind(action) !== null);
  if (indexed.length === 0) return null;
  const context: CardContext = {
    ...callbacks,
    t,
    locale,
    formats: {
      timezone: usableZone(userTimezone),
      dateFormat: userDateFormat,
      timeFormat: userTimeFormat,
    },
    accountZone: userTimezone && usableZone(userTimezone) === userTimezone ? userTimezone : null,
    now: Date.parse(nowText),
    reminderGroups,
    noteGroups,
    documentGroups,
    tags,
  };
  return (
    <div className="action-cards">
      {indexed.map(({ action, index }) => (
        <ActionCard key={index} action={action} index={index} context={context} />
      ))}
    </div>
  );
}

function ActionCard({
  action,
  index,
  context,
}: {
  action: AssistantAction;
  index: number;
  context: CardContext;
}) {
  const { t } = context;
  switch (cardKind(action)) {
    case 'failed':
      return (
        <div className="action-card-failed" role="alert">
          <AlertTriangle size={16} aria-hidden="true" />
          {action.error === 'LOCAL_ACTION_NOT_CONFIRMED'
            ? t(
                'ai.localActionUnconfirmed',
                'This device has not confirmed this action. Use View latest or Find to check your current data before creating it again.',
              )
            : t('ai.actionFailed', 'Action failed. Please retry.')}
        </div>
      );
    case 'reminders':
      return <ReminderResults action={action} index={index} context={context} />;
    case 'notes':
      return <NoteResults action={action} index={index} context={context} />;
    case 'saved':
      return <SavedCard action={action} context={context} />;
    case 'tasks':
      return <TaskResults action={action} index={index} context={context} />;
    case 'update':
      return <UpdateCard action={action} context={context} />;
    case 'deleted':
      return (
        <ResultCard
          className="is-deleted-card"
          icons={<Trash2 size={16} aria-hidden="true" />}
          title={t('ai.deletedFromSystem', 'Deleted from the system')}
          status={
            <span className="result-badge tone-danger">{t('common.deleted', 'Deleted')}</span>
          }
        />
      );
    default:
      return null;
  }
}

function TypeIcon({ type }: { type: string | undefined }) {
  if (type === 'routine') return <Repeat size={16} aria-hidden="true" />;
  if (type === 'note' || type === 'document') return <FileText size={16} aria-hidden="true" />;
  if (type === 'list') return <ListChecks size={16} aria-hidden="true" />;
  if (type === 'reminder') return <Bell size={16} aria-hidden="true" />;
  return <ListTodo size={16} aria-hidden="true" />;
}

const PRIORITY_WORDS: Record<string, [string, string]> = {
  high: ['tasks.priorityHigh', 'High'],
  medium: ['tasks.priorityMedium', 'Medium'],
  low: ['tasks.priorityLow', 'Low'],
};

function priorityLabel(priority: string, t: Translate): string {
  const word = PRIORITY_WORDS[priority];
  return word ? t(word[0], word[1]) : priority;
}

function clockText(time: string, format: TimeFormat): string {
  if (format === '24h') return time;
  const [hours, minutes] = time.split(':').map(Number);
  if (!Number.isFinite(hours) || !Number.isFinite(minutes)) return time;
  return `${hours % 12 === 0 ? 12 : hours % 12}:${String(minutes).padStart(2, '0')} ${hours < 12 ? 'AM' : 'PM'}`;
}

/** The local date of an item, and its local time when `withTime`, in the account's formats. */
function itemDateText(
  date: string | null | undefined,
  time: string | null | undefined,
  withTime: boolean,
  formats: DisplayFormats,
) {
  if (!date) return null;
  const day = displayDate(date, formats);
  return withTime && time ? `${day} ${clockText(time, formats.timeFormat)}` : day;
}

function SavedCard({ action, context }: { action: AssistantAction; context: CardContext }) {
  const { t, formats } = context;
  const data = isRecord(action.data) ? action.data : {};
  const item = savedItem(action, formats.timezone);
  const type = action.type ?? 'task';
  const open = context.onInspectItem;
  const edit = context.onEditItem ?? context.onInspectItem;
  const description = item.description?.trim();
  let dateText: string | null = null;
  if (type !== 'note') {
    dateText =
      type === 'routine'
        ? typeof data.activeFrom === 'string'
          ? displayDate(data.activeFrom, formats)
          : null
        : itemDateText(item.due_date, item.due_time, type === 'task', formats);
    dateText ??= t('ai.noDateSet', 'No date set');
  }
  const chips: ReactNode[] = [];
  const scheduled = localDueParts(readDue(data.scheduled), formats.timezone).date;
  if (type === 'task' && !item.due_date && scheduled)
    chips.push(
      <span
        key="sched"
        className="result-chip tone-mono"
      >{`Sched: ${displayDate(scheduled, formats)}`}</span>,
    );
  if (type === 'routine') {
    const cron = typeof data.cron === 'string' && data.cron ? ` (${data.cron})` : '';
    chips.push(
      <span key="frequency" className="result-chip">{`${item.frequency || 'daily'}${cron}`}</span>,
    );
  }
  if (item.priority && item.priority !== 'none')
    chips.push(
      <span key="priority" className={`result-chip priority-chip priority-${item.priority}`}>
        {priorityLabel(item.priority, t)}
      </span>,
    );
  if (item.starred)
    chips.push(
      <span key="starred" className="result-chip tone-accent">
        {t('tasks.starred', 'Starred')}
      </span>,
    );
  for (const [position, tag] of (item.tags ?? []).entries())
    chips.push(<span key={`tag-${position}`} className="result-chip">{`#${tag}`}</span>);
  return (
    <ResultCard
      className="is-saved-card"
      open={open ? <OpenResultArea title={item.title} onOpen={() => open(item)} /> : undefined}
      icons={<TypeIcon type={type} />}
      title={item.title}
      status={<span className="result-badge tone-success">{t('chat.saved', 'Saved')}</span>}
      actions={
        edit ? <EditResultButton title={item.title} onClick={() => edit(item)} /> : undefined
      }
      preview={description ? <p className="result-card-clamp">{description}</p> : undefined}
      metadata={
        dateText !== null || chips.length > 0 ? (
          <>
            {dateText !== null ? <span className="result-card-date">{dateText}</span> : null}
            {chips}
          </>
        ) : undefined
      }
    />
  );
}

/** Writes a proposal's value as plain text: dates as dates, lists joined, records as JSON. */
function valueText(value: unknown, empty: string, formats: DisplayFormats): string {
  if (value === undefined || value === null || value === '') return empty;
  if (typeof value === 'string' || typeof value === 'number' || typeof value === 'boolean')
    return String(value);
  if (Array.isArray(value)) return value.length === 0 ? empty : value.map(String).join(', ');
  const due = readDue(value);
  if (due) return displayDue(due, formats);
  return JSON.stringify(value);
}

function UpdateCard({ action, context }: { action: AssistantAction; context: CardContext }) {
  const { t, formats, locale } = context;
  const [confirming, setConfirming] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);
  const running = useRef(false);
  const data = isRecord(action.data) ? action.data : {};
  const before = isRecord(action.before) ? action.before : {};
  const type = action.type ?? 'task';
  const id = typeof action.id === 'string' ? action.id : '';
  const title =
    (typeof data.title === 'string' && data.title) ||
    (typeof before.title === 'string' && before.title) ||
    (id ? `Item #${id.slice(0, 8)}` : 'Item');
  const proposal = action.saved === false;
  const merged = { ...before, ...data };
  let dateText: string | null = null;
  if (type !== 'note') {
    if (type === 'routine')
      dateText =
        typeof merged.activeFrom === 'string' ? displayDate(merged.activeFrom, formats) : null;
    else {
      const due = localDueParts(readDue(merged.due), formats.timezone);
      const date = (typeof merged.due_date === 'string' && merged.due_date) || due.date;
      const time = (typeof merged.due_time === 'string' && merged.due_time) || due.time;
      dateText = itemDateText(date, time, type === 'task', formats);
    }
    dateText ??= t('ai.noDateSet', 'No date set');
  }
  const item: ResultItem = {
    type,
    id,
    title,
    snapshot: merged,
    ...(typeof action.revision === 'number' ? { revision: action.revision } : {}),
  };
  const empty = t('common.empty', '(empty)');
  const confirm = context.onConfirmUpdate;
  const cancel = context.onCancelUpdate;
  const runConfirm = useCallback(async () => {
    // A second click while the first runs would send a second operation for the same change.
    if (!confirm || running.current) return;
    running.current = true;
    setConfirming(true);
    setFailure(null);
    try {
      await confirm(action);
    } catch (error) {
      setFailure(assistantErrorText(error, locale));
    } finally {
      running.current = false;
      setConfirming(false);
    }
  }, [action, confirm, locale]);
  return (
    <ResultCard
      className={proposal ? 'is-proposal-card' : 'is-updated-card'}
      icons={<TypeIcon type={type} />}
      title={`${proposal ? t('ai.proposedUpdate', 'Proposed update for') : t('ai.updated', 'Updated')} ${entityPlural(type, t, true)}: ${title}`}
      status={
        <span className={`result-badge ${proposal ? 'tone-accent' : 'tone-success'}`}>
          {proposal ? t('common.review', 'Review') : t('common.success', 'Success')}
        </span>
      }
      actions={
        id && context.onEditItem ? (
          <EditResultButton title={title} onClick={() => context.onEditItem?.(item)} />
        ) : undefined
      }
      metadata={
        dateText !== null ? <span className="result-card-date">{dateText}</span> : undefined
      }
      footer={
        proposal ? (
          <div className="update-proposal">
            <ul className="update-proposal-changes">
              {Object.entries(data).map(([field, value]) => (
                <li key={field}>
                  <span className="update-proposal-field">{field}:</span>{' '}
                  <span className="update-proposal-before">
                    {valueText(before[field], empty, formats)}
                  </span>
                  {' →'}{' '}
                  <span className="update-proposal-after">{valueText(value, empty, formats)}</span>
                </li>
              ))}
            </ul>
            {failure ? (
              <p className="update-proposal-error" role="alert">
                {failure}
              </p>
            ) : null}
            <div className="update-proposal-buttons">
              <button
                type="button"
                className="secondary-button"
                disabled={!cancel || confirming}
                onClick={() => cancel?.(action)}
              >
                {t('common.cancel', 'Cancel')}
              </button>
              <button
                type="button"
                className="primary-button"
                disabled={!confirm || confirming}
                aria-busy={confirming || undefined}
                onClick={() => void runConfirm()}
              >
                {t('common.confirm', 'Confirm')}
              </button>
            </div>
          </div>
        ) : undefined
      }
    />
  );
}

/** The refresh state of a results panel: running, and the failure of the last attempt. */
function useRefresh(
  action: AssistantAction,
  index: number,
  context: CardContext,
  offered: boolean,
) {
  const [refreshing, setRefreshing] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const refresh = context.onRefreshResults;
  if (!offered) return { refresh: undefined, error: null };
  const onRefresh = refresh
    ? async () => {
        setRefreshing(true);
        setError(null);
        try {
          await refresh(action, index);
        } catch (failure) {
          setError(assistantErrorText(failure, context.locale));
        } finally {
          setRefreshing(false);
        }
      }
    : null;
  return {
    refresh: { onRefresh: onRefresh ? () => void onRefresh() : null, refreshing },
    error,
  };
}

interface PendingDelete {
  item: ResultItem;
  operationId: string;
  error: string | null;
  running: boolean;
}

/**
 * A delete confirmation: the operation id is made when the dialog opens and kept for every retry,
 * so a retried deletion that already happened on the other side is recognised as the same one.
 */
function useDeleteConfirmation(
  onDeleteItem: CardContext['onDeleteItem'],
  newOperationId: () => string,
  fallback: string,
) {
  const [pending, setPending] = useState<PendingDelete | null>(null);
  const busy = useRef(false);
  const open = (item: ResultItem) =>
    setPending({ item, operationId: newOperationId(), error: null, running: false });
  const cancel = () => {
    if (!busy.current) setPending(null);
  };
  const confirm = async () => {
    if (!pending || !onDeleteItem || busy.current) return;
    busy.current = true;
    setPending({ ...pending, error: null, running: true });
    try {
      await onDeleteItem(pending.item, pending.operationId);
      setPending(null);
    } catch (error) {
      const message = error instanceof Error && error.message ? error.message : fallback;
      setPending({ ...pending, error: message, running: false });
    } finally {
      busy.current = false;
    }
  };
  return { pending, open, cancel, confirm: () => void confirm() };
}

/**
 * The confirmation of a deletion from results while one is pending; it names the item (or
 * `itemTitle`) and shows the last failure.
 */
function DeleteDialog({
  deletion,
  title,
  itemTitle,
  labels,
}: {
  deletion: ReturnType<typeof useDeleteConfirmation>;
  title: string;
  itemTitle?: string;
  labels?: { confirm: string; cancel: string };
}) {
  const { pending } = deletion;
  if (!pending) return null;
  return (
    <ConfirmDialog
      isOpen
      title={title}
      message={<DeleteMessage title={itemTitle ?? pending.item.title} error={pending.error} />}
      confirmLabel={labels?.confirm}
      cancelLabel={labels?.cancel}
      loading={pending.running}
      onConfirm={deletion.confirm}
      onCancel={deletion.cancel}
    />
  );
}

function DeleteMessage({ title, error }: { title: string; error: string | null }) {
  return (
    <>
      <span className="result-delete-title">{title}</span>
      {error ? (
        <span className="result-delete-error" role="alert">
          {error}
        </span>
      ) : null}
    </>
  );
}

function DeleteButton({ title, onClick }: { title: string; onClick: () => void }) {
  const { t } = useLanguage();
  const label = `${t('common.delete', 'Delete')}: ${title}`;
  return (
    <button
      type="button"
      className="result-card-icon-button is-danger"
      aria-label={label}
      title={label}
      onClick={(event) => {
        event.stopPropagation();
        onClick();
      }}
    >
      <Trash2 size={14} aria-hidden="true" />
    </button>
  );
}

function MoreRows({ hidden, total, t }: { hidden: number; total: number; t: Translate }) {
  if (hidden <= 0) return null;
  return (
    <p className="results-panel-more">
      {`${byCount(hidden, t('ai.moreResultsOne', '... and {count} more item'), t('ai.moreResults', '... and {count} more items')).replace('{count}', String(hidden))} (${total})`}
    </p>
  );
}

function TaskResults({
  action,
  index,
  context,
}: {
  action: AssistantAction;
  index: number;
  context: CardContext;
}) {
  const { t, formats, now } = context;
  const type = action.type ?? 'task';
  const duplicate = action.resultMode === 'duplicate';
  const deleteMode = action.resultMode === 'delete';
  const isCount = action.operation === 'count';
  const results = recordsOf(action.results);
  const { refresh, error } = useRefresh(action, index, context, !duplicate);
  const deletion = useDeleteConfirmation(
    context.onDeleteItem,
    () => crypto.randomUUID(),
    t('ai.deleteActionFailed', 'Action failed.'),
  );
  const shown = isCount ? [] : results.slice(0, MAX_LIST_ROWS);
  const noteLike = type === 'note' || type === 'document';
  return (
    <>
      <ResultsPanel
        linear={type === 'task' || type === 'routine'}
        title={filterTitle(type, t)}
        chips={taskChips(action, t)}
        countLabel={countLabel(action, results.length, t)}
        duplicateNotice={
          duplicate
            ? t(
                'ai.duplicateNotice',
                'An item with this title already exists within the last 24 hours.',
              )
            : undefined
        }
        error={error}
        emptyMessage={
          !isCount && results.length === 0
            ? t('ai.noResults', 'No items found matching the criteria.')
            : null
        }
        refresh={refresh}
      >
        {shown.length > 0 ? (
          <>
            {shown.map((result, position) => (
              <TaskRow
                key={`${String(result.id)}-${position}`}
                type={type}
                result={result}
                deleteMode={deleteMode}
                noteLike={noteLike}
                context={context}
                now={now}
                formats={formats}
                onDelete={(item) =>
                  // Deleting needs the form token of the search that found the item.
                  deletion.open(
                    typeof item.snapshot.formToken === 'string' || !action.formToken
                      ? item
                      : { ...item, snapshot: { ...item.snapshot, formToken: action.formToken } },
                  )
                }
              />
            ))}
            <MoreRows hidden={results.length - shown.length} total={results.length} t={t} />
          </>
        ) : null}
      </ResultsPanel>
      <DeleteDialog
        deletion={deletion}
        title={t('common.delete', 'Delete')}
        labels={{ confirm: t('common.delete', 'Delete'), cancel: t('common.cancel', 'Cancel') }}
      />
    </>
  );
}

function TaskRow({
  type,
  result,
  deleteMode,
  noteLike,
  context,
  now,
  formats,
  onDelete,
}: {
  type: string;
  result: Loose;
  deleteMode: boolean;
  noteLike: boolean;
  context: CardContext;
  now: number;
  formats: DisplayFormats;
  onDelete: (item: ResultItem) => void;
}) {
  const { t } = context;
  const item = rowItem(type, result, formats.timezone);
  const deleted = isDeletedResult(result);
  const completed = result.status === 'completed';
  const overdue = type === 'task' && isOverdueResult(result, now, formats.timezone);
  const due = itemDateText(item.due_date, item.due_time, true, formats);
  const inspect = context.onInspectItem;
  const toggle = context.onToggleTaskStatus;
  const edit = context.onEditItem;
  const titleClass = `result-row-title${completed || deleted ? ' is-struck' : ''}`;
  return (
    <div className={`result-row${deleted ? ' is-deleted' : ''}${completed ? ' is-completed' : ''}`}>
      {!deleted && inspect ? (
        <OpenResultArea title={item.title} onOpen={() => inspect(item)} />
      ) : null}
      {type === 'task' && toggle && !deleted ? (
        <input
          type="checkbox"
          className="result-row-check"
          aria-label={`Complete ${item.title}`}
          checked={completed}
          onChange={() => void toggle(item.id, item.status, item.revision)}
        />
      ) : noteLike ? (
        <FileText size={14} aria-hidden="true" className="result-row-icon" />
      ) : completed ? (
        <CheckCircle2 size={14} aria-hidden="true" className="result-row-mark is-filled" />
      ) : (
        <Circle size={14} aria-hidden="true" className="result-row-mark" />
      )}
      {item.priority && item.priority !== 'none' ? (
        <span
          className={`priority-dot priority-${item.priority}`}
          title={`Priority: ${priorityLabel(item.priority, t)}`}
        />
      ) : null}
      <span className={titleClass}>
        {item.title}
        {deleted ? ' (deleted)' : ''}
      </span>
      {due ? (
        <span
          className={`result-chip tone-mono${overdue ? ' is-overdue' : ''}`}
          title={overdue ? 'Overdue task!' : undefined}
        >
          {due}
        </span>
      ) : null}
      {item.frequency ? <span className="result-chip">{item.frequency}</span> : null}
      {item.starred ? (
        <Star size={14} aria-label={t('tasks.starred', 'Starred')} className="result-star" />
      ) : null}
      {deleted ? null : deleteMode ? (
        context.onDeleteItem ? (
          <DeleteButton title={item.title} onClick={() => onDelete(item)} />
        ) : null
      ) : edit ? (
        <EditResultButton title={item.title} onClick={() => edit(item)} />
      ) : null}
    </div>
  );
}

function groupName(groupId: string | null, groups: readonly Named[], t: Translate): string {
  if (groupId === null) return t('notes.uncategorized', 'Uncategorized');
  return (
    groups.find((group) => group.id === groupId)?.name ?? t('notes.uncategorized', 'Uncategorized')
  );
}

function NoteResults({
  action,
  index,
  context,
}: {
  action: AssistantAction;
  index: number;
  context: CardContext;
}) {
  const { t, formats } = context;
  const type = action.type ?? 'note';
  const groups = type === 'document' ? context.documentGroups : context.noteGroups;
  const rows = noteResults(action);
  const isCount = action.operation === 'count';
  const deleteMode = action.resultMode === 'delete';
  const { refresh, error } = useRefresh(action, index, context, true);
  const deletion = useDeleteConfirmation(
    context.onDeleteItem,
    () => crypto.randomUUID(),
    t('ai.deleteActionFailed', 'Action failed.'),
  );
  const inspect = context.onInspectItem;
  const edit = context.onEditItem;
  return (
    <>
      <ResultsPanel
        title={filterTitle(type, t)}
        chips={noteChips(action, groups, context.tags, t)}
        countLabel={countLabel(action, rows.length, t)}
        error={error}
        emptyMessage={
          !isCount && rows.length === 0
            ? t('ai.noResults', 'No items found matching the criteria.')
            : null
        }
        refresh={refresh}
      >
        {!isCount && rows.length > 0
          ? rows.map(({ result, raw }) => {
              const base = { type, id: result.id, title: result.title };
              const item: ResultItem = { ...base, snapshot: raw };
              const formToken =
                typeof raw.formToken === 'string' ? raw.formToken : action.formToken;
              const excerpt = result.content
                ? markdownExcerpt(result.content, NOTE_PREVIEW_LIMIT)
                : '';
              return (
                <ResultCard
                  key={result.id}
                  open={
                    inspect ? (
                      <OpenResultArea title={result.title} onOpen={() => inspect(item)} />
                    ) : undefined
                  }
                  icons={
                    <>
                      <FileText size={16} aria-hidden="true" />
                      {result.starred ? (
                        <Star
                          size={14}
                          aria-label={t('tasks.starred', 'Starred')}
                          className="result-star"
                        />
                      ) : null}
                    </>
                  }
                  title={result.title}
                  actions={
                    deleteMode ? (
                      context.onDeleteItem ? (
                        <DeleteButton
                          title={result.title}
                          onClick={() =>
                            deletion.open({
                              ...base,
                              ...(result.revision !== undefined
                                ? { revision: result.revision }
                                : {}),
                              snapshot: formToken !== undefined ? { ...raw, formToken } : raw,
                            })
                          }
                        />
                      ) : undefined
                    ) : edit ? (
                      <EditResultButton title={result.title} onClick={() => edit(item)} />
                    ) : undefined
                  }
                  preview={excerpt ? <p>{excerpt}</p> : undefined}
                  footer={
                    <>
                      <span>{groupName(result.groupId, groups, t)}</span>
                      {result.updatedAt ? (
                        <span>{displayInstant(result.updatedAt, formats)}</span>
                      ) : null}
                    </>
                  }
                />
              );
            })
          : null}
      </ResultsPanel>
      <DeleteDialog
        deletion={deletion}
        title={t('common.delete', 'Delete')}
        labels={{ confirm: t('common.delete', 'Delete'), cancel: t('common.cancel', 'Cancel') }}
      />
    </>
  );
}

function ReminderResults({
  action,
  index,
  context,
}: {
  action: AssistantAction;
  index: number;
  context: CardContext;
}) {
  const { t } = context;
  const rows = reminderResults(action);
  const isCount = action.operation === 'count';
  const offered = action.action === 'find' && action.resultMode !== 'duplicate';
  const { refresh, error } = useRefresh(action, index, context, offered);
  return (
    <ResultsPanel
      title={filterTitle('reminder', t)}
      chips={reminderChips(action, context.reminderGroups, t)}
      countLabel={reminderCountLabel(action, rows.length)}
      error={error}
      emptyMessage={
        !isCount && rows.length === 0 ? t('common.noResults', 'No results found.') : null
      }
      refresh={refresh}
    >
      {!isCount && rows.length > 0
        ? rows.map(({ entry, raw }) => (
            <ReminderRow key={entry.id} action={action} entry={entry} raw={raw} context={context} />
          ))
        : null}
    </ResultsPanel>
  );
}

function ReminderRow({
  action,
  entry,
  raw,
  context,
}: {
  action: AssistantAction;
  entry: ReturnType<typeof reminderResults>[number]['entry'];
  raw: Loose;
  context: CardContext;
}) {
  const { t, formats, now } = context;
  const deletion = useDeleteConfirmation(
    context.onDeleteItem,
    uuidv7,
    t('common.error', 'Something went wrong'),
  );
  const proposed = isRecord(action.proposedChanges) ? action.proposedChanges : {};
  const snapshot: Loose = { ...entry, ...proposed };
  if (typeof raw.formToken === 'string') snapshot.formToken = raw.formToken;
  const item: ResultItem = {
    type: 'reminder',
    id: entry.id,
    title: entry.title,
    revision: entry.revision,
    snapshot,
  };
  const active = entry.archivedAt === null && entry.completedAt === null;
  const zone = context.accountZone ?? entry.timezone;
  // The occurrence current on today in the account's zone, as the reminders screen reads it.
  const dueDate = reminderEntryDueDate(
    entry,
    reminderEntryOccurrenceFor(entry, todayIn(now, zone)),
  );
  const inspect = context.onInspectItem;
  const edit = context.onEditItem;
  return (
    <>
      <ResultCard
        open={
          inspect ? <OpenResultArea title={entry.title} onOpen={() => inspect(item)} /> : undefined
        }
        icons={
          <>
            <Bell size={16} aria-hidden="true" />
            {entry.starred ? (
              <Star size={14} aria-label={t('tasks.starred', 'Starred')} className="result-star" />
            ) : null}
          </>
        }
        title={entry.title}
        status={
          active ? (
            <span className="result-badge tone-success is-active">
              {t('common.active', 'Active')}
            </span>
          ) : (
            <span className="result-badge">{t('common.inactive', 'Inactive')}</span>
          )
        }
        actions={
          action.resultMode === 'delete' ? (
            context.onDeleteItem ? (
              <DeleteButton title={entry.title} onClick={() => deletion.open(item)} />
            ) : undefined
          ) : edit ? (
            <EditResultButton title={entry.title} onClick={() => edit(item)} />
          ) : undefined
        }
        inlineMetadata
        metadata={
          <>
            <span className="result-card-date">{displayDate(dueDate, formats)}</span>
            <span>{repeatText(t, entry)}</span>
          </>
        }
      />
      <DeleteDialog
        deletion={deletion}
        title={t('reminderEntries.delete', 'Delete reminder?')}
        itemTitle={entry.title}
      />
    </>
  );
}
