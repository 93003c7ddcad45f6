// What a page loaded again says about unsaved text: for each draft on disk, which note, document,
// task, reminder or message it is, and where to find it again.
import { draftPlace } from '../content/drafts/draft-keys';
import type { ReadyWorkspace } from '../store/workspace-contract';

type Translate = (key: string, fallback: string) => string;

const TITLE_SHOWN = 60;

function shortTitle(title: string, untitled: string): string {
  const plain = title.replace(/\s+/g, ' ').trim();
  if (plain === '') return untitled;
  const points = [...plain];
  return points.length > TITLE_SHOWN
    ? `${points
        .slice(0, TITLE_SHOWN - 1)
        .join('')
        .trimEnd()}…`
    : plain;
}

interface Titled {
  id: string;
  title: string;
  deletedAt: string | null;
}

const live = (items: readonly Titled[], id: string) =>
  items.find((item) => item.id === id && item.deletedAt === null);

/**
 * One line for each draft key that names something the person can open again, in the order of
 * the keys; a draft of an item deleted since, or of a key no editor writes, is left out.
 */
export function describeUnsavedDrafts(
  keys: readonly string[],
  workspace: ReadyWorkspace,
  t: Translate,
): string[] {
  const lines: string[] = [];
  const named = (key: string, fallback: string, title: string, untitled: string) =>
    t(key, fallback).replace('{title}', shortTitle(title, untitled));
  for (const key of keys) {
    const place = draftPlace(key);
    if (!place) continue;
    switch (place.kind) {
      case 'note':
      case 'document': {
        const note = place.kind === 'note';
        if (place.id === null) {
          lines.push(
            note
              ? t('drafts.newNoteBack', 'A new note: choose Create note in Notes.')
              : t('drafts.newDocumentBack', 'A new document: choose Create document in Documents.'),
          );
          break;
        }
        const item = live(note ? workspace.notes : workspace.documents, place.id);
        if (!item) break;
        lines.push(
          note
            ? named(
                'drafts.noteBack',
                'The note “{title}”: open it in Notes, then Edit.',
                item.title,
                t('notes.untitled', 'Untitled note'),
              )
            : named(
                'drafts.documentBack',
                'The document “{title}”: open it in Documents, then Edit.',
                item.title,
                t('drafts.untitledDocument', 'Untitled document'),
              ),
        );
        break;
      }
      case 'task': {
        if (place.id === null) {
          lines.push(t('drafts.newTaskBack', 'A new task: choose Create task in Tasks.'));
          break;
        }
        const task = live(workspace.tasks, place.id);
        if (task) {
          lines.push(
            named(
              'drafts.taskBack',
              'The task “{title}”: open it in Tasks, then Edit.',
              task.title,
              t('tasks.untitledTask', 'Untitled task'),
            ),
          );
        }
        break;
      }
      case 'reminder': {
        if (place.id === null) {
          lines.push(
            t('drafts.newReminderBack', 'A new reminder: choose Create reminder in Reminders.'),
          );
          break;
        }
        const entry = live(workspace.reminderEntries, place.id);
        if (entry) {
          lines.push(
            named(
              'drafts.reminderBack',
              'The reminder “{title}”: open it in Reminders, then Edit.',
              entry.title,
              t('drafts.untitledReminder', 'Untitled reminder'),
            ),
          );
        }
        break;
      }
      case 'chat':
        lines.push(t('drafts.chatBack', 'Your message in Chat: it is back in its box.'));
        break;
      case 'quick':
        lines.push(
          t(
            'drafts.quickBack',
            'Your message to the quick assistant: it is back in its box when you open it.',
          ),
        );
        break;
      case 'assistant':
        lines.push(
          t(
            'drafts.assistantBack',
            'A form in an Assistant conversation: open that conversation in Chat again.',
          ),
        );
        break;
    }
  }
  // Several forms in conversations read as one line.
  return lines.filter((line, index) => lines.indexOf(line) === index);
}
