// The assistant's task and routine form: a search for find and delete forms, else the task
// editor filled from the form, whose save goes to the actions endpoint.
import { useId, useMemo, useRef, useState, type FormEvent } from 'react';
import {
  TaskEditorForm,
  type EditorEntity,
  type TaskEditorResult,
} from '../../content/task-form/task-editor-form';
import { reminderPresetMinutes, routineFromForm } from '../../content/task-form/task-form-values';
import { useLanguage } from '../../i18n/language';
import { DateField } from '../../kit/date-field';
import { UserMessageError } from '../../kit/user-message';
import type { ListEntity, RoutineEntity, TagEntity, TaskEntity } from '../../model';
import type { ReadyWorkspace, WorkspaceController } from '../../store/workspace-contract';
import type { AssistantAction, AssistantForm } from '../chat-types';
import { ExtraPropertiesEditor } from './extra-properties-editor';
import {
  PayloadOperationIds,
  bearerHeaders,
  formId,
  formRevision,
  isDeleteForm,
  isExpiredForm,
  isFindForm,
  isRecord,
  sendFormAction,
  type BearerSource,
  type Loose,
} from './form-action';
import {
  extraProperties,
  formEditorValues,
  mergeExtraProperties,
  pendingTags,
  tagNamesFor,
  tagNamesOf,
  type ExtraProperties,
  type PendingTag,
} from './form-values';
import './task-routine-form.css';

export interface TaskRoutineFormProps {
  form: AssistantForm;
  /** Accepted for symmetry with the other forms; this form reads the lists and tags given. */
  workspace?: ReadyWorkspace | null;
  controller?: WorkspaceController;
  draftKey?: string;
  inline?: boolean;
  lists?: readonly ListEntity[];
  tags?: readonly TagEntity[];
  tasks?: readonly TaskEntity[];
  timezone?: string | null;
  getAuthBearer?: BearerSource;
  onResult(result: AssistantAction): unknown;
  onCancel?(): void;
  /** The clock against which `expiresAt` is read; tests pass their own. */
  now?: () => number;
}

const EMPTY: readonly never[] = [];

/** Filters as the search fields hold them: texts, with null and absent as empty. */
function filterTexts(filters: unknown): Record<string, string> {
  const texts: Record<string, string> = {};
  if (!isRecord(filters)) return texts;
  for (const [key, value] of Object.entries(filters)) {
    if (value === null || value === undefined) texts[key] = '';
    else if (typeof value !== 'object') texts[key] = String(value);
  }
  return texts;
}

/** The filters a search sends: empty texts dropped, flags and the limit read back. */
export function searchFilters(texts: Record<string, string>): Loose {
  const filters: Loose = {};
  for (const [key, text] of Object.entries(texts)) {
    if (text === '') continue;
    if (key === 'paused' || key === 'starred') filters[key] = text === 'true';
    else if (key === 'limit') filters[key] = Number(text);
    else filters[key] = text;
  }
  return filters;
}

export function TaskRoutineForm(props: TaskRoutineFormProps) {
  return isFindForm(props.form) ? (
    <TaskRoutineSearch {...props} />
  ) : (
    <TaskRoutineEditor {...props} />
  );
}

function startEntity(form: AssistantForm): EditorEntity {
  return form.entity === 'routine' ? 'routine' : 'task';
}

