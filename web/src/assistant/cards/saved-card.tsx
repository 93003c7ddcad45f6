// The card of an item the assistant saved: its title, description, date and chips, with the
// controls that open and edit it.
import type { ReactNode } from 'react';
import type { AssistantAction } from '../chat-types';
import type { CardContext } from './card-context';
import { TypeIcon, itemDateText, priorityLabel } from './card-parts';
import { EditResultButton, OpenResultArea, ResultCard } from './result-card';
import { displayDate, isRecord, localDueParts, readDue, savedItem } from './result-items';
import './action-cards.css';

export function SavedCard({ action, context }: { action: AssistantAction; context: CardContext }) {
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
