// The pieces the assistant's cards share: the icon of an item's type, priority and date texts,
// the refresh state of a results panel and the line that counts the rows left out.
import { Bell, FileText, ListChecks, ListTodo, Repeat } from 'lucide-react';
import { useState } from 'react';
import { byCount } from '../../i18n/plural';
import type { TimeFormat } from '../../model';
import type { AssistantAction } from '../chat-types';
import { assistantErrorText } from './assistant-error-text';
import type { CardContext } from './card-context';
import { displayDate, type DisplayFormats, type Translate } from './result-items';
import './action-cards.css';

export function TypeIcon({ type }: { type: string | undefined }) {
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

export function priorityLabel(priority: string, t: Translate): string {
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
export function itemDateText(
  date: string | null | undefined,
  time: string | null | undefined,
  withTime: boolean,
  formats: DisplayFormats,
) {
  if (!date) return null;
  const day = displayDate(date, formats);
  return withTime && time ? `${day} ${clockText(time, formats.timeFormat)}` : day;
}

/** The refresh state of a results panel: running, and the failure of the last attempt. */
export function useRefresh(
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

export function MoreRows({ hidden, total, t }: { hidden: number; total: number; t: Translate }) {
  if (hidden <= 0) return null;
  return (
    <p className="results-panel-more">
      {`${byCount(hidden, t('ai.moreResultsOne', '... and {count} more item'), t('ai.moreResults', '... and {count} more items')).replace('{count}', String(hidden))} (${total})`}
    </p>
  );
}
