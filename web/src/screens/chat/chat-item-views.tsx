// The readers and editors of each module that the assistant's reader draws in the chat.
import { useState } from 'react';
import { v7 } from 'uuid';
import type { ItemViewProps, ItemViews } from '../../assistant/reader';
import { useLanguage } from '../../i18n/language';
import { useNow } from '../../kit/use-now';
import { userMessage } from '../../kit/user-message';
import { formatDateTime, type Command } from '../../model';
import { NoteReader } from '../notes/note-reader';
import { ReminderEntryDetails } from '../reminders/reminder-entry-details';
import { RoutineDetailsModal } from '../routines/routine-details-modal';
import { openGeneratedCounts } from '../routines/routine-schedule';
import { TaskDetailsView } from '../tasks/task-details-view';

function zoneOf(timezone: string | null | undefined): string {
  return timezone || Intl.DateTimeFormat().resolvedOptions().timeZone || 'UTC';
}

function ItemView({ type, id, workspace, controller, onClose, onEdit }: ItemViewProps) {
  const { t } = useLanguage();
  const now = useNow();
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const zone = zoneOf(workspace.timezone);
  const preferences = workspace.preferences;
  if (type === 'task') {
    const task = workspace.tasks.find((candidate) => candidate.id === id);
    if (!task) return null;
    return (
      <TaskDetailsView
        task={task}
        workspace={workspace}
        formatDate={(value) =>
          formatDateTime(value, zone, preferences?.dateFormat, preferences?.timeFormat)
        }
        now={now}
        timezone={zone}
        onClose={onClose}
        onEdit={onEdit}
        onStarChange={
          controller.patch ? (starred) => controller.patch!(task.id, { starred }) : undefined
        }
      />
    );
  }
  if (type === 'routine') {
    const routine = workspace.routines.find((candidate) => candidate.id === id);
    if (!routine) return null;
    return (
      <RoutineDetailsModal
        routine={routine}
        workspace={workspace}
        zone={zone}
        now={now}
        openTasks={openGeneratedCounts(workspace.tasks).get(routine.id) ?? 0}
        onClose={onClose}
        onEdit={onEdit}
        onStarChange={
          controller.patchRoutine
            ? (starred) => controller.patchRoutine!(routine.id, { starred })
            : undefined
        }
      />
    );
  }
  if (type === 'reminder') {
    const entry = workspace.reminderEntries.find((candidate) => candidate.id === id);
    if (!entry) return null;
    // One change at a time, each based on the revision the reader shows.
    const send = async (command: Command) => {
      if (busy || !controller.command) return;
      setBusy(true);
      setError('');
      try {
        await controller.command(command, controller.newId?.() ?? v7(), {
          [entry.id]: entry.revision,
        });
      } catch (failure) {
        setError(userMessage(failure) || t('validation.saveFailed', 'Could not save. Retry.'));
      } finally {
        setBusy(false);
      }
    };
    return (
      <ReminderEntryDetails
        entry={entry}
        workspace={workspace}
        now={now}
        busy={busy}
        error={error || undefined}
        onClose={onClose}
        onEdit={onEdit}
        onActiveChange={(active) =>
          void send({ type: 'reminderEntry.archive', id: entry.id, archived: !active } as Command)
        }
        onStarChange={(starred) =>
          send({ type: 'reminderEntry.patch', id: entry.id, patch: { starred } } as Command)
        }
      />
    );
  }
  const note =
    type === 'note'
      ? workspace.notes.find((candidate) => candidate.id === id)
      : workspace.documents.find((candidate) => candidate.id === id);
  if (!note) return null;
  return (
    <NoteReader
      note={note}
      entity={type}
      workspace={workspace}
      controller={controller}
      onClose={onClose}
      onEdit={onEdit}
    />
  );
}

export const chatItemViews: ItemViews = {
  view: (props) => <ItemView {...props} />,
  // Found items are edited in place through the assistant's own editors.
  edit: () => null,
  taskDetails: ({
    item,
    workspace,
    timezone,
    dateFormat,
    timeFormat,
    onClose,
    onEdit,
    controller,
  }) => (
    <TaskDetailsView
      task={item}
      workspace={workspace}
      formatDate={(value) => formatDateTime(value, timezone, dateFormat, timeFormat)}
      now={Date.now()}
      timezone={timezone}
      onClose={onClose}
      onEdit={onEdit}
      onStarChange={
        controller?.patch ? (starred) => controller.patch!(item.id, { starred }) : undefined
      }
    />
  ),
  routineDetails: ({ item, workspace, timezone, onClose, onEdit, controller }) => (
    <RoutineDetailsModal
      routine={item}
      workspace={workspace}
      zone={timezone}
      now={Date.now()}
      openTasks={openGeneratedCounts(workspace.tasks).get(item.id) ?? 0}
      onClose={onClose}
      onEdit={onEdit}
      onStarChange={
        controller?.patchRoutine
          ? (starred) => controller.patchRoutine!(item.id, { starred })
          : undefined
      }
    />
  ),
};
