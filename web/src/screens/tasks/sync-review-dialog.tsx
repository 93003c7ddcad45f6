// The notice that saved changes failed to sync, and the dialog where the user settles each failure
// by keeping the PC's change or the synced version.
import { CircleCheck, CloudAlert } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { useLanguage } from '../../i18n/language';
import { ModalDialog } from '../../kit/modal-dialog';
import { formatDateTime, type DateFormat, type TaskEntity, type TimeFormat } from '../../model';
import type { OperationFailure, TaskReviewItem } from '../../store/failures';
import type { ReadyWorkspace, WorkspaceController } from '../../store/workspace-contract';
import './sync-review-dialog.css';

export interface SyncReviewDialogProps {
  workspace: Pick<
    ReadyWorkspace,
    'failures' | 'lists' | 'tags' | 'offline' | 'timezone' | 'preferences'
  >;
  controller: Pick<WorkspaceController, 'retryOperation' | 'cancelOperation'>;
  /** A new non-zero serial opens the review on the first failure, as "Review changes" does. */
  openRequest?: number;
  onOpenHandled?(): void;
}

type Translate = (key: string, fallback: string) => string;

const COMPARED_FIELDS = [
  ['title', 'syncReview.titleField', 'Title'],
  ['description', 'syncReview.descriptionField', 'Description'],
  ['status', 'syncReview.statusField', 'Status'],
  ['priority', 'syncReview.priorityField', 'Priority'],
  ['due', 'syncReview.dueField', 'Due date'],
  ['scheduled', 'syncReview.scheduledField', 'Work on'],
  ['starred', 'syncReview.starredField', 'Starred'],
  ['listId', 'syncReview.listField', 'List'],
  ['tagIds', 'syncReview.tagsField', 'Tags'],
] as const;

type ComparedField = (typeof COMPARED_FIELDS)[number][0];

// The texts of status and priority values, looked up as `syncReview.` + the value.
const VALUE_TEXTS: Readonly<Record<string, string>> = {
  open: 'Open',
  completed: 'Completed',
  none: 'None',
  low: 'Low',
  medium: 'Medium',
  high: 'High',
};

type DueLike = { kind: 'date'; date: string } | { kind: 'datetime'; at: string };

function dueLike(value: unknown): DueLike | null {
  if (value === null || typeof value !== 'object') return null;
  const due = value as Record<string, unknown>;
  if (due.kind === 'date' && typeof due.date === 'string') return { kind: 'date', date: due.date };
  if (due.kind === 'datetime' && typeof due.at === 'string')
    return { kind: 'datetime', at: due.at };
  return null;
}

const textList = (value: unknown): string[] | null =>
  Array.isArray(value) && value.every((item) => typeof item === 'string') ? value : null;

/** Whether the local value of a compared field is the synced one. */
export function sameFieldValue(field: ComparedField, local: unknown, synced: unknown): boolean {
  if (field === 'tagIds') {
    const [a, b] = [textList(local), textList(synced)];
    if (a === null || b === null) return local === synced;
    const sortedB = [...b].sort();
    return a.length === b.length && [...a].sort().every((id, i) => id === sortedB[i]);
  }
  if (field === 'due' || field === 'scheduled') {
    const [a, b] = [dueLike(local), dueLike(synced)];
    if (a === null || b === null) return local === synced;
    if (a.kind === 'date' && b.kind === 'date') return a.date === b.date;
    if (a.kind === 'datetime' && b.kind === 'datetime') return a.at === b.at;
    return false;
  }
  return local === synced;
}

interface ValueContext {
  t: Translate;
  workspace: SyncReviewDialogProps['workspace'];
}

function shownValue(field: ComparedField, value: unknown, { t, workspace }: ValueContext): string {
  // My tasks is the list a task has when it has none.
  if (field === 'listId' && value === null) return t('tasks.myTasks', 'My tasks');
  const notSet = t('syncReview.notSet', 'Not set');
  if (value === undefined || value === null || value === '') return notSet;
  switch (field) {
    case 'due':
    case 'scheduled': {
      const due = dueLike(value);
      if (due === null) break;
      return formatDateTime(
        due,
        workspace.timezone ?? systemZone(),
        (workspace.preferences?.dateFormat ?? 'DD/MM/YYYY') as DateFormat,
        (workspace.preferences?.timeFormat ?? '24h') as TimeFormat,
      );
    }
    case 'status':
    case 'priority':
      if (typeof value === 'string' && Object.hasOwn(VALUE_TEXTS, value))
        return t(`syncReview.${value}`, VALUE_TEXTS[value]);
      break;
    case 'starred':
      if (typeof value === 'boolean')
        return value ? t('syncReview.yes', 'Yes') : t('syncReview.no', 'No');
      break;
    case 'listId':
      return (
        workspace.lists.find((list) => list.id === value)?.name ??
        t('syncReview.unavailableList', 'Unavailable list')
      );
    case 'tagIds': {
      const ids = textList(value);
      if (ids === null) break;
      if (ids.length === 0) return notSet;
      return ids
        .map(
          (id) =>
            workspace.tags.find((tag) => tag.id === id)?.name ??
            t('syncReview.unavailableTag', 'Unavailable tag'),
        )
        .join(', ');
    }
    default:
      break;
  }
  return typeof value === 'string' ? value : JSON.stringify(value);
}

