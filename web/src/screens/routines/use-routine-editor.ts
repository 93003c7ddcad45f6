// The routines screen's open windows: the details of one routine and the editor, creating or
// editing, opened by the screen's own buttons or the shell's "create routine" request.
import { useEffect, useLayoutEffect, useRef, useState, type RefObject } from 'react';
import { closeOpenMenus } from '../../kit/actions-menu';
import { useBeforeNavigate } from '../../kit/panel-host';
import type { RoutineEntity, RoutineFrequency } from '../../model';

type Editor =
  | { kind: 'closed' }
  | {
      kind: 'create';
      listId: string | null;
      frequency: RoutineFrequency | null;
      serial: number;
    }
  | { kind: 'edit'; id: string; serial: number };

export interface RoutineEditorOptions {
  live(id: string | null): RoutineEntity | undefined;
  /** Called as a create editor opens: an old failure is not about the new routine. */
  clearError(): void;
  /** Filled with the screen's "create routine" action while mounted. */
  onCreateRoutineRef?: RefObject<(() => void) | null>;
  /** A counter: a new non-zero value opens the create editor. */
  createRequest: number;
  onCreateHandled?(): void;
}

export function useRoutineEditor({
  live,
  clearError,
  onCreateRoutineRef,
  createRequest,
  onCreateHandled,
}: RoutineEditorOptions) {
  const beforeNavigate = useBeforeNavigate();
  const [detailsId, setDetailsId] = useState<string | null>(null);
  const [editor, setEditor] = useState<Editor>({ kind: 'closed' });
  const serial = useRef(0);

  const openEditor = async (next: Exclude<Editor, { kind: 'closed' }>) => {
    closeOpenMenus();
    if (beforeNavigate && !(await beforeNavigate())) return;
    setDetailsId(null);
    if (next.kind === 'create') clearError();
    setEditor(next);
  };
  const openCreate = (listId: string | null = null, frequency: RoutineFrequency | null = null) =>
    void openEditor({ kind: 'create', listId, frequency, serial: ++serial.current });
  const openEdit = (routine: RoutineEntity) =>
    void openEditor({ kind: 'edit', id: routine.id, serial: ++serial.current });

  const handledCreate = useRef(0);
  const latestCreate = useRef({ openCreate, onCreateHandled });
  useLayoutEffect(() => {
    latestCreate.current = { openCreate, onCreateHandled };
  });
  useEffect(() => {
    if (!onCreateRoutineRef) return;
    onCreateRoutineRef.current = () => latestCreate.current.openCreate();
    return () => {
      onCreateRoutineRef.current = null;
    };
  }, [onCreateRoutineRef]);
  useEffect(() => {
    if (createRequest === 0 || createRequest === handledCreate.current) return;
    handledCreate.current = createRequest;
    latestCreate.current.openCreate();
    latestCreate.current.onCreateHandled?.();
  }, [createRequest]);

  // A routine deleted or gone while open closes what shows it.
  const details = live(detailsId);
  if (detailsId !== null && !details) setDetailsId(null);
  const edited = editor.kind === 'edit' ? live(editor.id) : undefined;
  if (editor.kind === 'edit' && !edited) setEditor({ kind: 'closed' });

  return {
    details,
    showDetails: (routine: RoutineEntity) => setDetailsId(routine.id),
    closeDetails: () => setDetailsId(null),
    openCreate,
    openEdit,
    /** The editor to show: its key, and the routine or the create editor's starting choices. */
    editor:
      editor.kind === 'create'
        ? { key: editor.serial, routine: null, listId: editor.listId, frequency: editor.frequency }
        : editor.kind === 'edit' && edited
          ? { key: editor.serial, routine: edited, listId: null, frequency: null }
          : null,
    closeEditor: () => setEditor({ kind: 'closed' }),
  };
}

export type RoutineEditorState = ReturnType<typeof useRoutineEditor>;
