// The cards under an assistant reply: what it found, created, changed, deleted or proposes to
// change, with the controls that open, edit, tick, delete, refresh or confirm those items.
import { AlertTriangle, Trash2 } from 'lucide-react';
import { useLanguage } from '../../i18n/language';
import { useNow } from '../../kit/use-now';
import type { DateFormat, TimeFormat } from '../../model';
import type { AssistantAction } from '../chat-types';
import type { ActionCardsCallbacks, CardContext } from './card-context';
import { NoteResults } from './note-results';
import { ReminderResults } from './reminder-results';
import { ResultCard } from './result-card';
import { cardKind, hasCard, recordsOf, usableZone, type Named } from './result-items';
import { SavedCard } from './saved-card';
import { TaskResults } from './task-results';
import { UpdateCard } from './update-card';
import '../../kit/priority-dot.css';
import './action-cards.css';

export type { ActionCardsCallbacks } from './card-context';

export interface ActionCardsProps extends ActionCardsCallbacks {
  /** The reply's `data.actions`; anything that is not an array of records reads as none. */
  actions: unknown;
  userTimezone?: string | null;
  userDateFormat?: DateFormat;
  userTimeFormat?: TimeFormat;
  reminderGroups?: readonly Named[];
  noteGroups?: readonly Named[];
  documentGroups?: readonly Named[];
  tags?: readonly Named[];
}

const NONE: readonly Named[] = [];

export function ActionCards({
  actions,
  userTimezone,
  userDateFormat = 'DD/MM/YYYY',
  userTimeFormat = '24h',
  reminderGroups = NONE,
  noteGroups = NONE,
  documentGroups = NONE,
  tags = NONE,
  ...callbacks
}: ActionCardsProps) {
  const { t, locale } = useLanguage();
  const nowText = useNow();
  const list = recordsOf(actions) as AssistantAction[];
  const indexed = list
    .map((action, index) => ({ action, index }))
    .filter(({ action }) => hasCard(action) && cardKind(action) !== null);
  if (indexed.length === 0) return null;
  const context: CardContext = {
    ...callbacks,
    t,
    locale,
    formats: {
      timezone: usableZone(userTimezone),
      dateFormat: userDateFormat,
      timeFormat: userTimeFormat,
    },
    accountZone: userTimezone && usableZone(userTimezone) === userTimezone ? userTimezone : null,
    now: Date.parse(nowText),
    reminderGroups,
    noteGroups,
    documentGroups,
    tags,
  };
  return (
    <div className="action-cards">
      {indexed.map(({ action, index }) => (
        <ActionCard key={index} action={action} index={index} context={context} />
      ))}
    </div>
  );
}

function ActionCard({
  action,
  index,
  context,
}: {
  action: AssistantAction;
  index: number;
  context: CardContext;
}) {
  const { t } = context;
  switch (cardKind(action)) {
    case 'failed':
      return (
        <div className="action-card-failed" role="alert">
          <AlertTriangle size={16} aria-hidden="true" />
          {action.error === 'LOCAL_ACTION_NOT_CONFIRMED'
            ? t(
                'ai.localActionUnconfirmed',
                'This device has not confirmed this action. Use View latest or Find to check your current data before creating it again.',
              )
            : t('ai.actionFailed', 'Action failed. Please retry.')}
        </div>
      );
    case 'reminders':
      return <ReminderResults action={action} index={index} context={context} />;
    case 'notes':
      return <NoteResults action={action} index={index} context={context} />;
    case 'saved':
      return <SavedCard action={action} context={context} />;
    case 'tasks':
      return <TaskResults action={action} index={index} context={context} />;
    case 'update':
      return <UpdateCard action={action} context={context} />;
    case 'deleted':
      return (
        <ResultCard
          className="is-deleted-card"
          icons={<Trash2 size={16} aria-hidden="true" />}
          title={t('ai.deletedFromSystem', 'Deleted from the system')}
          status={
            <span className="result-badge tone-danger">{t('common.deleted', 'Deleted')}</span>
          }
        />
      );
    default:
      return null;
  }
}
