// The assistant's reminder form: a search for reminder entries, one Activate or Deactivate
// button, or the reminder entry editor whose save is sent through the actions endpoint.
import { useEffect, useMemo, useRef, useState, type FormEvent } from 'react';
import { v7 } from 'uuid';
import {
  ReminderEntryEditor,
  type ReminderEntryFormState,
} from '../../content/reminders/reminder-entry-editor';
import { useLanguage } from '../../i18n/language';
import { useEntityManager } from '../../kit/entity-manager-context';
import { UserMessageError } from '../../kit/user-message';
import {
  ReminderEntryEntity,
  type CategoryEntity,
  type Command,
  type ReminderEntryEntity as ReminderEntry,
} from '../../model';
import type { ReadyWorkspace, WorkspaceController } from '../../store/workspace-contract';
import type { AssistantAction, AssistantForm } from '../chat-types';
import {
  formId,
  formRevision,
  isDeleteForm,
  isExpiredForm,
  isFindForm,
  recordOf,
  sendFormAction,
  type Loose,
} from './form-action';
import { useInlineEditorFrame } from './inline-editor-frame';
import './inline-editor-frame.css';

export interface AssistantReminderFormProps {
  form: AssistantForm;
  workspace?: ReadyWorkspace | null;
  controller?: WorkspaceController | null;
  timezone?: string | null;
  reminderGroups?: readonly CategoryEntity[];
  inline?: boolean;
  onResult: (result: AssistantAction) => Promise<void> | void;
}

type StatusChoice = 'all' | 'active' | 'inactive';

const FORM_STATE_KEYS = [
  'groupId',
  'title',
  'description',
  'starred',
  'anchorDate',
  'intervalMonths',
  'intervalDays',
  'daysBefore',
  'time',
] as const;

/** The members of the form's data that the entry editor takes as its starting values. */
export function reminderInitialValues(data: Loose): Partial<ReminderEntryFormState> {
  const values: Loose = {};
  for (const key of FORM_STATE_KEYS) if (key in data) values[key] = data[key];
  return values as Partial<ReminderEntryFormState>;
}

type Loaded =
  | { state: 'idle' }
  | { state: 'loading' }
  | { state: 'ready'; entry: ReminderEntry }
  | { state: 'failed'; message: string };

// Reminder actions go without an authorisation header: the local executor answers them.
const HEADERS = { 'Content-Type': 'application/json' };

/** The entry an edit form names, checked against the revision the form was made from. */
async function loadEntry(
  id: string,
  revision: number | undefined,
  locale: string,
): Promise<Loaded> {
  try {
    const answer = await sendFormAction(
      { action: 'find', type: 'reminder', operation: 'list', filters: { id } },
      HEADERS,
      locale,
    );
    const found = (Array.isArray(answer.results) ? answer.results : [])
      .map((raw) => ReminderEntryEntity.safeParse(raw))
      .find((parsed) => parsed.success && parsed.data.id === id);
    if (!found?.success) return { state: 'failed', message: 'Reminder not found.' };
    if (revision !== undefined && found.data.revision !== revision) {
      return { state: 'failed', message: 'This reminder changed. Search again before editing.' };
    }
    return { state: 'ready', entry: found.data };
  } catch (failure) {
    return {
      state: 'failed',
      message:
        failure instanceof Error && failure.message ? failure.message : 'Reminder not found.',
    };
  }
}

