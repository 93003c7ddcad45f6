// One reminder entry on the reminders board: its title and menu, its excerpt, when it is due and
// repeats, its category and when it last changed.
import { Folder, Pencil, Trash2 } from 'lucide-react';
import { markdownExcerpt } from '../../content/markdown';
import { useLanguage } from '../../i18n/language';
import { ActionsMenu } from '../../kit/actions-menu';
import { ActiveToggle } from '../../kit/kit-pieces';
import { EntityTimestamp, NoteCardHeader } from '../../kit/page-header';
import {
  formatDateTime,
  type DateFormat,
  type ReminderEntryEntity,
  type TimeFormat,
} from '../../model';
import {
  currentDueDate,
  isActiveEntry,
  isOverdueEntry,
  repeatText,
  stateText,
} from '../../content/reminders/reminder-schedule';

const EXCERPT_LENGTH = 160;

export interface ReminderCardProps {
  entry: ReminderEntryEntity;
  now: string;
  zone: string;
  dateFormat: DateFormat;
  timeFormat: TimeFormat;
  /** The name of the entry's category; none when it has no live one. */
  category: string | undefined;
  busy: boolean;
  /** Menu actions are refused (a change runs, or changes cannot be made). */
  locked: boolean;
  /** Changes cannot be made at all. */
  readOnly: boolean;
  onOpen(): void;
  onEdit(): void;
  onStar(starred: boolean): void;
  onDelete(): void;
  onActiveChange(active: boolean): void;
}

export function ReminderCard({
  entry,
  now,
  zone,
  dateFormat,
  timeFormat,
  category,
  busy,
  locked,
  readOnly,
  onOpen,
  onEdit,
  onStar,
  onDelete,
  onActiveChange,
}: ReminderCardProps) {
  const { t } = useLanguage();
  const dueDate = currentDueDate(entry, now);
  const dueText = formatDateTime(dueDate, zone, dateFormat);
  const state = stateText(t, entry, now, dueDate);
  const repeat = repeatText(t, entry);
  const starred = entry.starred === true;
  const excerpt = entry.description ? markdownExcerpt(entry.description, EXCERPT_LENGTH) : '';
  return (
    <article
      className={[
        'reminder-card',
        isOverdueEntry(entry, now) ? 'is-overdue' : '',
        isActiveEntry(entry) ? '' : 'is-inactive',
      ]
        .filter(Boolean)
        .join(' ')}
      aria-label={entry.title}
    >
      <NoteCardHeader
        title={entry.title}
        starred={starred}
        onOpen={onOpen}
        actions={
          <div className="reminder-card-actions">
            <ActionsMenu
              label={`${t('notes.moreActions', 'More actions for')}: ${entry.title}`}
              disabled={locked}
              actions={[
                {
                  key: 'edit',
                  icon: <Pencil aria-hidden="true" size={16} />,
                  label: t('common.edit', 'Edit'),
                  onClick: onEdit,
                },
                {
                  key: 'star',
                  label: starred
                    ? t('notes.unstar', 'Remove star')
                    : t('reminderEntries.star', 'Add star'),
                  pressed: starred,
                  onClick: () => onStar(!starred),
                },
                {
                  key: 'delete',
                  icon: <Trash2 aria-hidden="true" size={16} />,
                  label: t('common.delete', 'Delete'),
                  destructive: true,
                  onClick: onDelete,
                },
              ]}
            />
            <ActiveToggle
              value={isActiveEntry(entry)}
              label={`${t('common.active', 'Active')}: ${entry.title}`}
              showIcon={false}
              busy={busy}
              disabled={entry.completedAt !== null || readOnly}
              onChange={onActiveChange}
            />
          </div>
        }
      />
      {excerpt ? (
        <button type="button" className="reminder-card-excerpt" onClick={onOpen}>
          {excerpt}
        </button>
      ) : null}
      <button
        type="button"
        className="reminder-card-schedule"
        title={[dueText, state, repeat].join(' · ')}
        onClick={onOpen}
      >
        <span className="reminder-card-due">{dueText}</span>
        <span className="reminder-card-countdown">{state}</span>
        <span className="reminder-card-repeat">{repeat}</span>
      </button>
      <footer className="reminder-card-footer">
        <span className="reminder-card-category">
          <Folder aria-hidden="true" size={12} />
          <span className="reminder-card-category-name">
            {category ?? t('notes.uncategorized', 'Uncategorized')}
          </span>
        </span>
        <EntityTimestamp
          at={entry.updatedAt}
          label={formatDateTime(entry.updatedAt, zone, dateFormat, timeFormat)}
        />
      </footer>
    </article>
  );
}
