// An item's own editor with the assistant's proposed changes filled in; saves go to the actions
// endpoint as one update of the version the editor started from.
import { useMemo, useRef, useState, type ReactNode } from 'react';
import { NoteEditor, type NoteInitialValues } from '../../content/notes/note-editor';
import type { ContentItem } from '../../content/notes/note-list';
import { ReminderEntryEditor } from '../../content/reminders/reminder-entry-editor';
import { RoutineEditorModal } from '../../content/task-form/routine-editor-modal';
import { routineFormValues, taskFormValues } from '../../content/task-form/task-form-values';
import { useLanguage } from '../../i18n/language';
import { ConfirmDialog } from '../../kit/confirm-dialog';
import { UserMessageError } from '../../kit/user-message';
import type { ReminderEntryEntity, RoutineEntity, TaskEntity } from '../../model';
import type { ReadyWorkspace, WorkspaceController } from '../../store/workspace-contract';
import type { AssistantAction, AssistantForm } from '../chat-types';
import { authHeaders, runAssistantAction } from '../request-client';
import { ExtraPropertiesEditor } from './extra-properties-editor';
import { PayloadOperationIds, isExpiredForm, isRecord, type Loose } from './form-action';
import {
  applyProposal,
  extraProperties,
  mergeExtraProperties,
  pendingTags,
  tagNamesFor,
  tagNamesOf,
  type ExtraProperties,
  type PendingTag,
} from './form-values';
import { InlineEditorFrame, useInlineEditorFrame } from './inline-editor-frame';
import { TaskEditCanvas } from './task-edit-canvas';
import './task-routine-form.css';

export type ProposalType = 'task' | 'routine' | 'reminder' | 'note' | 'document';

export interface ProposalSelection {
  type: ProposalType | (string & {});
  id: string;
}

export interface ProposalEditorProps {
  selection: ProposalSelection;
  proposal: AssistantForm;
  workspace: ReadyWorkspace;
  controller: WorkspaceController;
  draftKey?: string;
  reopen?: number;
  collapse?: boolean;
  collapseVersion?: number;
  initiallyCollapsed?: boolean;
  onSaved(result: AssistantAction): void;
  onDismiss?(): void;
  /** The clock against which the proposal's `expiresAt` is read; tests pass their own. */
  now?: () => number;
}

type Item = Loose & { id: string; revision: number; deletedAt: string | null };

function itemsOf(workspace: ReadyWorkspace, type: string): readonly Item[] {
  const items =
    type === 'routine'
      ? workspace.routines
      : type === 'reminder'
        ? workspace.reminderEntries
        : type === 'note'
          ? workspace.notes
          : type === 'document'
            ? workspace.documents
            : workspace.tasks;
  return items as unknown as readonly Item[];
}

function liveItem(workspace: ReadyWorkspace, selection: ProposalSelection): Item | null {
  return (
    itemsOf(workspace, selection.type).find(
      (item) => item.id === selection.id && item.deletedAt === null,
    ) ?? null
  );
}

interface Start {
  item: Item | null;
  /** The values the editor opens with; null when the proposal could not be applied. */
  proposed: Item | null;
  error: string | null;
  extras: ExtraProperties;
}

export function ProposalEditor(props: ProposalEditorProps) {
  return (
    <InlineEditorFrame
      entity={props.selection.type}
      initiallyCollapsed={props.initiallyCollapsed ?? false}
      collapse={props.collapse ?? false}
      collapseVersion={props.collapseVersion ?? 0}
      reopen={props.reopen ?? 0}
      {...(props.onDismiss ? { onDismiss: props.onDismiss } : {})}
    >
      <ProposalEditorContent {...props} />
    </InlineEditorFrame>
  );
}

