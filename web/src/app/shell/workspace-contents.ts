// What a workspace holds, counted as a person would name it before losing it: "17 tasks and
// 4 notes". Deleted items and what only arranges others (tags, groups, task reminders) are left out.
import type { Translate } from '../../i18n/language';
import { byCount } from '../../i18n/plural';
import type { ReadyWorkspace } from '../../store/workspace-contract';

type Counted = 'tasks' | 'routines' | 'lists' | 'reminderEntries' | 'notes' | 'documents';
export type WorkspaceCounted = Pick<ReadyWorkspace, Counted>;

// The keys are written out so that the dictionaries' check finds each of them.
const words = (t: Translate): [Counted, string, string][] => [
  [
    'tasks',
    t('session.contentTasksOne', '{count} task'),
    t('session.contentTasks', '{count} tasks'),
  ],
  [
    'routines',
    t('session.contentRoutinesOne', '{count} routine'),
    t('session.contentRoutines', '{count} routines'),
  ],
  [
    'lists',
    t('session.contentListsOne', '{count} list'),
    t('session.contentLists', '{count} lists'),
  ],
  [
    'reminderEntries',
    t('session.contentRemindersOne', '{count} reminder'),
    t('session.contentReminders', '{count} reminders'),
  ],
  [
    'notes',
    t('session.contentNotesOne', '{count} note'),
    t('session.contentNotes', '{count} notes'),
  ],
  [
    'documents',
    t('session.contentDocumentsOne', '{count} document'),
    t('session.contentDocuments', '{count} documents'),
  ],
];

/** The counted items, joined as the language joins a list; empty when there are none. */
export function workspaceContents(workspace: WorkspaceCounted, t: Translate, locale: string) {
  const parts = words(t).flatMap(([member, one, other]) => {
    const count = workspace[member].filter((item) => !item.deletedAt).length;
    return count === 0 ? [] : [byCount(count, one, other).replace('{count}', String(count))];
  });
  return new Intl.ListFormat(locale, { style: 'long', type: 'conjunction' }).format(parts);
}