function systemZone(): string {
  try {
    return Intl.DateTimeFormat().resolvedOptions().timeZone || 'UTC';
  } catch {
    return 'UTC';
  }
}

/** The text for a choice the repository refused, by its code. */
function choiceFailureText(error: unknown, t: Translate): string {
  const code = error instanceof Error ? error.message : error;
  if (code === 'SYNC_REVIEW_CHANGED')
    return t(
      'syncReview.changedAgain',
      'The synced version changed while you were reviewing. Review the latest values before choosing again.',
    );
  if (code === 'RETRY_DEPENDENT_CHANGES' || code === 'SUBTASKS_CHANGED')
    return t(
      'syncReview.relatedChanges',
      'Related task changes need review first. Your saved change is still on this PC.',
    );
  return t(
    'syncReview.failed',
    "We couldn't finish this review. Check its latest status before trying again.",
  );
}

function ReviewedTask({ item, context }: { item: TaskReviewItem; context: ValueContext }) {
  const { t } = context;
  const synced: TaskEntity | null = item.synced;
  const gone = synced === null || synced.deletedAt !== null;
  const local = item.local;
  const changed = COMPARED_FIELDS.filter(
    ([field]) =>
      Object.hasOwn(local, field) &&
      (gone || !sameFieldValue(field, local[field], synced?.[field])),
  );
  return (
    <section className="sync-review-task">
      <h3>{item.title || t('syncReview.savedChange', 'Saved change')}</h3>
      {synced === null ? (
        <p className="sync-review-explanation">
          {t(
            'syncReview.unavailable',
            "The synced task isn't available on this PC yet. Your saved change is retained.",
          )}
        </p>
      ) : gone ? (
        <p className="sync-review-explanation">
          {t(
            'syncReview.deleted',
            "This task was deleted in the synced version. It can't be restored by retrying this change.",
          )}
        </p>
      ) : null}
      {changed.length > 0 ? (
        <details className="sync-review-details">
          <summary>{t('syncReview.viewChanges', 'View changes')}</summary>
          <table className="sync-review-table">
            <thead>
              <tr>
                <th scope="col">{t('syncReview.field', 'Field')}</th>
                <th scope="col">{t('syncReview.local', 'On this PC')}</th>
                <th scope="col">{t('syncReview.synced', 'Synced version')}</th>
              </tr>
            </thead>
            <tbody>
              {changed.map(([field, key, label]) => (
                <tr key={field}>
                  <th scope="row">{t(key, label)}</th>
                  <td>{shownValue(field, local[field], context)}</td>
                  <td>
                    {gone
                      ? t('syncReview.unavailableValue', 'Unavailable')
                      : shownValue(field, synced?.[field], context)}
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
        </details>
      ) : (
        <p className="sync-review-same">
          {t(
            'syncReview.sameValues',
            'These fields already match. Choose which version to keep to finish this review.',
          )}
        </p>
      )}
    </section>
  );
}

function FailureReview({ failure, context }: { failure: OperationFailure; context: ValueContext }) {
  const { t } = context;
  return (
    <>
      <p className="sync-review-hint">
        {failure.code === 'REMINDER_CHANGED'
          ? t(
              'syncReview.reminderChanged',
              'This reminder changed or its period was already confirmed on another device. Use the synced version to clear this saved request, then review the current reminder before making further changes.',
            )
          : t(
              'syncReview.chooseVersion',
              'Keep PC changes reapplies this edit. Use synced version discards it.',
            )}
      </p>
      {failure.retryBlocked === 'related' ? (
        <p className="sync-review-explanation">
          {t(
            'syncReview.blockedRelated',
            'Related saved changes need to be resolved first. This change stays on your PC.',
          )}
        </p>
      ) : null}
      {failure.taskReview ? (
        failure.taskReview.tasks.map((item) => (
          <ReviewedTask key={item.taskId} item={item} context={context} />
        ))
      ) : (
        <p className="sync-review-explanation">
          {t(
            'syncReview.noComparison',
            "A comparison isn't available for this saved change. It will stay on this PC unless you choose to use the synced version.",
          )}
        </p>
      )}
    </>
  );
}

export function SyncReviewDialog({
  workspace,
  controller,
  openRequest = 0,
  onOpenHandled,
}: SyncReviewDialogProps) {
  const { t } = useLanguage();
  const [open, setOpen] = useState(false);
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  // State updates land a render later; the ref refuses a second click in the same turn.
  const running = useRef(false);

  const { failures } = workspace;
  const selected = failures.find((failure) => failure.operationId === selectedId) ?? null;
  const context: ValueContext = { t, workspace };

  const openReview = () => {
    setSelectedId(failures[0]?.operationId ?? null);
    setError(null);
    setOpen(true);
  };

  // A request from elsewhere (the sidebar's sync line) opens the review once per serial.
  const [handledRequest, setHandledRequest] = useState(0);
  if (openRequest !== 0 && openRequest !== handledRequest) {
    setHandledRequest(openRequest);
    if (failures.length > 0 && !open) openReview();
  }
  useEffect(() => {
    if (openRequest !== 0) onOpenHandled?.();
  }, [openRequest, onOpenHandled]);

  const close = () => {
    if (running.current) return;
    setOpen(false);
    setError(null);
  };

  const choose = async (version: 'local' | 'synced') => {
    if (running.current || selected === null) return;
    const operation = version === 'local' ? controller.retryOperation : controller.cancelOperation;
    if (!operation) return;
    running.current = true;
    setBusy(true);
    setError(null);
    try {
      await operation.call(controller, selected.operationId, selected.reviewVersion);
      setOpen(false);
    } catch (failure) {
      setError(choiceFailureText(failure, t));
    } finally {
      running.current = false;
      setBusy(false);
    }
  };

  const canKeepLocal =
    selected !== null &&
    selected.canRetry &&
    selected.taskReview !== undefined &&
    controller.retryOperation !== undefined;

  return (
    <>
      {failures.length > 0 ? (
        <output className="sync-review-notice">
          <CloudAlert aria-hidden="true" size={18} />
          <span>{t('syncReview.notice', 'Some saved changes need your review.')}</span>
          <button type="button" className="secondary-button" onClick={openReview}>
            {t('syncReview.review', 'Review changes')}
            {failures.length > 1 ? (
              <span className="sync-review-count">{failures.length}</span>
            ) : null}
          </button>
        </output>
      ) : null}
      <ModalDialog
        isOpen={open}
        onClose={close}
        size="lg"
        className="sync-review-dialog"
        busy={busy}
        title={t('syncReview.heading', 'Review saved changes')}
        description={t(
          'syncReview.intro',
          "This change couldn't sync with the latest version. Your work is still saved on this PC.",
        )}
        actions={
          <>
            <button type="button" className="secondary-button" disabled={busy} onClick={close}>
              {t('syncReview.later', 'Later')}
            </button>
            {selected !== null && controller.cancelOperation ? (
              <button
                type="button"
                className="secondary-button"
                disabled={busy}
                onClick={() => void choose('synced')}
              >
                {t('syncReview.useSynced', 'Use synced version')}
              </button>
            ) : null}
            {canKeepLocal ? (
              <button
                type="button"
                className="primary-button"
                disabled={busy}
                onClick={() => void choose('local')}
              >
                {busy
                  ? t('syncReview.applying', 'Applying...')
                  : t('syncReview.keepLocal', 'Keep PC changes')}
              </button>
            ) : null}
          </>
        }
      >
        {failures.length > 1 ? (
          <nav
            className="sync-review-items"
            aria-label={t('syncReview.changeList', 'Changes to review')}
          >
            <ol>
              {failures.map((failure, index) => (
                <li key={failure.operationId}>
                  <button
                    type="button"
                    aria-current={failure.operationId === selectedId ? 'true' : undefined}
                    className={failure.operationId === selectedId ? 'is-active' : undefined}
                    disabled={busy}
                    onClick={() => {
                      setSelectedId(failure.operationId);
                      setError(null);
                    }}
                  >
                    <span className="sync-review-position">{index + 1}</span>
                    <span>
                      {failure.taskReview?.tasks[0]?.title ||
                        t('syncReview.savedChange', 'Saved change')}
                    </span>
                  </button>
                </li>
              ))}
            </ol>
          </nav>
        ) : null}
        {workspace.offline ? (
          <p className="sync-review-offline">
            {t(
              'syncReview.offline',
              'Offline: comparing with the last synced copy on this PC. New changes from other devices may not be available yet.',
            )}
          </p>
        ) : null}
        {selected !== null ? (
          <FailureReview failure={selected} context={context} />
        ) : (
          <p className="sync-review-resolved">
            <CircleCheck aria-hidden="true" size={18} />
            {t('syncReview.resolved', 'This change has already been resolved.')}
          </p>
        )}
        {error !== null ? (
          <p className="form-error" role="alert">
            {error}
          </p>
        ) : null}
      </ModalDialog>
    </>
  );
}