function ProposalEditorContent({
  selection,
  proposal,
  workspace,
  controller,
  draftKey,
  onSaved,
  now = Date.now,
}: ProposalEditorProps) {
  const { t } = useLanguage();
  const frame = useInlineEditorFrame();
  const type = selection.type;
  const live = liveItem(workspace, selection);

  // Tags the proposal names that do not exist yet get records of their own for the editor; an
  // invalid name is left to `applyProposal`, which refuses it.
  const [newTags] = useState<PendingTag[]>(() => {
    try {
      return pendingTags(tagNamesOf(proposal.data), workspace.tags, controller.newId);
    } catch {
      return [];
    }
  });
  const allTags = useMemo(
    () => [...workspace.tags, ...newTags] as ReadyWorkspace['tags'],
    [workspace.tags, newTags],
  );

  const begin = (item: Item | null, withProposal: boolean): Start => {
    if (!item) return { item: null, proposed: null, error: null, extras: {} };
    if (!withProposal) return { item, proposed: item, error: null, extras: {} };
    try {
      const proposed = applyProposal(item, proposal, { ...workspace, tags: allTags }) as Item;
      return { item, proposed, error: null, extras: extraProperties(type, proposal.data) };
    } catch (failure) {
      return {
        item,
        proposed: null,
        error: failure instanceof Error ? failure.message : String(failure),
        extras: {},
      };
    }
  };

  const [start, setStart] = useState<Start>(() => begin(live, true));
  const [extras, setExtras] = useState<ExtraProperties>(start.extras);
  const [generation, setGeneration] = useState(0);
  const [saving, setSaving] = useState(false);
  const [reloadAsked, setReloadAsked] = useState(false);
  const [reloading, setReloading] = useState(false);
  const [reloadError, setReloadError] = useState('');
  const operationIds = useRef(new PayloadOperationIds(controller.newId));
  const result = useRef<AssistantAction | null>(null);
  const discardDraft = useRef<(() => Promise<void>) | null>(null);

  const restart = (item: Item | null, withProposal: boolean) => {
    const next = begin(item, withProposal);
    setStart(next);
    setExtras(next.extras);
    setGeneration((value) => value + 1);
  };

  const close = () => {
    const item = start.item;
    onSaved(
      result.current ?? {
        action: 'update',
        type,
        ...(item ? { id: item.id, data: item } : { id: selection.id }),
        success: true,
        saved: true,
      },
    );
  };

  /** Sends one change of the starting item; an empty change counts as saved at once. */
  const saveChange = async (patch: Loose): Promise<AssistantAction> => {
    const item = start.item;
    if (!item) throw new Error('ENTITY_NOT_FOUND');
    if (isExpiredForm(proposal, now())) {
      throw new UserMessageError(t('ai.requestExpired', 'Refresh this request before saving.'));
    }
    let change: Loose = mergeExtraProperties(patch, extras);
    if (type === 'note' || type === 'document') {
      change = Object.fromEntries(
        Object.entries(change).filter(
          ([key, value]) => JSON.stringify(value) !== JSON.stringify(item[key]),
        ),
      );
    }
    const newIds = new Set(newTags.map((tag) => tag.id));
    if (Array.isArray(change.tagIds) && change.tagIds.some((id) => newIds.has(id as string))) {
      change.tags = tagNamesFor(change.tagIds as string[], allTags);
      delete change.tagIds;
    }
    if (Object.keys(change).length === 0) {
      result.current = {
        action: 'update',
        type,
        id: item.id,
        data: item,
        success: true,
        saved: true,
      };
      return result.current;
    }
    const body: Loose = {
      action: 'update',
      type,
      id: item.id,
      revision: item.revision,
      data: change,
    };
    body.operationId = operationIds.current.idFor(body);
    setSaving(true);
    try {
      const answer = await runAssistantAction(body, await authHeaders(controller));
      result.current = { action: 'update', type, id: item.id, ...answer } as AssistantAction;
      return result.current;
    } finally {
      setSaving(false);
    }
  };

  // The editors save through the controller; their changes of this item become actions.
  const redirected = useMemo<WorkspaceController>(
    () => ({
      ...controller,
      patch: async (_id: string, patch: unknown) => {
        await saveChange(isRecord(patch) ? patch : {});
        return start.item as unknown as TaskEntity;
      },
      patchRoutine: async (_id: string, patch: unknown) => {
        await saveChange(isRecord(patch) ? patch : {});
      },
      command: async (command, operationId, baseRevisions) => {
        const loose = command as unknown as Loose;
        if (loose.type === 'task.patch' || loose.type === 'routine.patch') {
          await saveChange(isRecord(loose.patch) ? loose.patch : {});
          return;
        }
        if (!controller.command || !controller.newId || !start.item) {
          throw new Error('Controller not available');
        }
        if (loose.type === 'document.create' && typeof loose.sourceDocumentId === 'string') {
          const data: Loose = { ...loose };
          delete data.type;
          delete data.id;
          delete data.fileId;
          const body: Loose = { action: 'add', type: 'document', data };
          body.operationId = operationIds.current.idFor(body);
          result.current = (await runAssistantAction(
            body,
            await authHeaders(controller),
          )) as AssistantAction;
          return;
        }
        await controller.command(
          command,
          operationId ?? operationIds.current.idFor(command),
          baseRevisions,
        );
      },
    }),
    // saveChange reads the current start and extras through this render's closure.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [controller, start, extras],
  );

  const heading = t('common.edit', 'Edit');
  if (!start.item || !start.proposed) {
    return (
      <section className="proposal-editor-unavailable" aria-label={heading}>
        <h3>{heading}</h3>
        <p role="alert">
          {start.error ??
            t('ai.itemUnavailable', 'This item is no longer available. Refresh the results.')}
        </p>
        {live ? (
          <button type="button" className="secondary-button" onClick={() => restart(live, false)}>
            Edit current item instead
          </button>
        ) : null}
      </section>
    );
  }

  const changed = live !== null && live.revision !== start.item.revision;
  const reload = async () => {
    setReloading(true);
    setReloadError('');
    try {
      await discardDraft.current?.();
      operationIds.current = new PayloadOperationIds(controller.newId);
      result.current = null;
      restart(live, false);
      setReloadAsked(false);
    } catch (failure) {
      setReloadError(failure instanceof Error ? failure.message : String(failure));
    } finally {
      setReloading(false);
    }
  };

  const hidePreset = 'remindAtDue' in extras || 'windowMinutes' in extras;
  const extrasEditor =
    Object.keys(extras).length > 0 ? (
      <ExtraPropertiesEditor values={extras} onChange={setExtras} disabled={saving} />
    ) : undefined;
  const collapse = frame?.collapse ?? close;
  const item = start.item;
  const proposed = start.proposed;
  let editor: ReactNode;
  if (type === 'task') {
    editor = (
      <TaskEditCanvas
        task={item as unknown as TaskEntity}
        workspace={workspace}
        controller={redirected}
        inline
        initialValues={taskFormValues(proposed as unknown as TaskEntity, workspace.timezone)}
        extraTags={newTags}
        extraPropertiesEditor={extrasEditor}
        hideReminderPreset={hidePreset}
        onSave={(patch) => saveChange(patch)}
        onClose={close}
        onCollapse={collapse}
      />
    );
  } else if (type === 'routine') {
    editor = (
      <RoutineEditorModal
        routine={item as unknown as RoutineEntity}
        workspace={{ ...workspace, tags: allTags }}
        controller={redirected}
        proposed={routineFormValues(proposed as unknown as RoutineEntity, {
          timezone: workspace.timezone,
        })}
        additionalProperties={extrasEditor}
        hideReminderPreset={hidePreset}
        layout="canvas"
        inline
        onClose={close}
      />
    );
  } else if (type === 'reminder' && typeof extras.active === 'boolean') {
    editor = (
      <ReminderStatusForm
        active={extras.active}
        busy={saving}
        onChange={(active) => setExtras({ ...extras, active })}
        onCancel={collapse}
        onSave={async () => {
          await saveChange({});
          close();
        }}
      />
    );
  } else if (type === 'reminder') {
    const entry = proposed as unknown as ReminderEntryEntity;
    editor = (
      <ReminderEntryEditor
        entry={item as unknown as ReminderEntryEntity}
        initialValues={{
          title: entry.title,
          description: entry.description,
          anchorDate: entry.anchorDate,
          intervalMonths: entry.intervalMonths,
          daysBefore: entry.daysBefore,
          time: entry.time,
          groupId: entry.groupId ?? null,
        }}
        controller={redirected}
        timezone={workspace.timezone ?? 'UTC'}
        categories={workspace.reminderGroups}
        inline
        onClose={close}
        onCollapse={collapse}
      />
    );
  } else {
    const entity = type === 'document' ? 'document' : 'note';
    editor = (
      <NoteEditor
        note={item as unknown as ContentItem}
        entity={entity}
        groups={entity === 'document' ? workspace.documentGroups : workspace.noteGroups}
        tags={allTags}
        controller={redirected}
        initial={proposed as unknown as NoteInitialValues}
        editing
        layout="canvas"
        inline
        baseRevision={item.revision}
        {...(draftKey !== undefined ? { draftKey } : {})}
        timezone={workspace.timezone}
        onDraftDiscardChange={(finish) => {
          discardDraft.current = finish;
        }}
        onSave={(values) => saveChange(values as unknown as Loose)}
        onClose={close}
        onCollapse={collapse}
      />
    );
  }

  return (
    <div className="proposal-editor">
      {changed ? (
        <div className="proposal-editor-notice" role="status">
          <span>
            {t(
              'ai.editorChanged',
              'This item has changed. Reload the latest version before editing again.',
            )}
          </span>
          <button
            type="button"
            className="secondary-button"
            disabled={saving || reloading}
            onClick={() => setReloadAsked(true)}
          >
            {t('ai.reloadLatest', 'Reload latest')}
          </button>
        </div>
      ) : null}
      <div key={generation} className="proposal-editor-body">
        {editor}
      </div>
      <ConfirmDialog
        isOpen={reloadAsked}
        variant="warning"
        title={t('ai.reloadLatest', 'Reload latest')}
        message={
          <>
            {t(
              'ai.reloadLatestDescription',
              "Replace this editor's draft with the latest saved version? Your other drafts stay unchanged.",
            )}
            {reloadError ? (
              <span className="task-routine-form-error" role="alert">
                {' '}
                {reloadError}
              </span>
            ) : null}
          </>
        }
        confirmLabel={t('ai.reloadLatest', 'Reload latest')}
        loading={reloading}
        onConfirm={() => void reload()}
        onCancel={() => {
          setReloadAsked(false);
          setReloadError('');
        }}
      />
    </div>
  );
}