function TaskRoutineSearch({ form, getAuthBearer, onResult }: TaskRoutineFormProps) {
  const { t, locale } = useLanguage();
  const id = useId();
  const [entity, setEntity] = useState<EditorEntity>(startEntity(form));
  const [texts, setTexts] = useState(() => filterTexts(form.filters));
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const busyRef = useRef(false);
  const operationIds = useRef(new PayloadOperationIds());
  const deleting = isDeleteForm(form);
  const set = (key: string, value: string) => setTexts((current) => ({ ...current, [key]: value }));
  const plural = entity === 'routine' ? t('nav.routines', 'Routines') : t('nav.tasks', 'Tasks');

  const search = async (event: FormEvent) => {
    event.preventDefault();
    if (busyRef.current) return;
    const filters = searchFilters(texts);
    const body: Loose = {
      action: 'find',
      type: entity,
      operation: typeof form.operation === 'string' ? form.operation : 'list',
      filters,
    };
    if (deleting && typeof form.formToken === 'string') body.formToken = form.formToken;
    body.operationId = operationIds.current.idFor(body);
    busyRef.current = true;
    setBusy(true);
    setError('');
    try {
      const answer = await sendFormAction(body, await bearerHeaders(getAuthBearer), locale);
      const found: AssistantAction = { ...answer, action: 'find', type: entity, filters };
      if (deleting) found.resultMode = 'delete';
      await onResult(found);
    } catch (failure) {
      setError(
        failure instanceof Error && failure.message
          ? failure.message
          : t('validation.findFailed', 'Could not find items.'),
      );
    } finally {
      busyRef.current = false;
      setBusy(false);
    }
  };

  return (
    <form
      className="task-routine-search"
      onSubmit={search}
      aria-label={t('common.search', 'Search')}
    >
      <h3 className="task-routine-search-title">
        {t('common.search', 'Search')} {plural}
      </h3>
      {form.entity === 'both' && (
        <div className="task-routine-search-field">
          <label htmlFor={`${id}-type`}>{t('common.type', 'Type')}</label>
          <select
            id={`${id}-type`}
            value={entity}
            disabled={busy}
            onChange={(event) => setEntity(event.target.value as EditorEntity)}
          >
            <option value="task">{t('nav.tasks', 'Tasks')}</option>
            <option value="routine">{t('nav.routines', 'Routines')}</option>
          </select>
        </div>
      )}
      {deleting && (
        <p className="task-routine-search-hint">
          {t('ai.deleteReviewHint', 'Find items first, then use the red Delete icon and confirm.')}
        </p>
      )}
      <div className="task-routine-search-field">
        <label htmlFor={`${id}-query`}>{t('ai.searchText', 'Search text')}</label>
        <input
          id={`${id}-query`}
          type="search"
          value={texts.query ?? ''}
          disabled={busy}
          onChange={(event) => set('query', event.target.value)}
        />
      </div>
      <div className="task-routine-search-dates">
        <div className="task-routine-search-field">
          <label htmlFor={`${id}-from`}>{t('admin.dateFrom', 'From Date')}</label>
          <DateField
            id={`${id}-from`}
            value={texts.date_from ?? ''}
            disabled={busy}
            onChange={(date) => set('date_from', date)}
          />
        </div>
        <div className="task-routine-search-field">
          <label htmlFor={`${id}-to`}>{t('admin.dateTo', 'To Date')}</label>
          <DateField
            id={`${id}-to`}
            value={texts.date_to ?? ''}
            disabled={busy}
            onChange={(date) => set('date_to', date)}
          />
        </div>
      </div>
      <div className="task-routine-search-field">
        <label htmlFor={`${id}-priority`}>{t('common.priority', 'Priority')}</label>
        <select
          id={`${id}-priority`}
          value={texts.priority ?? ''}
          disabled={busy}
          onChange={(event) => set('priority', event.target.value)}
        >
          <option value="">{t('ai.anyPriority', 'Any priority')}</option>
          <option value="none">{t('common.none', 'None')}</option>
          <option value="low">{t('tasks.priorityLow', 'Low')}</option>
          <option value="medium">{t('tasks.priorityMedium', 'Medium')}</option>
          <option value="high">{t('tasks.priorityHigh', 'High')}</option>
        </select>
      </div>
      {error && (
        <p className="task-routine-form-error" role="alert">
          {error}
        </p>
      )}
      <button type="submit" className="primary-button" disabled={busy}>
        {busy ? t('common.loading', 'Loading...') : t('common.search', 'Search')}
      </button>
    </form>
  );
}

interface EditorStart {
  pending: PendingTag[];
  error: string | null;
}

