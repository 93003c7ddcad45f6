// Which panel the reminders screen shows (details, editor or none) and which entry waits for
// its delete confirmation, opened through the panel host's leave check and by the shell's
// create and open requests.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { closeOpenMenus } from '../../kit/actions-menu';
import { useBeforeNavigate } from '../../kit/panel-host';
import type { ReadyWorkspace } from '../../store/workspace-contract';
import type { ReminderCommands } from './use-reminder-commands';

type Panel =
  | { kind: 'none' }
  | { kind: 'create'; serial: number }
  | { kind: 'edit'; id: string; serial: number }
  | { kind: 'view'; id: string };

export interface ReminderPanelInputs {
  workspace: ReadyWorkspace;
  commands: ReminderCommands;
  /** A counter: a value not seen before opens the create editor. */
  createRequest: number;
  onCreateHandled(): void;
  /** A new request opens the details of that entry when it exists. */
  openRequest?: { id: string } | null;
  onOpenHandled?(): void;
}

export function useReminderPanels({
  workspace,
  commands,
  createRequest,
  onCreateHandled,
  openRequest,
  onOpenHandled,
}: ReminderPanelInputs) {
  const beforeNavigate = useBeforeNavigate();
  const { busy, setError, send } = commands;
  const [panel, setPanel] = useState<Panel>({ kind: 'none' });
  const [deletingId, setDeletingId] = useState<string | null>(null);
  const serial = useRef(0);

  const entriesById = useMemo(
    () => new Map(workspace.reminderEntries.map((entry) => [entry.id, entry])),
    [workspace.reminderEntries],
  );
  const liveEntry = (id: string) => {
    const entry = entriesById.get(id);
    return entry && entry.deletedAt === null ? entry : undefined;
  };
  // A panel whose entry has been deleted closes.
  if ((panel.kind === 'view' || panel.kind === 'edit') && !liveEntry(panel.id)) {
    setPanel({ kind: 'none' });
  }
  if (deletingId !== null && !liveEntry(deletingId) && !busy) setDeletingId(null);

  const openPanel = useCallback(
    async (next: Panel) => {
      closeOpenMenus();
      if (beforeNavigate && !(await beforeNavigate())) return;
      setError('');
      setPanel(next);
    },
    [beforeNavigate, setError],
  );
  const openCreate = useCallback(
    () => void openPanel({ kind: 'create', serial: ++serial.current }),
    [openPanel],
  );
  const openEdit = (id: string) => void openPanel({ kind: 'edit', id, serial: ++serial.current });
  const openView = (id: string) => void openPanel({ kind: 'view', id });
  const closePanel = () => setPanel({ kind: 'none' });

  const seenCreates = useRef(new Set<number>());
  const latestCreate = useRef({ openCreate, onCreateHandled });
  useEffect(() => {
    latestCreate.current = { openCreate, onCreateHandled };
  });
  useEffect(() => {
    if (createRequest === 0 || seenCreates.current.has(createRequest)) return;
    seenCreates.current.add(createRequest);
    latestCreate.current.openCreate();
    latestCreate.current.onCreateHandled();
  }, [createRequest]);

  const latestOpen = useRef({ liveEntry, openView, onOpenHandled });
  useEffect(() => {
    latestOpen.current = { liveEntry, openView, onOpenHandled };
  });
  useEffect(() => {
    if (!openRequest) return;
    const current = latestOpen.current;
    if (current.liveEntry(openRequest.id)) current.openView(openRequest.id);
    current.onOpenHandled?.();
  }, [openRequest]);

  const deleting = deletingId === null ? undefined : liveEntry(deletingId);
  const confirmDelete = async () => {
    if (!deleting) return;
    const done = await send(
      { type: 'reminderEntry.delete', id: deleting.id },
      { [deleting.id]: deleting.revision },
    );
    if (done) {
      setDeletingId(null);
      closePanel();
    }
  };

  return {
    viewed: panel.kind === 'view' ? liveEntry(panel.id) : undefined,
    edited: panel.kind === 'edit' ? liveEntry(panel.id) : undefined,
    creating: panel.kind === 'create',
    /** Changes with each opening of the editor, so that each opening starts afresh. */
    editorKey: panel.kind === 'create' || panel.kind === 'edit' ? panel.serial : 0,
    deleting,
    openCreate,
    openEdit,
    openView,
    closePanel,
    askDelete: setDeletingId,
    cancelDelete: () => setDeletingId(null),
    confirmDelete,
  };
}
