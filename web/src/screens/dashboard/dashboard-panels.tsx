// The panels the dashboard's items open in: a reminder's details or editor, a note's reader or
// editor, and a task's details.
import { NoteEditor } from '../../content/notes/note-editor';
import { reminderDraftKey } from '../../content/drafts/draft-keys';
import { ReminderEntryEditor } from '../../content/reminders/reminder-entry-editor';
import { formatDateTime } from '../../model';
import type { ReadyWorkspace, WorkspaceController } from '../../store/workspace-contract';
import { NoteReader } from '../notes/note-reader';
import type { ModuleId } from '../registry';
import { ReminderEntryDetails } from '../reminders/reminder-entry-details';
import { TaskDetailsView } from '../tasks/task-details-view';
import type { WidgetDisplay } from './dashboard-widgets';
import type { DashboardCommands } from './use-dashboard-commands';
import type { DashboardPanelState } from './use-dashboard-panels';

export interface DashboardPanelsProps {
  panels: DashboardPanelState;
  commands: DashboardCommands;
  workspace: ReadyWorkspace;
  controller: WorkspaceController;
  display: WidgetDisplay;
  onNavigate(module: ModuleId): unknown;
}

export function DashboardPanels({
  panels,
  commands,
  workspace,
  controller,
  display,
  onNavigate,
}: DashboardPanelsProps) {
  const { task, note, reminder } = panels;
  const { busy, busyRef, error, run, sendReminder } = commands;
  const { now, zone, dateFormat, timeFormat } = display;
  return (
    <>
      {reminder && panels.reminderMode === 'details' ? (
        <ReminderEntryDetails
          entry={reminder}
          workspace={workspace}
          now={now}
          busy={busy}
          error={error}
          onClose={() => {
            if (!busyRef.current) panels.closeReminder();
          }}
          onEdit={() => panels.editReminder(reminder.id)}
          onActiveChange={(active) =>
            sendReminder({ type: 'reminderEntry.archive', id: reminder.id, archived: !active })
          }
          onStarChange={(starred) =>
            sendReminder({ type: 'reminderEntry.patch', id: reminder.id, patch: { starred } })
          }
        />
      ) : null}
      {reminder && panels.reminderMode === 'edit' ? (
        <ReminderEntryEditor
          entry={reminder}
          controller={controller}
          timezone={zone}
          categories={workspace.reminderGroups}
          onClose={panels.closeReminder}
          draftKey={reminderDraftKey(reminder.id)}
          draftBaseRevision={reminder.revision}
        />
      ) : null}
      {note && panels.noteMode === 'read' ? (
        <NoteReader
          key={note.id}
          note={note}
          entity="note"
          workspace={workspace}
          controller={controller}
          onClose={panels.closeNote}
          onEdit={() => panels.editNote(note.id)}
        />
      ) : null}
      {note && panels.noteMode === 'edit' ? (
        <NoteEditor
          key={note.id}
          note={note}
          entity="note"
          groups={workspace.noteGroups}
          tags={workspace.tags}
          controller={controller}
          timezone={workspace.timezone}
          dateFormat={dateFormat}
          timeFormat={timeFormat}
          onClose={panels.closeNote}
        />
      ) : null}
      {task ? (
        <TaskDetailsView
          task={task}
          workspace={workspace}
          formatDate={(value) => formatDateTime(value, zone, dateFormat, timeFormat)}
          now={now}
          timezone={zone}
          onClose={panels.closeTask}
          onEdit={() => {
            panels.closeTask();
            void onNavigate('tasks');
          }}
          onStarChange={
            controller.patch
              ? (starred) => run(() => controller.patch!(task.id, { starred }))
              : undefined
          }
        />
      ) : null}
    </>
  );
}