function TaskRoutineEditor({
  form,
  workspace,
  lists = workspace?.lists ?? EMPTY,
  tags = workspace?.tags ?? EMPTY,
  tasks = workspace?.tasks ?? EMPTY,
  timezone = workspace?.timezone,
  getAuthBearer,
  onResult,
  onCancel,
  now = Date.now,
}: TaskRoutineFormProps) {
  const { t, locale } = useLanguage();
  const creating = form.action === 'create' || form.action === 'add';
  const both = form.entity === 'both';
  const [entity, setEntity] = useState<EditorEntity>(startEntity(form));
  const [extras, setExtras] = useState<ExtraProperties>(() =>
    extraProperties(startEntity(form), form.data),
  );
  const [busy, setBusy] = useState(false);
  const operationIds = useRef(new PayloadOperationIds());

  // New tag names keep one pending id for the life of the form.
  const [start] = useState<EditorStart>(() => {
    try {
      return { pending: pendingTags(tagNamesOf(form.data), tags), error: null };
    } catch (failure) {
      return {
        pending: [],
        error: failure instanceof Error && failure.message ? failure.message : 'Invalid tags',
      };
    }
  });
  const allTags = useMemo(() => [...tags, ...start.pending], [tags, start.pending]);

  const prepared = useMemo(() => {
    try {
      return { values: formEditorValues(form, entity, lists, allTags, timezone), error: null };
    } catch (failure) {
      return {
        values: null,
        error: failure instanceof Error && failure.message ? failure.message : 'Invalid fields',
      };
    }
    // The values are fixed per entity: later changes of lists or tags are the editor's to follow.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [entity]);

  const error = start.error ?? prepared.error;
  if (error !== null || prepared.values === null) {
    return (
      <p className="task-routine-form-error" role="alert">
        {error ?? 'Invalid fields'}
      </p>
    );
  }

  const changeEntity = (next: EditorEntity) => {
    setEntity(next);
    setExtras(extraProperties(next, form.data));
  };

  const submit = async (result: TaskEditorResult) => {
    if (isExpiredForm(form, now())) {
      throw new UserMessageError(t('ai.requestExpired', 'Refresh this request before saving.'));
    }
    let data: Loose;
    if (result.entity === 'task') {
      const values = result.values;
      data = {
        title: values.title,
        description: values.description,
        due: values.due,
        scheduled: values.scheduled,
        listId: values.listId,
        priority: values.priority,
        tagIds: values.tagIds,
        starred: values.starred,
      };
      if (creating && values.reminder !== 'none') {
        data.remindAtDue = true;
        data.windowMinutes = reminderPresetMinutes(values.reminder);
      }
    } else {
      const stored =
        !creating && isRecord(form.data) && typeof form.data.cron === 'string'
          ? ({ naggingIntervalMinutes: 0, ...form.data } as unknown as RoutineEntity)
          : undefined;
      data = { ...routineFromForm(result.values, stored) };
    }
    data = mergeExtraProperties(data, extras);
    const pendingIds = new Set(start.pending.map((tag) => tag.id));
    const tagIds = Array.isArray(data.tagIds) ? (data.tagIds as string[]) : [];
    if (tagIds.some((tagId) => pendingIds.has(tagId))) {
      data.tags = tagNamesFor(tagIds, allTags);
      delete data.tagIds;
    }
    const id = formId(form);
    if (!creating && !id) {
      throw new UserMessageError(t('validation.selectItem', 'Select an item first.'));
    }
    const body: Loose = creating
      ? { action: 'add', type: result.entity, data }
      : { action: 'update', type: result.entity, id, data };
    const revision = formRevision(form);
    if (!creating && revision !== undefined) body.revision = revision;
    if (typeof form.formToken === 'string') body.formToken = form.formToken;
    body.operationId = operationIds.current.idFor(body);
    setBusy(true);
    try {
      const answer = await sendFormAction(body, await bearerHeaders(getAuthBearer), locale);
      await onResult({ action: body.action as string, type: result.entity, ...answer });
    } catch (failure) {
      throw new UserMessageError(
        failure instanceof Error && failure.message
          ? failure.message
          : t('validation.saveFailed', 'Could not save. Retry.'),
      );
    } finally {
      setBusy(false);
    }
  };

  const hasExtras = Object.keys(extras).length > 0;
  return (
    <TaskEditorForm
      className="task-routine-form"
      entity={entity}
      entityValue={entity}
      onEntityChange={changeEntity}
      showEntitySelector={both && form.action !== 'update'}
      presentation="canvas"
      mode={creating ? 'create' : 'edit'}
      initialValues={prepared.values}
      lists={lists}
      tags={allTags}
      tasks={tasks}
      timezone={timezone}
      collapseOptionalProperties
      priorityInOptions
      requireDueDate={entity === 'task' && creating}
      hideReminderPreset={'remindAtDue' in extras || 'windowMinutes' in extras}
      additionalProperties={
        hasExtras ? (
          <ExtraPropertiesEditor values={extras} onChange={setExtras} disabled={busy} />
        ) : undefined
      }
      busy={busy}
      onCancel={onCancel}
      onSubmit={submit}
    />
  );
}
