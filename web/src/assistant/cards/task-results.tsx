// The results panel of found tasks, routines and lists: one row per item with its tick, priority,
// due date and the button that edits or deletes it.
import { CheckCircle2, Circle, FileText, Star } from 'lucide-react';
import type { AssistantAction } from '../chat-types';
import type { CardContext, Loose } from './card-context';
import { MoreRows, itemDateText, priorityLabel, useRefresh } from './card-parts';
import { EditResultButton, OpenResultArea, ResultsPanel } from './result-card';
import { DeleteButton, DeleteDialog, useDeleteConfirmation } from './result-deletion';
import {
  MAX_LIST_ROWS,
  countLabel,
  filterTitle,
  isDeletedResult,
  isOverdueResult,
  recordsOf,
  rowItem,
  taskChips,
  type DisplayFormats,
  type ResultItem,
} from './result-items';
import './action-cards.css';
import '../../kit/priority-dot.css';

export function TaskResults({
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