interface ReminderStatusFormProps {
  active: boolean;
  busy: boolean;
  onChange(active: boolean): void;
  onCancel(): void;
  onSave(): Promise<void>;
}

function ReminderStatusForm({ active, busy, onChange, onCancel, onSave }: ReminderStatusFormProps) {
  const { t } = useLanguage();
  const [error, setError] = useState('');
  return (
    <form
      className="task-routine-search"
      aria-label={t('reminderEntries.edit', 'Edit reminder')}
      onSubmit={(event) => {
        event.preventDefault();
        if (busy) return;
        setError('');
        onSave().catch((failure: unknown) =>
          setError(
            failure instanceof Error && failure.message
              ? failure.message
              : 'Could not save. Retry.',
          ),
        );
      }}
    >
      <h3 className="task-routine-search-title">{t('reminderEntries.edit', 'Edit reminder')}</h3>
      <div className="task-routine-search-field extra-properties-row">
        <label htmlFor="proposal-reminder-status">{t('common.status', 'Status')}</label>
        <select
          id="proposal-reminder-status"
          value={active ? 'true' : 'false'}
          disabled={busy}
          onChange={(event) => onChange(event.target.value === 'true')}
        >
          <option value="true">{t('common.active', 'Active')}</option>
          <option value="false">{t('common.inactive', 'Inactive')}</option>
        </select>
      </div>
      {error ? (
        <p className="task-routine-form-error" role="alert">
          {error}
        </p>
      ) : null}
      <div className="proposal-editor-actions">
        <button type="button" className="secondary-button" disabled={busy} onClick={onCancel}>
          {t('common.cancel', 'Cancel')}
        </button>
        <button type="submit" className="primary-button" disabled={busy}>
          {t('common.save', 'Save')}
        </button>
      </div>
    </form>
  );
}
