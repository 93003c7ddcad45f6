// The card of an item the assistant changed or proposes to change: the proposal's fields before
// and after, with the buttons that confirm or cancel it.
import { useCallback, useRef, useState } from 'react';
import type { AssistantAction } from '../chat-types';
import { assistantErrorText } from './assistant-error-text';
import type { CardContext } from './card-context';
import { TypeIcon, itemDateText } from './card-parts';
import { EditResultButton, ResultCard } from './result-card';
import {
  displayDate,
  displayDue,
  entityPlural,
  isRecord,
  localDueParts,
  readDue,
  type DisplayFormats,
  type ResultItem,
} from './result-items';
import './action-cards.css';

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

export function UpdateCard({ action, context }: { action: AssistantAction; context: CardContext }) {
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
