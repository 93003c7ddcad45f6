// The results panel of found reminders: one card per reminder with its state, current due date and
// repeat, and the button that edits or deletes it.
import { Bell, Star } from 'lucide-react';
import { v7 as uuidv7 } from 'uuid';
import { repeatText, todayIn } from '../../content/reminders/reminder-schedule';
import { reminderEntryDueDate, reminderEntryOccurrenceFor } from '../../model';
import type { AssistantAction } from '../chat-types';
import type { CardContext, Loose } from './card-context';
import { useRefresh } from './card-parts';
import { EditResultButton, OpenResultArea, ResultCard, ResultsPanel } from './result-card';
import { DeleteButton, DeleteDialog, useDeleteConfirmation } from './result-deletion';
import {
  displayDate,
  filterTitle,
  isRecord,
  reminderChips,
  reminderCountLabel,
  reminderResults,
  type ResultItem,
} from './result-items';
import './action-cards.css';

export function ReminderResults({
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
