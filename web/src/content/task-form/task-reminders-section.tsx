// The reminders of one task inside its editor: the rows of its reminders, its list's daily
// schedule, and the composer that adds or changes a specific-time or before-deadline reminder.
import { Bell, Clock, Pencil, Trash2 } from 'lucide-react';
import { useId, useRef, useState, type KeyboardEvent } from 'react';
import { v7 } from 'uuid';
import { useLanguage } from '../../i18n/language';
import { DateField } from '../../kit/date-field';
import { EditorActionButton, EditorFooter } from '../../kit/editor-footer';
import { formatTimeText, TimeField } from '../../kit/time-field';
import { storageAwareMessage } from '../../kit/user-message';
import {
  formatDateTime,
  localClock,
  millisToTimestamp,
  parseLocalDateTime,
  reminderOffsetLabel,
  taskReminderItem,
  timestampToMillis,
  type Command,
  type DateFormat,
  type ReminderConfig,
  type ReminderEntity,
  type TaskEntity,
  type TimeFormat,
} from '../../model';
import type { ReadyWorkspace, WorkspaceController } from '../../store/workspace-contract';
import './task-reminders-section.css';

export interface TaskRemindersSectionProps {
  task: TaskEntity;
  workspace: ReadyWorkspace;
  controller: WorkspaceController;
}

type TaskReminderKind = 'absolute' | 'before_due';

const MAX_HOURS = 8760;

// The first preset's label is the translated "At the deadline".
const HOUR_PRESETS: readonly { hours: number; label: string }[] = [
  { hours: 0, label: '' },
  { hours: 0.25, label: '15m before' },
  { hours: 1, label: '1h before' },
  { hours: 4, label: '4h before' },
  { hours: 24, label: '24h (1d) before' },
];

const SAVE_FAILED = 'Could not save reminder. Check the time and retry.';
const INPUT_MISSING = 'Choose a reminder time or enter a number of hours.';
const INVALID_LOCAL_TIME = 'Choose a valid local date and time.';

function systemZone(): string {
  try {
    return Intl.DateTimeFormat().resolvedOptions().timeZone || 'UTC';
  } catch {
    return 'UTC';
  }
}

/** The zone reminders are shown and read in: the account's, else the system's. */
export function accountTimezone(workspace: Pick<ReadyWorkspace, 'timezone'>): string {
  return workspace.timezone || systemZone();
}

/** The hours text as a count the composer accepts, or null when it is not one. */
function hoursValue(text: string): number | null {
  if (text.trim() === '') return null;
  const hours = Number(text);
  return Number.isFinite(hours) && hours >= 0 && hours <= MAX_HOURS ? hours : null;
}

const minutesOf = (hours: number) => Math.round(hours * 60);

/** An instant as the "YYYY-MM-DDTHH:MM" local text of the composer's date and time in the zone. */
function localInputText(instant: string, zone: string): string {
  const clock = localClock(instant, zone);
  const pad = (n: number) => String(n).padStart(2, '0');
  return `${clock.date}T${pad(clock.hour)}:${pad(clock.minute)}`;
}

const kindName = (kind: TaskReminderKind) =>
  kind === 'absolute' ? 'specific-time' : 'before-deadline';

interface Composer {
  kind: TaskReminderKind;
  /** The reminder being edited; null while adding one. */
  editing: ReminderEntity | null;
}

