// Which task, note or reminder the dashboard shows in a panel: one at a time, opened only when the
// panel already open lets go.
import { useCallback, useState } from 'react';
import { useBeforeNavigate } from '../../kit/panel-host';
import type { ReadyWorkspace } from '../../store/workspace-contract';

export type NotePanel = { id: string; mode: 'read' | 'edit' };
export type ReminderPanel = { id: string; mode: 'details' | 'edit' };

export function useDashboardPanels(workspace: ReadyWorkspace, clearError: () => void) {
  const beforeNavigate = useBeforeNavigate();
  const [taskId, setTaskId] = useState<string | null>(null);
  const [notePanel, setNotePanel] = useState<NotePanel | null>(null);
  const [reminderPanel, setReminderPanel] = useState<ReminderPanel | null>(null);

  const mayOpen = useCallback(
    async () => (beforeNavigate ? await beforeNavigate() : true),
    [beforeNavigate],
  );
  const openTask = async (id: string) => {
    if (!(await mayOpen())) return;
    setNotePanel(null);
    setReminderPanel(null);
    setTaskId(id);
  };
  const openNote = async (id: string) => {
    if (!(await mayOpen())) return;
    setTaskId(null);
    setReminderPanel(null);
    setNotePanel({ id, mode: 'read' });
  };
  const openReminder = async (id: string) => {
    if (!(await mayOpen())) return;
    setTaskId(null);
    setNotePanel(null);
    clearError();
    setReminderPanel({ id, mode: 'details' });
  };

  // A panel whose item was deleted meanwhile closes by itself.
  const task =
    taskId === null
      ? undefined
      : workspace.tasks.find((item) => item.id === taskId && item.deletedAt === null);
  const note =
    notePanel === null
      ? undefined
      : workspace.notes.find((item) => item.id === notePanel.id && item.deletedAt === null);
  const reminder =
    reminderPanel === null
      ? undefined
      : workspace.reminderEntries.find(
          (item) => item.id === reminderPanel.id && item.deletedAt === null,
        );

  return {
    task,
    note,
    noteMode: notePanel?.mode,
    reminder,
    reminderMode: reminderPanel?.mode,
    openTask,
    openNote,
    openReminder,
    closeTask: () => setTaskId(null),
    closeNote: () => setNotePanel(null),
    editNote: (id: string) => setNotePanel({ id, mode: 'edit' }),
    closeReminder: () => setReminderPanel(null),
    editReminder: (id: string) => setReminderPanel({ id, mode: 'edit' }),
  };
}

export type DashboardPanelState = ReturnType<typeof useDashboardPanels>;