export function AssistantReminderForm(props: AssistantReminderFormProps) {
  const { form, inline = false } = props;
  const { t, locale } = useLanguage();
  const manager = useEntityManager();
  const frame = useInlineEditorFrame();
  const groupsGiven =
    manager?.workspace.reminderGroups ?? props.reminderGroups ?? props.workspace?.reminderGroups;
  const groups = useMemo(() => groupsGiven ?? [], [groupsGiven]);
  const data = recordOf(form.data);
  const filters = recordOf(form.filters);
  const id = formId(form);
  const needsEntry = form.action === 'update' && id !== null;
  const timezone = props.timezone ?? props.workspace?.timezone ?? 'UTC';

  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const busyRef = useRef(false);
  const [loaded, setLoaded] = useState<Loaded>({ state: needsEntry ? 'loading' : 'idle' });
  const [editorOpen, setEditorOpen] = useState(false);
  const toggleOperationId = useRef(v7());
  const result = useRef<AssistantAction | null>(null);

  const [query, setQuery] = useState(() =>
    typeof filters.query === 'string' ? filters.query : '',
  );
  const [status, setStatus] = useState<StatusChoice>(() =>
    filters.active === true ? 'active' : filters.active === false ? 'inactive' : 'all',
  );

  // A category named without its id resolves to the one live category of that name.
  const groupUnresolved = useMemo(() => {
    if (typeof data.groupId === 'string' || typeof data.group !== 'string') return false;
    const name = data.group.trim().toLocaleLowerCase();
    return (
      groups.filter(
        (group) => group.deletedAt === null && group.name.trim().toLocaleLowerCase() === name,
      ).length !== 1
    );
  }, [data.group, data.groupId, groups]);
  const resolvedGroupId = useMemo(() => {
    if (typeof data.groupId === 'string' || data.groupId === null) return data.groupId;
    if (typeof data.group !== 'string' || groupUnresolved) return undefined;
    const name = data.group.trim().toLocaleLowerCase();
    return groups.find(
      (group) => group.deletedAt === null && group.name.trim().toLocaleLowerCase() === name,
    )?.id;
  }, [data.group, data.groupId, groupUnresolved, groups]);
  const categoryUnavailable = t(
    'reminderEntries.categoryUnavailable',
    'This category is no longer available. Choose another category or Uncategorized.',
  );

  // Each attempt loads the entry once; Retry starts another.
  const [attempt, setAttempt] = useState(0);
  useEffect(() => {
    if (!needsEntry || id === null) return;
    let current = true;
    void loadEntry(id, formRevision(form), locale).then((outcome) => {
      if (current) setLoaded(outcome);
    });
    return () => {
      current = false;
    };
  }, [attempt, form, id, locale, needsEntry]);
  const retry = () => {
    setLoaded({ state: 'loading' });
    setAttempt((count) => count + 1);
  };

  const run = async (
    body: Loose,
    report: (answer: AssistantAction) => AssistantAction,
    fallback: string,
  ) => {
    if (busyRef.current) return;
    busyRef.current = true;
    setBusy(true);
    setError('');
    try {
      const answer = await sendFormAction(body, HEADERS, locale);
      await props.onResult(report(answer));
    } catch (failure) {
      setError(failure instanceof Error && failure.message ? failure.message : fallback);
    } finally {
      busyRef.current = false;
      setBusy(false);
    }
  };

  const errorLine = error ? (
    <p className="assistant-form-error" role="alert">
      {error}
    </p>
  ) : null;

  if (isFindForm(form)) {
    const search = (event: FormEvent) => {
      event.preventDefault();
      const next: Loose = { ...filters, query };
      if (status === 'all') delete next.active;
      else next.active = status === 'active';
      const body: Loose = {
        action: 'find',
        type: 'reminder',
        operation: typeof form.operation === 'string' ? form.operation : 'list',
        filters: next,
      };
      if (isDeleteForm(form) && typeof form.formToken === 'string') body.formToken = form.formToken;
      void run(
        body,
        (answer) => {
          const found: AssistantAction = {
            ...answer,
            action: 'find',
            type: 'reminder',
            filters: next,
          };
          if (form.action === 'update') found.proposedChanges = data;
          if (isDeleteForm(form)) found.resultMode = 'delete';
          return found;
        },
        'Search failed.',
      );
    };
    return (
      <form className="assistant-form assistant-reminder-search" onSubmit={search}>
        <label className="assistant-form-field">
          <span>{t('ai.searchText', 'Search text')}</span>
          <input type="search" value={query} onChange={(event) => setQuery(event.target.value)} />
        </label>
        <label className="assistant-form-field">
          <span>{t('common.status', 'Status')}</span>
          <select
            value={status}
            onChange={(event) => setStatus(event.target.value as StatusChoice)}
          >
            <option value="all">{t('common.all', 'All')}</option>
            <option value="active">{t('common.active', 'Active')}</option>
            <option value="inactive">{t('common.inactive', 'Inactive')}</option>
          </select>
        </label>
        {errorLine}
        <div className="assistant-form-actions">
          <button type="submit" className="primary-button" disabled={busy}>
            {busy ? t('common.loading', 'Loading...') : t('common.search', 'Search')}
          </button>
        </div>
      </form>
    );
  }

  const heading =
    inline && needsEntry ? (
      <h3 className="assistant-form-title">{t('reminderEntries.edit', 'Edit reminder')}</h3>
    ) : null;

  if (loaded.state === 'failed') {
    return (
      <div className="assistant-form">
        {heading}
        <p className="assistant-form-error" role="alert">
          {loaded.message}
        </p>
        <div className="assistant-form-actions">
          <button type="button" className="secondary-button" onClick={retry}>
            {t('common.retry', 'Retry')}
          </button>
        </div>
      </div>
    );
  }

  const entry = loaded.state === 'ready' ? loaded.entry : undefined;
  const expired = () => {
    if (!isExpiredForm(form)) return false;
    setError(t('ai.requestExpired', 'Refresh this request before saving.'));
    return true;
  };

  if (typeof data.active === 'boolean' && entry) {
    const active = data.active;
    const toggle = () => {
      if (busyRef.current || expired()) return;
      const body: Loose = {
        action: 'update',
        type: 'reminder',
        id: entry.id,
        revision: entry.revision,
        data: { active },
        operationId: toggleOperationId.current,
      };
      if (typeof form.formToken === 'string') body.formToken = form.formToken;
      void run(body, (answer) => answer, t('validation.saveFailed', 'Could not save. Retry.'));
    };
    return (
      <div className="assistant-form">
        {heading}
        {errorLine}
        <div className="assistant-form-actions">
          <button type="button" className="primary-button" disabled={busy} onClick={toggle}>
            {active
              ? t('reminderEntries.activate', 'Activate')
              : t('reminderEntries.deactivate', 'Deactivate')}
          </button>
        </div>
      </div>
    );
  }

  // The editor's commands become actions; its own operation id goes with them.
  const sendCommand = async (command: Command, operationId: string) => {
    if (isExpiredForm(form)) {
      throw new UserMessageError(t('ai.requestExpired', 'Refresh this request before saving.'));
    }
    let body: Loose;
    if (command.type === 'reminderEntry.create') {
      if (groupUnresolved && (command.entry as Loose).groupId == null) {
        throw new UserMessageError(categoryUnavailable);
      }
      body = { action: 'add', type: 'reminder', data: command.entry };
    } else if (command.type === 'reminderEntry.patch' && entry) {
      body = {
        action: 'update',
        type: 'reminder',
        id: entry.id,
        revision: entry.revision,
        data: command.patch,
      };
    } else {
      throw new UserMessageError('Unsupported action');
    }
    body.operationId = operationId;
    if (typeof form.formToken === 'string') body.formToken = form.formToken;
    try {
      result.current = await sendFormAction(body, HEADERS, locale);
    } catch (failure) {
      throw new UserMessageError(
        failure instanceof Error && failure.message
          ? failure.message
          : t('validation.saveFailed', 'Could not save. Retry.'),
      );
    }
  };
  const editorController = {
    ...(props.controller ?? { signIn: () => undefined, signInLabel: '' }),
    command: sendCommand,
  } as WorkspaceController;

  const close = () => {
    const saved = result.current;
    result.current = null;
    if (saved) {
      void props.onResult(saved);
      return;
    }
    // Closed without a save: nothing changed, so nothing is reported.
    setEditorOpen(false);
    frame?.collapse();
  };

  const initialValues = reminderInitialValues(data);
  if (resolvedGroupId !== undefined) initialValues.groupId = resolvedGroupId;
  const creating = !needsEntry;

  return (
    <div className="assistant-form">
      {heading}
      {groupUnresolved ? (
        <p className="assistant-form-notice" role="status">
          {categoryUnavailable}
        </p>
      ) : null}
      {errorLine}
      {editorOpen ? (
        <ReminderEntryEditor
          {...(entry ? { entry } : {})}
          initialValues={initialValues}
          controller={editorController}
          timezone={timezone}
          categories={groups}
          inline={inline}
          onClose={close}
          onBusyChange={setBusy}
        />
      ) : (
        <div className="assistant-form-actions">
          <button
            type="button"
            className="primary-button"
            disabled={busy || (!creating && !entry)}
            onClick={() => setEditorOpen(true)}
          >
            {creating
              ? t('reminderEntries.create', 'Create reminder')
              : t('reminderEntries.edit', 'Edit reminder')}
          </button>
        </div>
      )}
    </div>
  );
}