export function TaskRemindersSection({ task, workspace, controller }: TaskRemindersSectionProps) {
  const { t } = useLanguage();
  const headingId = useId();
  const zone = accountTimezone(workspace);
  const dateFormat: DateFormat = workspace.preferences?.dateFormat ?? 'DD/MM/YYYY';
  const timeFormat: TimeFormat = workspace.preferences?.timeFormat ?? '24h';
  const showInstant = (instant: string) => formatDateTime(instant, zone, dateFormat, timeFormat);

  // The editor may hold the task as it was when it opened; the workspace has its current state.
  const current = workspace.tasks.find((candidate) => candidate.id === task.id) ?? task;
  const projection = {
    tasks: workspace.tasks.some((candidate) => candidate.id === current.id)
      ? workspace.tasks
      : [...workspace.tasks, current],
    lists: workspace.lists,
  };
  const reminders = workspace.reminders.filter(
    (reminder) =>
      reminder.triggerKind !== 'list_daily' &&
      reminder.taskId === current.id &&
      reminder.deletedAt === null,
  );
  const listSchedule = workspace.reminders.filter(
    (reminder) =>
      reminder.triggerKind === 'list_daily' &&
      reminder.listId === current.listId &&
      reminder.deletedAt === null,
  );
  const deadline = current.due?.kind === 'datetime' ? current.due.at : null;

  const [busy, setBusyState] = useState(false);
  const busyRef = useRef(false);
  const [error, setError] = useState('');
  const [composer, setComposer] = useState<Composer | null>(null);
  const [dateTimeText, setDateTimeText] = useState('');
  const [hoursText, setHoursText] = useState('1');
  const inputRef = useRef<HTMLInputElement>(null);
  const whenRef = useRef<HTMLDivElement>(null);
  // The date and the time of a specific-time reminder, kept as one local date-time text.
  const [whenDate, whenTime] = dateTimeText.includes('T')
    ? (dateTimeText.split('T') as [string, string])
    : [dateTimeText, ''];
  const setWhen = (date: string, time: string) =>
    setDateTimeText(date || time ? `${date}T${time}` : '');

  // Open while the task has reminders; the user may still fold or unfold it in between.
  const hasReminders = reminders.length > 0;
  const [open, setOpen] = useState(hasReminders);
  const [openFor, setOpenFor] = useState(hasReminders);
  if (openFor !== hasReminders) {
    setOpenFor(hasReminders);
    setOpen(hasReminders);
  }

  const setBusy = (value: boolean) => {
    busyRef.current = value;
    setBusyState(value);
  };

  const run = async (command: Command) => {
    if (busyRef.current) return;
    setBusy(true);
    try {
      if (!controller.command) throw new Error('SAVE_UNAVAILABLE');
      await controller.command(command);
      setError('');
      setComposer(null);
    } catch (failure) {
      setError(storageAwareMessage(failure, SAVE_FAILED));
    } finally {
      setBusy(false);
    }
  };

  const startAdding = (kind: TaskReminderKind) => {
    setComposer({ kind, editing: null });
    setError('');
    setDateTimeText('');
    setHoursText('1');
  };

  const startEditing = (reminder: ReminderEntity) => {
    if (reminder.triggerKind === 'list_daily') return;
    setComposer({ kind: reminder.triggerKind, editing: reminder });
    setError('');
    if (reminder.fixedTriggerAt !== null) {
      setDateTimeText(localInputText(reminder.fixedTriggerAt, zone));
    }
    setHoursText(String((reminder.offsetMinutes ?? 60) / 60));
  };

  const saveComposer = () => {
    if (!composer || busyRef.current) return;
    const absolute = composer.kind === 'absolute';
    // A date the field cannot read is reported before it counts as missing.
    const input = absolute
      ? [...(whenRef.current?.querySelectorAll('input') ?? [])].find(
          (field) => !field.checkValidity(),
        )
      : inputRef.current;
    if (input && !input.checkValidity()) {
      // The date and time fields say their problem beside themselves once checked; the count of
      // hours has only the web view's own words.
      if (absolute) input.focus();
      else input.reportValidity();
      return;
    }
    const text = absolute ? (whenDate && whenTime ? dateTimeText : '') : hoursText;
    if (text.trim() === '') {
      setError(INPUT_MISSING);
      return;
    }
    let config: ReminderConfig;
    if (composer.kind === 'absolute') {
      let at: string;
      try {
        at = parseLocalDateTime(text, zone);
      } catch {
        setError(INVALID_LOCAL_TIME);
        return;
      }
      config = { triggerKind: 'absolute', fixedTriggerAt: at, offsetMinutes: null };
    } else {
      const hours = hoursValue(text);
      if (hours === null) {
        // The browser's check passed a text that is not a count; it is reported the same way.
        setError(INPUT_MISSING);
        return;
      }
      config = { triggerKind: 'before_due', fixedTriggerAt: null, offsetMinutes: minutesOf(hours) };
    }
    void run(
      composer.editing
        ? { type: 'reminder.patch', id: composer.editing.id, config }
        : {
            type: 'reminder.create',
            id: controller.newId?.() ?? v7(),
            taskId: current.id,
            config,
          },
    );
  };

  // The section sits inside the task editor's form: Enter saves the reminder, not the task.
  const saveOnEnter = (event: KeyboardEvent<HTMLElement>) => {
    // Enter on a day of the date picker picks that day.
    if (event.key !== 'Enter' || !(event.target instanceof HTMLInputElement)) return;
    event.preventDefault();
    saveComposer();
  };

  const kindLabel = (reminder: ReminderEntity) => {
    if (reminder.triggerKind === 'absolute') {
      return t('routines.atScheduledTime', 'At the scheduled time');
    }
    if (!reminder.offsetMinutes) return t('tasks.atDeadline', 'At the deadline');
    return reminderOffsetLabel(reminder.offsetMinutes);
  };

  const hours = hoursValue(hoursText);
  const willNotify =
    deadline !== null && hours !== null
      ? millisToTimestamp(timestampToMillis(deadline) - minutesOf(hours) * 60_000)
      : null;

  const composerView = composer ? (
    <fieldset className="reminder-composer" disabled={busy}>
      <legend>
        {composer.editing
          ? t('tasks.editReminder', 'Edit reminder')
          : t('tasks.newReminder', 'New reminder')}
      </legend>
      {composer.kind === 'absolute' ? (
        <div
          className="reminder-composer-field"
          role="group"
          aria-labelledby={`${headingId}-when`}
          ref={whenRef}
          onKeyDown={saveOnEnter}
        >
          <span id={`${headingId}-when`}>{t('tasks.reminderDateTime', 'Date and time')}</span>
          <div className="reminder-composer-when">
            <DateField
              aria-label={t('tasks.date', 'Date')}
              value={whenDate}
              onChange={(date) => setWhen(date, whenTime)}
            />
            <TimeField
              ref={inputRef}
              aria-label={t('dateField.time', 'Time')}
              value={whenTime}
              onChange={(time) => setWhen(whenDate, time)}
            />
          </div>
        </div>
      ) : (
        <>
          <label className="reminder-composer-field">
            <span>{t('tasks.reminderHoursBefore', 'Hours before deadline')}</span>
            <input
              ref={inputRef}
              type="number"
              min={0}
              max={MAX_HOURS}
              step="any"
              value={hoursText}
              onChange={(event) => setHoursText(event.target.value)}
              onKeyDown={saveOnEnter}
            />
          </label>
          <p className="reminder-composer-caption">
            {'0 = '}
            {t('tasks.atDeadline', 'At the deadline')}
          </p>
          <div className="reminder-presets">
            {HOUR_PRESETS.map((preset) => (
              <button
                key={preset.hours}
                type="button"
                className="reminder-preset"
                aria-pressed={hours === preset.hours}
                onClick={() => setHoursText(String(preset.hours))}
              >
                {preset.hours === 0 ? t('tasks.atDeadline', 'At the deadline') : preset.label}
              </button>
            ))}
          </div>
          {willNotify !== null ? (
            <p className="reminder-composer-caption reminder-will-notify">
              {'Will notify: '}
              {showInstant(willNotify)}
            </p>
          ) : null}
        </>
      )}
      <EditorFooter className="reminder-composer-actions" statusSlot={false}>
        <EditorActionButton action="save" onClick={saveComposer}>
          {composer.editing ? t('common.save', 'Save') : t('common.create', 'Create')}
        </EditorActionButton>
        <EditorActionButton action="cancel" onClick={() => setComposer(null)}>
          {t('common.cancel', 'Cancel')}
        </EditorActionButton>
      </EditorFooter>
    </fieldset>
  ) : (
    <div className="reminder-start">
      <button
        type="button"
        className="secondary-button"
        disabled={busy}
        onClick={() => startAdding('absolute')}
      >
        <Clock aria-hidden="true" size={16} />
        {t('tasks.reminderSpecificTime', 'Specific time')}
      </button>
      <button
        type="button"
        className="secondary-button"
        disabled={busy || deadline === null}
        onClick={() => startAdding('before_due')}
      >
        <Bell aria-hidden="true" size={16} />
        {t('tasks.reminderBeforeDeadline', 'Before deadline')}
      </button>
      {deadline === null ? (
        <p className="reminder-composer-caption">
          {t(
            'tasks.reminderNeedsDeadline',
            'Add a deadline time to use a before-deadline reminder.',
          )}
        </p>
      ) : null}
    </div>
  );

  return (
    <section className="task-reminders-section" aria-labelledby={headingId}>
      <details
        className="task-reminders"
        open={open}
        onToggle={(event) => setOpen(event.currentTarget.open)}
      >
        <summary>
          <Bell aria-hidden="true" size={16} />
          <span id={headingId}>{t('tasks.reminders', 'Reminders')}</span>
          <small className="task-reminders-count">
            {hasReminders
              ? `${reminders.length} ${t('common.active', 'Active')}`
              : t('common.none', 'None')}
          </small>
        </summary>
        {listSchedule.length > 0 ? (
          <p className="reminder-summary">
            <span className="reminder-summary-label">
              {t('tasks.listReminderSchedule', 'List schedule')}
            </span>
            {listSchedule.map((reminder) =>
              reminder.triggerKind === 'list_daily' ? (
                <span key={reminder.id} className="reminder-summary-entry">
                  {`${t('routines.daily', 'Daily')} ${formatTimeText(reminder.dailyTime ?? '', timeFormat)} (${reminder.timezone})`}
                </span>
              ) : null,
            )}
          </p>
        ) : null}
        {hasReminders ? (
          <ul className="task-reminder-list">
            {reminders.map((reminder) => {
              const firing = taskReminderItem(reminder, projection);
              const name = kindName(
                reminder.triggerKind === 'absolute' ? 'absolute' : 'before_due',
              );
              return (
                <li key={reminder.id} className="task-reminder-row">
                  <Clock aria-hidden="true" size={16} />
                  <span className="task-reminder-kind">{kindLabel(reminder)}</span>
                  {firing ? (
                    <span className="task-reminder-when">{showInstant(firing.at)}</span>
                  ) : (
                    <span className="task-reminder-when overdue">
                      {`${t('common.paused', 'Paused')} — ${t(
                        'dashboard.requiresAttention',
                        'Requires attention',
                      )}`}
                    </span>
                  )}
                  <button
                    type="button"
                    className="icon-button"
                    aria-label={`Edit ${name} reminder`}
                    disabled={busy}
                    onClick={() => startEditing(reminder)}
                  >
                    <Pencil aria-hidden="true" size={14} />
                  </button>
                  <button
                    type="button"
                    className="icon-button"
                    aria-label={`Remove ${name} reminder`}
                    disabled={busy}
                    onClick={() => void run({ type: 'reminder.delete', id: reminder.id })}
                  >
                    <Trash2 aria-hidden="true" size={14} />
                  </button>
                </li>
              );
            })}
          </ul>
        ) : null}
        {composerView}
        {error ? (
          <p className="task-reminders-error" role="alert">
            {error}
          </p>
        ) : null}
      </details>
    </section>
  );
}
